#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace qp {

namespace AppContextMenuLayout {

QSizeF estimatedSize(const QList<AppContextMenuItemModel>& items, qreal minWidth) {
    qreal height = 0;
    for (const auto& item : items) {
        height += item.divider ? kDividerHeight : kEntryHeight;
    }
    return {std::min(minWidth, 400.0), height};
}

QPointF adjustedPoint(QPointF point, QSizeF size, QSizeF window) {
    qreal x = point.x();
    qreal y = point.y();
    if (x + size.width() > window.width() - kMargin) {
        x -= size.width();
    }
    if (x < kMargin) {
        x = kMargin;
    }
    if (y + size.height() > window.height() - kMargin) {
        y = window.height() - size.height() - kMargin;
    }
    if (y < kMargin) {
        y = kMargin;
    }
    return {x, y};
}

QPointF openingPoint(const QRectF& trigger, AppContextMenuPosition position, QPointF offset, qreal minWidth) {
    QPointF anchor = trigger.topLeft();
    switch (position) {
        case AppContextMenuPosition::below:
            anchor = trigger.bottomLeft();
            break;
        case AppContextMenuPosition::beforeTrigger:
            anchor = trigger.topLeft() - QPointF(minWidth, 0);
            break;
        case AppContextMenuPosition::topRight:
            anchor = trigger.topRight();
            break;
        case AppContextMenuPosition::topLeft:
        case AppContextMenuPosition::over:
            break;
    }
    return anchor + offset;
}

qreal subMenuX(const QRectF& panel, qreal minWidth, AppContextMenuDirection direction, qreal windowWidth) {
    if (direction == AppContextMenuDirection::right) {
        qreal x = panel.right() + kMargin;
        if (x + minWidth > windowWidth - kMargin) {
            x = panel.left() - minWidth - kMargin;
        }
        return x;
    }
    qreal x = panel.left() - minWidth - kMargin;
    if (x < kMargin) {
        x = panel.right() + kMargin;
    }
    return x;
}

}  // namespace AppContextMenuLayout

namespace {

constexpr QRgb kHoverGround = 0xFFE1FAE9;
constexpr QRgb kText = 0xFF1A1A1A;
constexpr QRgb kHoverText = 0xFF00CC55;

// One entry of a panel.
class MenuEntry : public QWidget {
  public:
    MenuEntry(AppContextMenuPanel* panel, int index, const AppContextMenuItemModel& item, bool isLast)
        : QWidget(panel), panel_(panel), index_(index), item_(item) {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        if (item.divider) {
            setFixedHeight(9);
            return;
        }
        const bool hasMarks = !item.icon.isNull() || !item.trailing.isNull();
        const int vertical = hasMarks ? 4 : 6;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, vertical, 12, vertical);
        row->setSpacing(0);
        if (!item.icon.isNull()) {
            icon_ = new QLabel(this);
            icon_->setFixedSize(16, 16);
            row->addWidget(icon_);
            row->addSpacing(8);
        }
        label_ = new QLabel(item.title.value_or(QString()), this);
        row->addWidget(label_, 1);
        if (!item.trailing.isNull()) {
            row->addSpacing(8);
            auto* trailing = new QLabel(this);
            trailing->setPixmap(item.trailing.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            trailing->setObjectName(QStringLiteral("trailing"));
            row->addWidget(trailing);
        } else if (item.hasChildren()) {
            row->addSpacing(8);
            row->addWidget(new QLabel(QStringLiteral("›"), this));
        }
        bottomGap_ = isLast ? 0 : 4;
        refresh();
    }

    bool hovered() const { return hovered_; }
    int bottomGap() const { return bottomGap_; }

  protected:
    void enterEvent(QEnterEvent*) override {
        if (item_.divider) {
            return;
        }
        hovered_ = !item_.disabled;
        refresh();
        panel_->entryHovered(index_, true);
    }
    void leaveEvent(QEvent*) override {
        if (item_.divider) {
            return;
        }
        hovered_ = false;
        refresh();
        panel_->entryHovered(index_, false);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            panel_->entryTapped(index_);
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (item_.divider) {
            p.fillRect(QRectF(0, 4, width(), 1), QColor::fromRgba(0xFFE6E6E6));
            return;
        }
        if (hovered_) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 2, 2);
            p.fillPath(path, item_.hoverColor.value_or(QColor::fromRgba(kHoverGround)));
        }
    }

  private:
    void refresh() {
        if (label_) {
            QColor colour = hovered_ ? item_.hoverTextColor.value_or(QColor::fromRgba(kHoverText))
                                     : item_.textColor.value_or(QColor::fromRgba(kText));
            if (item_.disabled) {
                colour.setAlphaF(0.5);
            }
            label_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colour.name(QColor::HexArgb)));
        }
        if (icon_) {
            const QPixmap& pm = hovered_ && !item_.hoverIcon.isNull() ? item_.hoverIcon : item_.icon;
            icon_->setPixmap(pm.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        update();
    }

    AppContextMenuPanel* panel_;
    int index_;
    AppContextMenuItemModel item_;
    QLabel* label_ = nullptr;
    QLabel* icon_ = nullptr;
    bool hovered_ = false;
    int bottomGap_ = 0;
};

}  // namespace

