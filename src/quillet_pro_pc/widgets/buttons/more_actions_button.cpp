/*
 * Provides a square button with three dots that opens and closes a context menu. withMenu builds
 * the menu and its button together and returns the menu; a tap goes through onTap to the menu's
 * controller, and the accessible state is read back from the menu's panel.
 */
#include "quillet_pro_pc/widgets/buttons/more_actions_button.h"

#include <QAccessible>
#include <QPainter>
#include <QPointer>

#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

MoreActionsButton::MoreActionsButton(int side, QWidget* parent) : PointerLookWidget(parent) {
    setFixedSize(side, side);
    updateCursor();
}

AppContextMenu* MoreActionsButton::withMenu(int side, QWidget* parent, QWidget** button) {
    // Filled in by the builder below through a reference to this local, so the builder has to run
    // before the descriptor uses the pointer.
    MoreActionsButton* made = nullptr;
    auto* menu = new AppContextMenu(
        {},
        [side, &made](AppContextMenuController& controller) {
            made = new MoreActionsButton(side);
            made->onTap = [&controller] { controller.toggle(); };
            return made;
        },
        AppContextMenuPosition::below, QPointF(), AppContextMenuDirection::right,
        AppContextMenuPanelBuilders::fromTheme(), parent);
    // Turns null when the menu is destroyed, so a late state query reports collapsed instead of
    // reading a dead object.
    QPointer<AppContextMenu> guard(menu);
    AccessibleDescriptor::of(made).state([guard](QAccessible::State& s) {
        s.hasPopup = true;
        s.expanded = guard && guard->panel() != nullptr;
        s.collapsed = !s.expanded;
    });
    if (button) {
        *button = made;
    }
    return menu;
}

void MoreActionsButton::onTapCompleted() {
    if (onTap) {
        onTap();
    }
}

QString MoreActionsButton::defaultAccessibleName() const { return translate(QStringLiteral("More")); }

void MoreActionsButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus lights the button just like the pointer, so no separate ring is drawn.
    const bool lit = look() != ButtonLook::normal || hasFocus();
    if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF0, 0xFB, 0xF4));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QColor color = QColor::fromRgba(lit ? AppTheme::kPrimary : Palette::kTextDark);
    // Centres the 20 pixel icon: a side of 28 leaves 4 around it.
    p.drawPixmap((width() - 20) / 2, (height() - 20) / 2,
                 MaterialIcon::pixmap(QStringLiteral("more_horiz"), 20, color));
}

}  // namespace qp
