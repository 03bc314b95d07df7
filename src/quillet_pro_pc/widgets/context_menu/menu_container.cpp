/*
 * Lays a white rounded panel with a soft shadow around one view, and builds a tappable icon entry
 * with an optional line below it. The panel's layout ties the widget to the child's size plus
 * insets and shadow room, and painting reuses a cached shadow until that size changes. The entry
 * keeps its state in `config_`; each setter changes it and calls `refresh()`, which puts the
 * matching picture on the label.
 */
#include "quillet_pro_pc/widgets/context_menu/menu_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "quillet_pro_pc/widgets/buttons/p_button.h"

namespace qp {

MenuContainer::MenuContainer(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QHBoxLayout(this);
    // The margins hold both the panel's insets and its shadow room: 9 + 24 = 33 left and right, 8
    // + 24 = 32 top and bottom. A 100 × 50 child thus gives a 166 × 114 widget.
    layout->setContentsMargins(kInsets + QMargins(kShadowExtent, kShadowExtent, kShadowExtent, kShadowExtent));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (child_) {
        layout->addWidget(child_);
    }
}

QRect MenuContainer::box() const {
    return rect().adjusted(kShadowExtent, kShadowExtent, -kShadowExtent, -kShadowExtent);
}

const std::vector<BoxShadow>& MenuContainer::boxShadow() {
    static const std::vector<BoxShadow> shadows{
        {QColor(0, 0, 0, qRound(255 * 0.15)), QPointF(4, 4), 10, 0},
        {QColor(0, 0, 0, qRound(255 * 0.05)), QPointF(-2, -2), 6, 0},
    };
    return shadows;
}

void MenuContainer::paintEvent(QPaintEvent*) {
    // Radius and shadows are constant, so the size alone tells whether the cache still fits.
    if (shadowCache_.canvasSize() != size()) {
        shadowCache_ = BoxShadowPicture(size(), box(), kRadius, boxShadow());
    }
    QPainter p(this);
    shadowCache_.paint(p);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(box()), kRadius, kRadius);
    p.fillPath(path, Qt::white);
}

MenuItem::MenuItem(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    icon_ = new QLabel;
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setFixedSize(kIconSize + 2 * kIconInset, kIconSize + 2 * kIconInset);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    inkWell_ = new PMInkWell(icon_, CornerRadii::circular(6), [this] {
        if (config_.onTap) {
            // The handler runs from a copy, since it may delete this item and with it
            // `config_.onTap`.
            auto tap = config_.onTap;
            tap();
        }
    });
    column->addWidget(inkWell_, 0, Qt::AlignHCenter);
    if (config_.showDivider) {
        divider_ = new QWidget;
        divider_->setFixedSize(20, 1);
        divider_->setAutoFillBackground(true);
        QPalette palette = divider_->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(kDividerColor));
        divider_->setPalette(palette);
        column->addWidget(divider_, 0, Qt::AlignHCenter);
    }
    refresh();
}

void MenuItem::setSelected(bool selected) {
    config_.selected = selected;
    refresh();
}

void MenuItem::setIconColor(std::optional<QColor> color) {
    config_.iconColor = color;
    refresh();
}

QPixmap MenuItem::shownIcon() const {
    const AssetGenImage& picture = config_.selected ? config_.selectedIcon : config_.icon;
    return picture.hqImage(kIconSize, kIconSize, config_.iconColor);
}

void MenuItem::refresh() { icon_->setPixmap(shownIcon()); }

}  // namespace qp
