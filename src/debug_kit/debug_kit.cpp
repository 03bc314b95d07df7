/*
 * Forwards switches and actions to the shared DebugRegistry and builds the tap detector that opens
 * the panel.
 */
#include "debug_kit/debug_kit.h"

#include <QPointer>
#include <memory>

#include "debug_kit/debug_registry.h"
#include "ui_kit/gesture/repeated_tap_detector.h"

namespace qp {

RepeatedTapDetector* DebugKit::entry(QWidget* child, std::function<void(QWidget* from)> openPanel) {
    // The callback needs the detector whose constructor receives it, so it reads a shared QPointer
    // filled in afterwards. The QPointer becomes null when the detector is destroyed, and the
    // callback then does nothing.
    auto wrapper = std::make_shared<QPointer<RepeatedTapDetector>>();
    auto* detector = new RepeatedTapDetector(
        child,
        [wrapper, openPanel] {
            if (*wrapper && openPanel) {
                openPanel(*wrapper);
            }
        },
        kRequiredTaps, kTapWindowMs);
    *wrapper = detector;
    return detector;
}

QCoro::Task<void> DebugKit::registerSwitches(std::vector<DebugSwitch> switches) {
    return DebugRegistry::instance().registerSwitches(std::move(switches));
}

void DebugKit::registerActions(std::vector<DebugAction> actions) {
    DebugRegistry::instance().registerActions(std::move(actions));
}

bool DebugKit::value(const QString& id) { return DebugRegistry::instance().value(id); }

}  // namespace qp
