/*
 * Keeps settings in an INI file through one QSettings object owned by a single instance. init()
 * prepares the file and must succeed first. After that the getters convert what QSettings returns,
 * and all setters and remove() pass through write(), which flushes to disk at once. Getters and
 * write() catch exceptions, log them with the key and answer none or false, so using the store
 * before init() looks like an empty store that refuses writes. Only init() lets its errors reach
 * the caller.
 */
#include "quillet_pro_pc/core/storage/storage_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "quillet_pro_pc/core/error_text.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

std::unique_ptr<StorageService>& slot() {
    static std::unique_ptr<StorageService> instance;
    return instance;
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Logs the operation and the key, but not the value that was being written.
void logFailure(const char* operation, const QString& key, const std::exception& e) {
    AppLogger::error(QStringLiteral("[StorageService] %1 failed for key %2").arg(QLatin1String(operation), key) +
                     errorSuffix(e));
}

}  // namespace

StorageService& StorageService::instance() {
    if (!slot()) {
        // Uses new because the constructor is private and std::make_unique could not call it.
        slot().reset(new StorageService);
    }
    return *slot();
}

// References from instance() are dangling after this.
void StorageService::resetInstance() { slot().reset(); }

// Works in a fixed order: folder, file, permissions, QSettings. Errors are logged and then
// rethrown to whoever awaits the task.
QCoro::Task<void> StorageService::init(QString filePath) {
    try {
        if (filePath.isEmpty()) {
            filePath = defaultFilePath();
        }
        // mkpath() also succeeds when the folder already exists.
        if (!QDir().mkpath(QFileInfo(filePath).absolutePath())) {
            throw std::runtime_error("cannot create the folder of " + filePath.toStdString());
        }
        // Create the file owner-only before anything is written into it; later saves keep the mode.
        QFile file(filePath);
        // ReadWrite creates a missing file and leaves the content of an existing one untouched;
        // WriteOnly would truncate the stored settings.
        if (!file.open(QIODevice::ReadWrite)) {
            throw std::runtime_error("cannot open " + filePath.toStdString() + ": " + file.errorString().toStdString());
        }
        file.close();
        // Set on every start, so a file that already existed with wider permissions is narrowed
        // too.
        if (!QFile::setPermissions(filePath, kOwnerOnly)) {
            throw std::runtime_error("cannot restrict the permissions of " + filePath.toStdString());
        }
        auto settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
        if (settings->status() != QSettings::NoError) {
            throw std::runtime_error("cannot read the settings file " + filePath.toStdString());
        }
        // Assigned only after the status check, so a failed init() leaves settings_ as it was and
        // isInitialized() does not become true through it.
        settings_ = std::move(settings);
        AppLogger::info(QStringLiteral("[StorageService] settings store opened"));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("[StorageService] opening the settings store failed") + errorSuffix(e));
        throw;
    }
    // There is no co_await here; this statement is what makes the function a coroutine.
    co_return;
}

QString StorageService::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("settings.ini"));
}

QString StorageService::filePath() const { return settings_ ? settings_->fileName() : QString(); }

// The logic_error thrown here is a std::exception, so the getters and write() catch it and turn it
// into none or false.
QSettings& StorageService::settings() const {
    if (!settings_) {
        throw std::logic_error("StorageService not initialized. Call init() first.");
    }
    return *settings_;
}

std::optional<QString> StorageService::getString(const QString& key) const {
    try {
        const QVariant v = settings().value(key);
        // Only text counts: a missing key or a value held as another type, such as a bool, reads
        // as none.
        if (!v.isValid() || v.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return v.toString();
    } catch (const std::exception& e) {
        logFailure("getString", key, e);
        return std::nullopt;
    }
}

std::optional<bool> StorageService::getBool(const QString& key) const {
    try {
        const QVariant v = settings().value(key);
        if (v.typeId() == QMetaType::Bool) {
            return v.toBool();
        }
        // QSettings gives back a bool as such while it is held in memory, but as the text "true"
        // or "false" once read from an INI file, so both forms are accepted. Other texts, "1" or
        // "True" for example, give none.
        if (v.typeId() == QMetaType::QString) {
            if (v.toString() == QLatin1String("true")) {
                return true;
            }
            if (v.toString() == QLatin1String("false")) {
                return false;
            }
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        logFailure("getBool", key, e);
        return std::nullopt;
    }
}

std::optional<double> StorageService::getDouble(const QString& key) const {
    try {
        const QVariant v = settings().value(key);
        if (v.typeId() == QMetaType::Double) {
            return v.toDouble();
        }
        // A number read from the INI file arrives as text: "0.5" gives 0.5, and "abc" fails the
        // conversion and gives none.
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            const double d = v.toString().toDouble(&ok);
            if (ok) {
                return d;
            }
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        logFailure("getDouble", key, e);
        return std::nullopt;
    }
}

std::optional<QStringList> StorageService::getStringList(const QString& key) const {
    try {
        QSettings& s = settings();
        // Checked first because an absent key and a stored empty list both yield an invalid value;
        // without this they could not be told apart.
        if (!s.contains(key)) {
            return std::nullopt;
        }
        const QVariant v = s.value(key);
        // The INI format writes an empty list as an invalid value and a one-element list as a plain text.
        if (!v.isValid()) {
            return QStringList();
        }
        if (v.typeId() == QMetaType::QStringList) {
            return v.toStringList();
        }
        if (v.typeId() == QMetaType::QString) {
            return QStringList{v.toString()};
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        logFailure("getStringList", key, e);
        return std::nullopt;
    }
}

// The one place that changes the file. An invalid QVariant means remove the key; an empty QString
// still makes a valid QVariant, so setting an empty text stores it.
bool StorageService::write(const char* operation, const QString& key, const QVariant& value) {
    try {
        QSettings& s = settings();
        if (value.isValid()) {
            s.setValue(key, value);
        } else {
            s.remove(key);
        }
        // Writes the change out now instead of at some later moment, so that status() reflects
        // this write and the result can report it.
        s.sync();
        if (s.status() != QSettings::NoError) {
            throw std::runtime_error("the settings file could not be written");
        }
        return true;
    } catch (const std::exception& e) {
        logFailure(operation, key, e);
        return false;
    }
}

// This and the setters below never suspend: the file work is done synchronously inside write().
QCoro::Task<bool> StorageService::setString(QString key, QString value) { co_return write("setString", key, value); }

QCoro::Task<bool> StorageService::setBool(QString key, bool value) { co_return write("setBool", key, value); }

QCoro::Task<bool> StorageService::setDouble(QString key, double value) { co_return write("setDouble", key, value); }

QCoro::Task<bool> StorageService::setStringList(QString key, QStringList value) {
    co_return write("setStringList", key, value);
}

QCoro::Task<bool> StorageService::remove(QString key) { co_return write("remove", key, QVariant()); }

}  // namespace qp
