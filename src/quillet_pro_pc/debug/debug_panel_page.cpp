/*
 * Shows the registered debug switches and actions as a scrolling list of tiles. The page takes
 * what DebugRegistry holds while it is being constructed, so registration has to come first and
 * later additions need a new page. A switch tile works both ways: a click writes to the registry,
 * and the registry's observable moves the control when the value changes. An action tile triggers
 * its action with the page, not itself, as the widget handed on.
 */
#include "quillet_pro_pc/debug/debug_panel_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "debug_kit/debug_kit.h"
#include "debug_kit/debug_registry.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

QLabel* makeTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("title"));
    QFont font = label->font();
    font.setPixelSize(15);
    label->setFont(font);
    return label;
}

QLabel* makeSubtitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("subtitle"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #808080;"));
    return label;
}

}  // namespace

DebugSwitchTile::DebugSwitchTile(DebugSwitch item, QWidget* parent) : QWidget(parent), item_(std::move(item)) {
    setObjectName(QStringLiteral("DebugSwitchTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTitle(item_.title, this));
    subtitle_ = makeSubtitle(item_.subtitle, this);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    DebugRegistry& registry = DebugRegistry::instance();
    // The pointer may be null; the switch then starts in the off position and follows no changes.
    Observable<bool>* value = registry.observable(item_.id);
    const QString id = item_.id;
    // The callback keeps only a copy of the id and looks the registry up again on each change, so
    // it does not depend on the tile or on item_.
    switch_ = new PSwitch(
        value && value->value(), [id](bool on) { auto setting = DebugRegistry::instance().set(id, on); }, 28, this);
    switch_->setAccessibleName(item_.title);
    switch_->setAccessibleDescription(item_.subtitle);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    if (value) {
        value->listen(switch_, [view = switch_](const bool& on) { view->setValue(on); });
    }
}

DebugActionTile::DebugActionTile(DebugAction action, QWidget* panel, QWidget* parent)
    : PointerLookWidget(parent), action_(std::move(action)), panel_(panel) {
    setObjectName(QStringLiteral("DebugActionTile"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeTitle(action_.title, this));
    // The subtitle is resolved once, here: text that changes later, such as the name of the
    // current environment, shows only after the tile is built again. Without a subtitle, neither
    // the label nor the accessible description is set.
    if (const std::optional<QString> subtitle = action_.resolvedSubtitle()) {
        subtitle_ = makeSubtitle(*subtitle, this);
        texts->addWidget(subtitle_);
        setAccessibleDescription(*subtitle);
    }
    row->addLayout(texts, 1);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(MaterialIcon::pixmap(action_.icon, 22, QColor::fromRgba(Palette::kTextDark)));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    updateCursor();
}

void DebugActionTile::onTapCompleted() { action_.trigger(panel_); }

void DebugActionTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // In the normal look no ground is painted, so whatever lies behind the tile shows through.
    if (look() != ButtonLook::normal) {
        painter.fillRect(
            rect(), QColor::fromRgba(look() == ButtonLook::pressed ? Palette::kPressedGround : Palette::kTileGround));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(Palette::kPrimary), 2));
        // The pen is 2 wide and centred on the rectangle, so an inset of 1 keeps the whole frame
        // inside the tile: at the left edge it covers 0 to 2.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

DebugPanelPage::DebugPanelPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DebugPanelPage"));
    setWindowTitle(title());
    setAccessibleName(title());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the scroll area from being a tab stop of its own in front of the tiles.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);

    DebugRegistry& registry = DebugRegistry::instance();
    const std::vector<DebugSwitch> switches = registry.switches();
    const std::vector<DebugAction> actions = registry.actions();
    for (const DebugSwitch& item : switches) {
        column->addWidget(new DebugSwitchTile(item, list));
    }
    // The divider needs something on both sides: two switches and no actions, for example, give a
    // list without one.
    if (!switches.empty() && !actions.empty()) {
        divider_ = new DialogDivider(list);
        divider_->setObjectName(QStringLiteral("divider"));
        column->addWidget(divider_);
    }
    for (const DebugAction& action : actions) {
        column->addWidget(new DebugActionTile(action, this, list));
    }
    column->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll);
}

QString DebugPanelPage::title() { return DebugKit::panelTitle(); }

// The tiles are not direct children of the page but sit in the list inside the scroll area;
// findChildren searches recursively by default and so reaches them.
QList<DebugSwitchTile*> DebugPanelPage::switchTiles() const { return findChildren<DebugSwitchTile*>(); }
QList<DebugActionTile*> DebugPanelPage::actionTiles() const { return findChildren<DebugActionTile*>(); }

}  // namespace qp