namespace {
AppContextMenuItemModel readyMade(const char* title, const char* icon, const char* hoverIcon,
                                  std::function<void()> onTap) {
    AppContextMenuItemModel item;
    item.title = translate(QString::fromLatin1(title));
    item.icon = AssetGenImage(QString::fromLatin1(icon)).hqImage(16, 16);
    item.hoverIcon = AssetGenImage(QString::fromLatin1(hoverIcon)).hqImage(16, 16);
    item.onTap = std::move(onTap);
    return item;
}
}  // namespace

AppContextMenuItemModel PatternContextMenuItems::copy(std::function<void()> onTap) {
    return readyMade("Copy", "assets/home/copy_inactivated.png", "assets/home/copy_activated.png", std::move(onTap));
}

AppContextMenuItemModel PatternContextMenuItems::rename(std::function<void()> onTap) {
    return readyMade("Rename", "assets/home/rename_inactivated.png", "assets/home/rename_activated.png",
                     std::move(onTap));
}

AppContextMenuItemModel PatternContextMenuItems::remove(std::function<void()> onTap) {
    AppContextMenuItemModel item =
        readyMade("Delete", "assets/home/delete_inactivated.png", "assets/home/delete_activated.png", std::move(onTap));
    item.textColor = QColor::fromRgba(0xFFFF4D4D);
    item.hoverTextColor = QColor::fromRgba(0xFFFF4D4D);
    item.hoverColor = QColor::fromRgba(0xFFFAE6E6);
    return item;
}

void AppContextMenuController::show() {
    if (menu_) {
        menu_->open();
    }
}

void AppContextMenuController::hide() {
    if (menu_) {
        menu_->close();
    }
}

void AppContextMenuController::toggle() {
    if (isShowing()) {
        hide();
    } else {
        show();
    }
}

bool AppContextMenuController::isShowing() const { return menu_ && menu_->panel(); }

AppContextMenu::AppContextMenu(QList<AppContextMenuItemModel> items, TriggerBuilder builder,
                               AppContextMenuPosition position, QPointF offset, AppContextMenuDirection direction,
                               AppContextMenuPanelBuilders panel, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      position_(position),
      offset_(offset),
      direction_(direction),
      panelLook_(panel) {
    controller_.menu_ = this;
    closeBlock_.setSingleShot(true);
    closeBlock_.setInterval(50);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    trigger_ = builder(controller_);
    layout->addWidget(trigger_);
}

AppContextMenu::~AppContextMenu() {
    controller_.menu_ = nullptr;
    if (panel_) {
        qApp->removeEventFilter(this);
        delete panel_;
    }
}

void AppContextMenu::open() {
    if (items_.isEmpty() || panel_ || closeBlock_.isActive() || !trigger_ || !trigger_->isVisible()) {
        return;
    }
    QWidget* win = window();
    const QRectF triggerRect(trigger_->mapTo(win, QPoint(0, 0)), QSizeF(trigger_->size()));
    const QPointF point = AppContextMenuLayout::openingPoint(triggerRect, position_, offset_, panelLook_.minWidth);
    panel_ = new AppContextMenuPanel(win, point, items_, panelLook_, direction_, [this] { close(); });
    qApp->installEventFilter(this);
    update();
}

void AppContextMenu::close() {
    if (!panel_) {
        return;
    }
    qApp->removeEventFilter(this);
    panel_->deleteLater();
    panel_->hide();
    panel_ = nullptr;
    closeBlock_.start();
    update();
}

bool AppContextMenu::eventFilter(QObject* watched, QEvent* event) {
    // A press outside every open panel closes the menu; the press still reaches its target.
    if (event->type() == QEvent::MouseButtonPress && panel_) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!panel_->containsGlobal(mouse->globalPosition().toPoint())) {
            panel_->closeSubMenus();
            close();
        }
    }
    return QWidget::eventFilter(watched, event);
}

