/*
 * Lets a chosen server environment survive a restart by way of a small JSON marker file. The
 * dialog's choice reaches applySwitch, which writes the marker with a wipe pending;
 * processAtStartup reads it back, wipes, rewrites it without the flag and hands the environment to
 * applyEnv. The configuration sits in one static slot, so configure has to come before the other
 * steps. Failures on single files during a wipe are logged and passed over, while an unwritable
 * marker or an unremoved login token stops the switch.
 */
#include "quillet_pro_pc/debug/debug_env_switch.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/debug/debug_env_switch_dialog.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

namespace fs = std::filesystem;

std::unique_ptr<DebugEnvSwitchConfig>& envConfigSlot() {
    static std::unique_ptr<DebugEnvSwitchConfig> config;
    return config;
}

// The switch's developer log: every line carries the source name.
void envLog(const QString& message) { AppLogger::info(QStringLiteral("[DebugEnvSwitch] ") + message); }

QString envErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

fs::path envFsPath(const QString& path) { return fs::path(path.toStdString()); }

QString envPathText(const fs::path& path) { return QString::fromStdString(path.string()); }

// Reads the marker file of the configuration; none when there is no usable marker.
std::optional<ServerEnvMarker> readMarker(const DebugEnvSwitchConfig& config) {
    QFile file(DebugEnvSwitch::markerPath(config));
    if (!file.exists()) {
        return std::nullopt;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        if (file.size() > DebugEnvSwitch::kMaxMarkerBytes) {
            throw std::runtime_error("the file is larger than " + std::to_string(DebugEnvSwitch::kMaxMarkerBytes) +
                                     " bytes");
        }
        // The size is checked again on what was read, since the file may grow after size(). Asking
        // for one byte past the limit, 65537, is enough to tell a file of exactly 65536 bytes,
        // which passes, from a longer one.
        const QByteArray bytes = file.read(DebugEnvSwitch::kMaxMarkerBytes + 1);
        if (bytes.size() > DebugEnvSwitch::kMaxMarkerBytes) {
            throw std::runtime_error("the file is larger than " + std::to_string(DebugEnvSwitch::kMaxMarkerBytes) +
                                     " bytes");
        }
        return DebugEnvSwitch::parseMarker(bytes, config.options);
    } catch (const std::exception& e) {
        // An unreadable, oversized or non-JSON marker counts as no marker, so the start goes on
        // without applyEnv being called.
        envLog(QStringLiteral("读取标记文件失败: ") + envErrorText(e));
        return std::nullopt;
    }
}

// Writes the marker whole; raises when it cannot be written.
void writeMarker(const DebugEnvSwitchConfig& config, const QString& env, bool pendingWipe) {
    if (!QDir().mkpath(config.baseDir)) {
        throw std::runtime_error("cannot create " + config.baseDir.toStdString());
    }
    nlohmann::ordered_json marker;
    marker["env"] = env.toStdString();
    marker["pendingWipe"] = pendingWipe;
    const std::string text = marker.dump();
    QSaveFile file(DebugEnvSwitch::markerPath(config));
    // The bytes go to a temporary file that replaces the marker only in commit(). If open or write
    // fails, commit() is skipped and the earlier marker stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        throw std::runtime_error("cannot write " + DebugEnvSwitch::markerPath(config).toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

// Every entry directly inside `folder`, removed without following symbolic links; the folder stays.
void emptyFolder(const QString& folder) {
    const fs::path root = envFsPath(folder);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(root, ec))) {
        return;
    }
    fs::directory_iterator it(root, ec);
    if (ec) {
        envLog(QStringLiteral("清理目录失败(") + folder + QStringLiteral("): ") + QString::fromStdString(ec.message()));
        return;
    }
    // The entries are gathered before the first removal, because a directory iterator gives no
    // guarantee about entries deleted while it runs.
    std::vector<fs::path> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        envLog(QStringLiteral("清理目录失败(") + folder + QStringLiteral("): ") + QString::fromStdString(ec.message()));
    }
    for (const fs::path& entry : entries) {
        std::error_code removal;
        fs::remove_all(entry, removal);
        if (removal) {
            envLog(QStringLiteral("删除缓存文件失败(") + envPathText(entry) + QStringLiteral("): ") +
                   QString::fromStdString(removal.message()));
        }
    }
}

// The token comes last because it is the step that stops the switch. Errors in the folder, cache
// and settings steps are logged and the wipe goes on, so a leftover file does not hold up the
// change of server.
QCoro::Task<void> wipeLocalData(const DebugEnvSwitchConfig& config) {
    for (const QString& name : config.wipeFolders) {
        const fs::path folder = envFsPath(QDir(config.baseDir).filePath(name));
        std::error_code ec;
        if (fs::exists(fs::symlink_status(folder, ec))) {
            fs::remove_all(folder, ec);
            if (ec) {
                envLog(QStringLiteral("删除目录失败(") + envPathText(folder) + QStringLiteral("): ") +
                       QString::fromStdString(ec.message()));
            }
        }
    }
    emptyFolder(config.cacheDir);
    // Cleaned paths are compared so that one folder given as "/a/tmp" and as "/a/tmp/" is not
    // emptied twice.
    if (QDir::cleanPath(config.tempDir) != QDir::cleanPath(config.cacheDir)) {
        emptyFolder(config.tempDir);
    }
    try {
        if (config.clearPreferences) {
            config.clearPreferences();
        }
    } catch (const std::exception& e) {
        envLog(QStringLiteral("清空偏好设置失败: ") + envErrorText(e));
    }
    // The login token of one server is never sent to another: without its removal the switch stops
    // here and is tried again at the next start.
    if (config.removeLoginToken) {
        auto removing = config.removeLoginToken();
        if (!co_await std::move(removing)) {
            throw std::runtime_error("the login token could not be removed from the credential store");
        }
    }
}

}  // namespace

