// The key-value settings store (an INI file readable only by its owner) and its static shortcuts.
#pragma once

#include <qcoro/qcorotask.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qp {

class StorageService {
  public:
    static StorageService& instance();
    // Drops the instance (tests): the next use sees an uninitialised store.
    static void resetInstance();

    // Opens the settings file (created with mode 0600); the default location is the application's
    // config folder. Raises std::runtime_error when the file cannot be opened.
    QCoro::Task<void> init(QString filePath = {});
    // "settings.ini" in the application's config folder.
    static QString defaultFilePath();
    bool isInitialized() const { return settings_ != nullptr; }
    QString filePath() const;

    std::optional<QString> getString(const QString& key) const;
    QCoro::Task<bool> setString(QString key, QString value);
    std::optional<bool> getBool(const QString& key) const;
    QCoro::Task<bool> setBool(QString key, bool value);
    std::optional<double> getDouble(const QString& key) const;
    QCoro::Task<bool> setDouble(QString key, double value);
    std::optional<QStringList> getStringList(const QString& key) const;
    QCoro::Task<bool> setStringList(QString key, QStringList value);
    QCoro::Task<bool> remove(QString key);

  private:
    StorageService() = default;
    QSettings& settings() const;  // throws when not initialised
    bool write(const char* operation, const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> settings_;
};

// Static shortcuts to StorageService::instance().
struct Storage {
    static std::optional<QString> getString(const QString& key) { return StorageService::instance().getString(key); }
    static QCoro::Task<bool> setString(QString key, QString value) {
        return StorageService::instance().setString(key, value);
    }
    static QCoro::Task<bool> remove(QString key) { return StorageService::instance().remove(key); }
    static std::optional<bool> getBool(const QString& key) { return StorageService::instance().getBool(key); }
    static QCoro::Task<bool> setBool(QString key, bool value) { return StorageService::instance().setBool(key, value); }
    static std::optional<double> getDouble(const QString& key) { return StorageService::instance().getDouble(key); }
    static QCoro::Task<bool> setDouble(QString key, double value) {
        return StorageService::instance().setDouble(key, value);
    }
    static std::optional<QStringList> getStringList(const QString& key) {
        return StorageService::instance().getStringList(key);
    }
    static QCoro::Task<bool> setStringList(QString key, QStringList value) {
        return StorageService::instance().setStringList(key, value);
    }
};

}  // namespace qp
