#include "debug_kit/debug_kit.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "ui_kit/gesture/repeated_tap_detector.h"

namespace qp {

DebugPanelPage::DebugPanelPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DebugPanelPage"));
    setWindowTitle(title());
    setAccessibleName(title());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->addStretch(1);
}

QString DebugPanelPage::title() { return QStringLiteral("调试面板"); }

RepeatedTapDetector* DebugKit::entry(QWidget* child, std::function<void(QWidget* from)> openPanel) {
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

}  // namespace qp