void DebugEnvSwitch::configure(DebugEnvSwitchConfig config) {
    // Destroys the previous configuration, so a reference obtained earlier from config() must not
    // be used after this.
    envConfigSlot() = std::make_unique<DebugEnvSwitchConfig>(std::move(config));
}

void DebugEnvSwitch::resetForTesting() { envConfigSlot().reset(); }

const DebugEnvSwitchConfig& DebugEnvSwitch::config() {
    if (!envConfigSlot()) {
        throw std::logic_error(kNotConfigured.toStdString());
    }
    return *envConfigSlot();
}

QString DebugEnvSwitch::markerPath(const DebugEnvSwitchConfig& config) {
    return QDir(config.baseDir).filePath(config.markerFileName);
}

std::optional<ServerEnvMarker> DebugEnvSwitch::parseMarker(const QByteArray& bytes,
                                                           const std::vector<DebugEnvOption>& options) {
    const nlohmann::ordered_json json = OutsideJson::parse(bytes);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto env = json.find("env");
    if (env == json.end() || !env->is_string()) {
        return std::nullopt;
    }
    const QString name = QString::fromStdString(env->get<std::string>());
    // A marker naming an environment that is not among the options is dropped as a whole, its
    // pending wipe included.
    const bool known =
        std::any_of(options.begin(), options.end(), [&](const DebugEnvOption& o) { return o.id == name; });
    if (!known) {
        return std::nullopt;
    }
    const auto pending = json.find("pendingWipe");
    // get<bool> raises on other JSON types, hence the is_boolean test first: a "pendingWipe" of 1
    // or "true" reads as false, and so does a missing key.
    return ServerEnvMarker{name, pending != json.end() && pending->is_boolean() && pending->get<bool>()};
}

DebugAction DebugEnvSwitch::action() {
    const DebugEnvSwitchConfig& c = config();
    const QString current = c.currentEnvName ? c.currentEnvName() : c.compileEnvName;
    DebugAction action;
    action.id = kActionId;
    action.title = QStringLiteral("服务器环境");
    action.subtitle = QStringLiteral("当前 ") + current + QStringLiteral(" · 编译期 ") + c.compileEnvName +
                      QStringLiteral("，切换后重启生效");
    action.icon = QStringLiteral("dns");
    // The slot is read at tap time, as the configuration may have been replaced or reset since the
    // action was built. show takes its own copy, and a QCoro coroutine keeps running after its
    // Task object is destroyed, so the dialogs outlive this handler.
    action.onTapWithContext = [](QWidget* context) {
        if (envConfigSlot()) {
            auto showing = DebugEnvSwitchDialog::show(context, *envConfigSlot());
        }
    };
    return action;
}

QCoro::Task<void> DebugEnvSwitch::applySwitch(QString id) {
    const DebugEnvSwitchConfig& c = config();
    if (c.disabled) {
        co_return;
    }
    writeMarker(c, id, true);
}

QCoro::Task<void> DebugEnvSwitch::processAtStartup() {
    if (!envConfigSlot() || envConfigSlot()->disabled) {
        co_return;
    }
    // A copy: the configuration may be replaced while the wipe waits for the credential store.
    const DebugEnvSwitchConfig c = *envConfigSlot();
    try {
        const std::optional<ServerEnvMarker> marker = readMarker(c);
        if (!marker) {
            co_return;
        }
        if (marker->pendingWipe) {
            envLog(QStringLiteral("检测到待生效的环境切换(") + marker->env + QStringLiteral(")，开始清空本地数据"));
            auto wiping = wipeLocalData(c);
            // The flag is cleared only after the wipe has finished. If the process ends or the
            // token step raises in between, the marker still says true and the next start repeats
            // the wipe, which copes with folders already gone.
            co_await std::move(wiping);
            writeMarker(c, marker->env, false);
            envLog(QStringLiteral("本地数据清空完成，环境已切换为 ") + marker->env);
        }
        // Reached with no wipe pending too: a marker with "pendingWipe" false selects its
        // environment again at each later start.
        if (c.applyEnv) {
            c.applyEnv(marker->env);
        }
    } catch (const std::exception& e) {
        // No stack trace is kept with a C++ exception: the line break is followed by nothing.
        envLog(QStringLiteral("processAtStartup 失败，回退编译期环境: ") + envErrorText(e) + QStringLiteral("\n"));
        // After a failure the process runs on the build-time environment, while the marker stays
        // on disk as last written and is read again at the next start.
        if (c.applyEnv) {
            c.applyEnv(std::nullopt);
        }
    }
}

}  // namespace qp
