#include "quillet_pro_pc/widgets/form/form_popover.h"

#include <QAccessible>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

FormPopover::FormPopover(QWidget* control, QWidget* content)
    : FloatingPanel(control ? control->window() : nullptr, content), control_(control) {
    QPointer<QWidget> named(control);
    setTitle([named] {
        if (!named) {
            return QString();
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(named);
        return iface ? iface->text(QAccessible::Name) : named->accessibleName();
    });
}

void FormPopover::open(PopoverAnchor anchor) {
    QWidget* window = parentWidget();
    if (!control_ || window == nullptr) {
        return;
    }
    const QSize size = wantedSize().boundedTo(room().size());
    const QRect c(control_->mapTo(window, QPoint(0, 0)), control_->size());
    const bool rtl = LocalizationHelper::isRTL(control_);
    const bool alignStart = anchor == PopoverAnchor::bottomStart || anchor == PopoverAnchor::topStart;
    bool below = anchor == PopoverAnchor::bottomStart || anchor == PopoverAnchor::bottomEnd;
    // Start means the left edge left to right and the right edge right to left.
    const bool alignLeft = alignStart != rtl;
    // Where the window ends below (or above) the control, the panel opens on the other side.
    const QRect area = room();
    if (below && c.bottom() + 1 + size.height() > area.bottom() + 1 && c.top() - size.height() >= area.top()) {
        below = false;
    } else if (!below && c.top() - size.height() < area.top() && c.bottom() + 1 + size.height() <= area.bottom() + 1) {
        below = true;
    }
    placeAt(
        QPoint(alignLeft ? c.left() : c.right() + 1 - size.width(), below ? c.bottom() + 1 : c.top() - size.height()));
    show();
    // The keyboard goes to the first control of the panel, or to the panel itself.
    if (!moveFocusWithin(this, true)) {
        setFocus(Qt::PopupFocusReason);
    }
}

bool FormPopover::swallowsOutsidePress(QWidget* target) const {
    return control_ && (target == control_ || control_->isAncestorOf(target));
}

}  // namespace qp
