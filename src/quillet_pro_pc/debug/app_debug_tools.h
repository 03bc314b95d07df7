// The application's developer tools: its two switches and its actions in the debug panel, the
// server-environment switch's configuration, and the print path's developer helpers (saving
// intermediate canvas pictures and opening the print-preview cache folder).
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

#include "debug_kit/debug_action.h"
#include "debug_kit/debug_kit.h"
#include "debug_kit/debug_switch.h"
#include "quillet_pro_pc/debug/debug_env_switch.h"

namespace qp {

class AppDebugTools {
  public:
    static inline const QString kSaveImageOnPrint = DebugKit::kSaveImageOnPrint;
    static inline const QString kSaveCanvasDebugImage = DebugKit::kSaveCanvasDebugImage;
    static inline const QString kCopyUuid = QStringLiteral("copy_uuid");

    // "save_image_on_print", then "save_canvas_debug_image".
    static std::vector<DebugSwitch> switches();
    // Builds whose target is not release: the server-environment action, then the template-compatibility
    // lab's; always "copy_uuid".
    static std::vector<DebugAction> actions(bool release);
    // Binds the registry to the settings store, registers the switches, then the actions of this
    // build's target.
    static QCoro::Task<void> registerDebugTools();
    // The server-environment switch as this application fills it, on the platform's folders.
    static DebugEnvSwitchConfig envSwitchConfig();

    // The switch's value now; false for one never registered.
    static bool value(const QString& id) { return DebugKit::value(id); }
    // Either switch is on ("save_image_on_print" is asked first).
    static bool shouldOpenImageCache();
    // Forgets every registration (tests).
    static void resetForTesting();
};

// Canvas pictures of the print path, kept for developers when "save_canvas_debug_image" is on.
class CanvasDebugImageSaver {
  public:
    // Writes "<name>.png" into "canvas_debug" of the print-preview cache folder; false when the
    // switch is off (no folder is made) or the write fails (logged, never raised).
    static QCoro::Task<bool> saveIfEnabled(QByteArray pngBytes, QString name);
    static QString folderPath();
    // Asks the system's file browser to open the print-preview cache folder; whether it accepted.
    static QCoro::Task<bool> openCacheFolder();
};

// Opens the print-preview cache folder at most once per print preview.
class DebugCacheFolderOpener {
  public:
    using OpenFunction = std::function<QCoro::Task<bool>()>;
    explicit DebugCacheFolderOpener(OpenFunction open = &CanvasDebugImageSaver::openCacheFolder);

    // Once opened, nothing (the step does not run); otherwise the step, then openOnce. Never raises.
    QCoro::Task<void> openAfter(std::function<QCoro::Task<void>()> step);
    // Marks the folder opened first, then opens it; later calls do nothing, also after a failure.
    QCoro::Task<void> openOnce();
    bool hasOpened() const { return opened_; }

  private:
    OpenFunction open_;
    bool opened_ = false;
};

}  // namespace qp
