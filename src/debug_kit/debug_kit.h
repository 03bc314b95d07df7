// The developer tools' facade: the hidden entry of the debug panel and the registry's switches and
// actions. The entry wraps a view (the About dialog's copyright caption): twenty taps, each within
// 3 seconds of the previous one, open the panel; a pause of 3 seconds starts the count again. The
// application decides where the panel opens (as a page of the dialog the entry sits in).
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "debug_kit/debug_action.h"
#include "debug_kit/debug_switch.h"

namespace qp {

class RepeatedTapDetector;

class DebugKit {
  public:
    static constexpr int kRequiredTaps = 20;
    static constexpr int kTapWindowMs = 3000;
    static inline const QString kSaveImageOnPrint = QStringLiteral("save_image_on_print");
    static inline const QString kSaveCanvasDebugImage = QStringLiteral("save_canvas_debug_image");

    // The panel's title.
    static QString panelTitle() { return QStringLiteral("调试面板"); }

    // Wraps `child`; the tap run calls `openPanel` with the wrapper (the view to open the panel
    // from).
    static RepeatedTapDetector* entry(QWidget* child, std::function<void(QWidget* from)> openPanel);

    static QCoro::Task<void> registerSwitches(std::vector<DebugSwitch> switches);
    static void registerActions(std::vector<DebugAction> actions);
    // The switch's value now; false for an id never registered.
    static bool value(const QString& id);
    static bool saveImageOnPrintEnabled() { return value(kSaveImageOnPrint); }
    static bool saveCanvasDebugImageEnabled() { return value(kSaveCanvasDebugImage); }
};

}  // namespace qp
