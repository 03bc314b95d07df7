// The developers' server-environment switch (builds whose target is not release only). Choosing
// another environment writes the marker "server_env_override.json" with "pendingWipe" true; the
// next start wipes the local data (databases, caches, settings, login token), clears the flag and
// brings the application up on the chosen server. Release builds ignore any marker.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "debug_kit/debug_action.h"

namespace qp {

struct DebugEnvOption {
    QString id;     // the environment's name in the server configuration
    QString label;  // the text shown

    friend bool operator==(const DebugEnvOption&, const DebugEnvOption&) = default;
};

struct DebugEnvSwitchConfig {
    std::vector<DebugEnvOption> options;
    QString compileEnvName;
    std::function<QString()> currentEnvName;
    // Applies an environment by name; none applies the build-time one.
    std::function<void(std::optional<QString>)> applyEnv;
    bool disabled = false;
    // Folders under `baseDir` that a wipe deletes.
    QStringList wipeFolders;
    QString baseDir;
    QString markerFileName;
    // Emptied by a wipe (the folders themselves stay).
    QString cacheDir;
    QString tempDir;
    // Clears every setting of the settings store (the store is not open yet at that time).
    std::function<void()> clearPreferences;
    // Removes the login token from the credential store; false or an error stops the switch.
    std::function<QCoro::Task<bool>()> removeLoginToken;
    // Ends the process at once with an exit code ("立即重启").
    std::function<void(int)> exitProcess;
};

// The marker as read.
struct ServerEnvMarker {
    QString env;
    bool pendingWipe = false;

    friend bool operator==(const ServerEnvMarker&, const ServerEnvMarker&) = default;
};

class DebugEnvSwitch {
  public:
    static inline const QString kActionId = QStringLiteral("debug_kit.switch_server_env");
    static inline const QString kNotConfigured =
        QStringLiteral("DebugEnvSwitch.configure() 未调用：请在 main() 早期注入配置");
    // Larger marker files are not read.
    static constexpr qint64 kMaxMarkerBytes = 64 * 1024;

    static void configure(DebugEnvSwitchConfig config);
    static void resetForTesting();
    // Raises std::logic_error with kNotConfigured when there is no configuration.
    static const DebugEnvSwitchConfig& config();

    // The panel action; raises std::logic_error with kNotConfigured without a configuration.
    static DebugAction action();
    // Unless disabled: writes the marker {"env": id, "pendingWipe": true}. Raises without a
    // configuration and when the marker cannot be written.
    static QCoro::Task<void> applySwitch(QString id);
    // The start-up step: see the file comment. Never raises.
    static QCoro::Task<void> processAtStartup();

    // The marker in these bytes: none unless a JSON object whose "env" names an option; "pendingWipe"
    // only for the JSON value true. Raises for bytes that are not JSON.
    static std::optional<ServerEnvMarker> parseMarker(const QByteArray& bytes,
                                                      const std::vector<DebugEnvOption>& options);
    static QString markerPath(const DebugEnvSwitchConfig& config);
};

}  // namespace qp