AppContextMenuPanel::AppContextMenuPanel(QWidget* window, QPointF point, QList<AppContextMenuItemModel> items,
                                         AppContextMenuPanelBuilders look, AppContextMenuDirection direction,
                                         std::function<void()> onClose, AppContextMenuPanel* parentPanel)
    : QWidget(window),
      items_(std::move(items)),
      look_(look),
      direction_(direction),
      onClose_(std::move(onClose)),
      parentPanel_(parentPanel) {
    setAttribute(Qt::WA_Hover);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(look.padding, look.padding, look.padding, look.padding);
    column->setSpacing(0);
    for (int i = 0; i < items_.size(); ++i) {
        auto* entry = new MenuEntry(this, i, items_[i], i == items_.size() - 1);
        entries_.append(entry);
        column->addWidget(entry);
        const bool beforeDivider = i + 1 < items_.size() && items_[i + 1].divider;
        if (!items_[i].divider && !beforeDivider && entry->bottomGap() > 0) {
            column->addSpacing(entry->bottomGap());
        }
    }
    adjustSize();
    const int width = int(std::clamp<qreal>(sizeHint().width(), look.minWidth, look.maxWidth));
    resize(width, sizeHint().height());
    const QSizeF estimate = AppContextMenuLayout::estimatedSize(items_, look.minWidth);
    move(AppContextMenuLayout::adjustedPoint(point, estimate, QSizeF(window->size())).toPoint());
    show();
    raise();
}

AppContextMenuPanel::~AppContextMenuPanel() {
    for (QTimer* timer : std::as_const(openTimers_)) {
        timer->stop();
    }
    closeSubMenus();
}

bool AppContextMenuPanel::containsGlobal(QPoint global) const {
    if (rect().contains(mapFromGlobal(global))) {
        return true;
    }
    for (const auto& sub : subMenus_) {
        if (sub && sub->containsGlobal(global)) {
            return true;
        }
    }
    return false;
}

void AppContextMenuPanel::closeSubMenus() {
    for (QTimer* timer : std::as_const(openTimers_)) {
        timer->stop();
        timer->deleteLater();
    }
    openTimers_.clear();
    for (auto& sub : subMenus_) {
        if (sub) {
            sub->hide();
            sub->deleteLater();
        }
    }
    subMenus_.clear();
    subHovered_.clear();
}

void AppContextMenuPanel::entryHovered(int index, bool hovered) {
    entryHovered_[index] = hovered;
    if (!items_[index].hasChildren()) {
        return;
    }
    if (hovered) {
        if (subMenus_.value(index)) {
            return;
        }
        if (QTimer* old = openTimers_.take(index)) {
            old->stop();
            old->deleteLater();
        }
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, index, timer] {
            openTimers_.remove(index);
            timer->deleteLater();
            if (entryHovered_.value(index)) {
                openSubMenu(index);
            }
        });
        openTimers_.insert(index, timer);
        timer->start(100);
    } else {
        QTimer::singleShot(100, this, [this, index] { checkSubMenu(index); });
    }
}

void AppContextMenuPanel::checkSubMenu(int index) {
    if (entryHovered_.value(index) || subHovered_.value(index)) {
        return;
    }
    if (QTimer* timer = openTimers_.take(index)) {
        timer->stop();
        timer->deleteLater();
    }
    if (auto sub = subMenus_.take(index)) {
        sub->hide();
        sub->deleteLater();
    }
    subHovered_.remove(index);
}

void AppContextMenuPanel::openSubMenu(int index) {
    if (subMenus_.value(index)) {
        return;
    }
    QWidget* win = parentWidget();
    const QRectF panelRect(pos(), QSizeF(size()));
    const qreal x = AppContextMenuLayout::subMenuX(panelRect, look_.minWidth, direction_, win->width());
    const qreal y = panelRect.top() + index * AppContextMenuLayout::kEntryHeight;
    auto* sub = new AppContextMenuPanel(
        win, {x, y}, items_[index].children, look_, direction_,
        [this] {
            closeSubMenus();
            if (onClose_) {
                onClose_();
            }
        },
        this);
    sub->indexInParent_ = index;
    subMenus_.insert(index, sub);
}

void AppContextMenuPanel::subMenuHovered(int index, bool hovered) {
    subHovered_[index] = hovered;
    if (parentPanel_) {
        parentPanel_->subMenuHovered(indexInParent_, hovered);
    }
    if (!hovered) {
        QTimer::singleShot(100, this, [this, index] { checkSubMenu(index); });
    }
}

void AppContextMenuPanel::entryTapped(int index) {
    const AppContextMenuItemModel& item = items_[index];
    if (item.disabled || item.hasChildren()) {
        return;
    }
    const auto tap = item.onTap;
    const auto close = onClose_;
    if (tap) {
        tap();
    }
    if (close) {
        close();
    }
}

void AppContextMenuPanel::enterEvent(QEnterEvent*) {
    if (parentPanel_) {
        parentPanel_->subMenuHovered(indexInParent_, true);
    }
}

void AppContextMenuPanel::leaveEvent(QEvent*) {
    if (parentPanel_) {
        parentPanel_->subMenuHovered(indexInParent_, false);
    }
}

void AppContextMenuPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look_.borderRadius, look_.borderRadius);
    p.fillPath(path, look_.backgroundColor);
    p.setPen(QColor(26, 26, 26, 40));
    p.drawPath(path);
}

}  // namespace qp
