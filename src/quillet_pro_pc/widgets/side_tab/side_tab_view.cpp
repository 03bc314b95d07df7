/*
 * Shows a scrolling column of text tabs beside a stack of pages, where tab i belongs to page i. A
 * click, an activation key or the accessible press action runs the item's onTap_, which leads to
 * selectTab(). That updates currentIndex_, lets refreshSelection() bring items and pages into
 * line, and then tells the owner. setConfig() replaces the content and always recreates the items,
 * so pointers to them do not survive it. The items do their own folding, measuring and painting.
 */
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <cmath>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/expandable_text/expandable_text.h"

namespace qp {

namespace {

constexpr int kOuterMargin = 4;
constexpr int kPadVertical = 4;
constexpr int kPadLeading = 8;
constexpr int kFontPx = 12;
// A multiple of the font size: 12 * 1.5 gives 18 px for each line of a title.
constexpr qreal kLineHeight = 1.5;

// The column: draws its 1-pixel border on the trailing edge.
class TabColumn : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int x = LocalizationHelper::isRTL(this) ? 0 : width() - 1;
        p.fillRect(QRect(x, 0, 1, height()), QColor::fromRgba(SideTabView::kColumnBorder));
    }
};

}  // namespace

int SideTabView::safeIndex(int index, int count) {
    // Without tabs the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With three tabs, -1 gives 0 and 7 gives 2.
    if (count <= 0) {
        return 0;
    }
    return std::clamp(index, 0, count - 1);
}

SideTabView::SideTabView(SideTabViewConfig config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    currentIndex_ = safeIndex(config_.initialIndex, static_cast<int>(config_.titles.size()));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    column_ = new TabColumn(this);
    column_->setFixedWidth(static_cast<int>(std::lround(config_.tabWidth)));
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(0, 0, 1, 0);
    auto* scroll = new QScrollArea(column_);
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    itemsLayout_ = new QVBoxLayout(list);
    itemsLayout_->setContentsMargins(0, 8, 0, 8);
    itemsLayout_->setSpacing(0);
    scroll->setWidget(list);
    columnLayout->addWidget(scroll);
    row->addWidget(column_);

    pageArea_ = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(pageArea_);
    pageLayout->setContentsMargins(config_.padding);
    pages_ = new QStackedWidget(pageArea_);
    fillPages(pages_, config_.tabPages);
    pageLayout->addWidget(pages_);
    row->addWidget(pageArea_, 1);

    // Items and pages must both exist before refreshSelection(), which goes through items_ and
    // switches pages_.
    buildItems();
    refreshSelection();
    // The tabs are reported as direct children of the column, without the scroll area between
    // them. The callback reads items_ when asked, so it follows a rebuild.
    AccessibleDescriptor::of(column_).role(QAccessible::PageTabList).children([this] {
        QList<QWidget*> tabs;
        for (SideTabItem* item : std::as_const(items_)) {
            tabs.append(item);
        }
        return tabs;
    });
}

SideTabView::~SideTabView() = default;

// Makes the stack hold exactly the given pages in order. Old pages that are not in the new list
// are deleted, so the view owns the pages it was handed.
void SideTabView::fillPages(QStackedWidget* stack, const QList<QWidget*>& pages) {
    while (stack->count() > 0) {
        QWidget* old = stack->widget(0);
        stack->removeWidget(old);
        // A page that is also in the new list has only been taken out and is added again below.
        if (!pages.contains(old)) {
            old->deleteLater();
        }
    }
    for (QWidget* page : pages) {
        // A null page gets an empty placeholder, so that later pages keep the index of their tab.
        // The next fill finds the placeholder in no list and deletes it.
        stack->addWidget(page ? page : new QWidget);
    }
}

void SideTabView::buildItems() {
    for (SideTabItem* item : std::as_const(items_)) {
        itemsLayout_->removeWidget(item);
        // This can run inside a tap on one of these items, when the owner calls setConfig() from
        // onChanged, so deletion is deferred.
        item->deleteLater();
    }
    items_.clear();
    // The stretch at the end of the column is still in the layout; it belongs to the caller once
    // taken.
    while (itemsLayout_->count() > 0) {
        delete itemsLayout_->takeAt(0);
    }
    for (int i = 0; i < config_.titles.size(); ++i) {
        std::optional<QColor> background;
        std::optional<QColor> text;
        if (config_.selectedBackgroundColors.contains(i)) {
            background = config_.selectedBackgroundColors.value(i);
        }
        if (config_.selectedTextColors.contains(i)) {
            text = config_.selectedTextColors.value(i);
        }
        // The index is captured by value. It stays right because setConfig() recreates all the
        // items.
        auto* item = new SideTabItem(
            config_.titles[i], i == currentIndex_, [this, i] { selectTab(i); }, background, text,
            itemsLayout_->parentWidget());
        itemsLayout_->addWidget(item);
        items_.append(item);
    }
    itemsLayout_->addStretch(1);
    // Tab moves through the tabs in column order.
    for (int i = 1; i < items_.size(); ++i) {
        QWidget::setTabOrder(items_[i - 1], items_[i]);
    }
}

void SideTabView::setConfig(SideTabViewConfig config) {
    // Has to be compared before config_ is overwritten. With the same number of titles the current
    // tab is kept and initialIndex is ignored; with another number the selection starts again at
    // initialIndex. Going from three tabs to five with initialIndex 0 leaves tab 2 for tab 0.
    const bool countChanged = config.titles.size() != config_.titles.size();
    config_ = std::move(config);
    column_->setFixedWidth(static_cast<int>(std::lround(config_.tabWidth)));
    pageArea_->layout()->setContentsMargins(config_.padding);
    if (countChanged) {
        currentIndex_ = safeIndex(config_.initialIndex, static_cast<int>(config_.titles.size()));
        // A new page area at the new index; the old one goes with the pages the owner dropped.
        auto* fresh = new QStackedWidget(pageArea_);
        QStackedWidget* old = pages_;
        // Pages that are used again leave the old stack and are then adopted by the new one.
        // Whatever stays behind is a child of the old stack and is deleted with it.
        for (QWidget* page : config_.tabPages) {
            if (page && old->indexOf(page) >= 0) {
                old->removeWidget(page);
            }
        }
        fillPages(fresh, config_.tabPages);
        // replaceWidget() returns the layout item of the old stack, which the caller has to free;
        // the stack itself is deleted below.
        delete pageArea_->layout()->replaceWidget(old, fresh);
        pages_ = fresh;
        old->hide();
        old->deleteLater();
    } else {
        fillPages(pages_, config_.tabPages);
    }
    buildItems();
    refreshSelection();
}

// Choosing the current tab again or an index without an item does nothing, so onChanged runs only
// for real changes made through the tabs or this method, not for setConfig().
void SideTabView::selectTab(int index) {
    if (index == currentIndex_ || index < 0 || index >= items_.size()) {
        return;
    }
    currentIndex_ = index;
    refreshSelection();
    if (config_.onChanged) {
        // onChanged may call setConfig(), which overwrites config_ and with it the stored
        // function. The copy keeps the running one alive.
        auto onChanged = config_.onChanged;
        onChanged(index);
    }
}

void SideTabView::refreshSelection() {
    for (int i = 0; i < items_.size(); ++i) {
        items_[i]->setSelected(i == currentIndex_);
    }
    // With fewer pages than titles the tab is still marked, but the page shown before stays.
    // Without any pages nothing is switched.
    if (currentIndex_ < pages_->count()) {
        pages_->setCurrentIndex(currentIndex_);
    }
}

// ---- SideTabItem

SideTabItem::SideTabItem(QString title, bool selected, std::function<void()> onTap,
                         std::optional<QColor> selectedBackground, std::optional<QColor> selectedText, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      selected_(selected),
      onTap_(std::move(onTap)),
      selectedBackground_(selectedBackground),
      selectedText_(selectedText) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    AccessibleDescriptor::of(this)
        .role(QAccessible::PageTab)
        .name([this] { return title_; })
        .state([this](QAccessible::State& s) {
            s.selectable = true;
            s.selected = selected_;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] {
            if (onTap_) {
                // Copied so that the callable outlives this item if the tap destroys it; the mouse
                // and key handlers do the same.
                auto tap = onTap_;
                tap();
            }
        });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes the layout ask heightForWidth(), so a title that folds onto a second line gets a
    // taller item.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SideTabItem::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    // Stored before the notification, since the accessible state callback reads selected_.
    selected_ = selected;
    update();
    QAccessible::State changed;
    changed.selected = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
}

// Selection wins over hover. Without a configured colour the selected ground is the selected text
// colour at 8 % opacity, an alpha of about 20 of 255. The fully transparent result for a resting
// item makes paintEvent() skip the fill.
QColor SideTabItem::backgroundColor() const {
    if (selected_) {
        if (selectedBackground_) {
            return *selectedBackground_;
        }
        QColor c = QColor::fromRgba(kSelectedText);
        c.setAlphaF(0.08f);
        return c;
    }
    return hovered_ ? QColor::fromRgba(kHoverGround) : QColor(Qt::transparent);
}

QColor SideTabItem::textColor() const {
    return selected_ ? selectedText_.value_or(QColor::fromRgba(kSelectedText)) : QColor::fromRgba(kText);
}

QFont SideTabItem::titleFont() const {
    QFont f = font();
    f.setPixelSize(kFontPx);
    return f;
}

// The one source of the text area for folding, measuring and painting, so that these agree. A 100
// px wide item leaves 84 px for text, starting at x = 12 from left to right and at x = 4 from
// right to left.
QRect SideTabItem::textRect(const QRect& bounds) const {
    // Outer margin 4 left and right, then padding 4 above and below and 8 on the leading side.
    QRect box = bounds.adjusted(kOuterMargin, 0, -kOuterMargin, 0);
    const bool rtl = LocalizationHelper::isRTL(this);
    return box.adjusted(rtl ? 0 : kPadLeading, kPadVertical, rtl ? -kPadLeading : 0, -kPadVertical);
}

QStringList SideTabItem::shownLines() const {
    return TextFolding::foldedLines(title_, titleFont(), textRect(rect()).width(), 2);
}

int SideTabItem::heightForWidth(int width) const {
    // Only the width of this rectangle is used; kMinHeight merely gives it a height.
    const int textWidth = textRect(QRect(0, 0, width, kMinHeight)).width();
    const auto lines = std::max<qsizetype>(1, TextFolding::foldedLines(title_, titleFont(), textWidth, 2).size());
    const int textHeight = static_cast<int>(std::ceil(lines * kFontPx * kLineHeight));
    return std::max(kMinHeight, textHeight + 2 * kPadVertical);
}

QSize SideTabItem::sizeHint() const {
    // The floor of 60 keeps a very narrow item from asking for a height based on almost no text
    // width.
    const int w = std::max(width(), 60);
    return {w, heightForWidth(w)};
}

void SideTabItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kOuterMargin, 0, -kOuterMargin, 0);
    const QColor ground = backgroundColor();
    if (ground.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        p.drawRoundedRect(box, 2, 2);
    }
    if (showsFocusRing(this)) {
        paintFocusRing(p, box, 2);
    }
    const QRect textBox = textRect(rect());
    const QStringList lines = shownLines();
    const qreal lineH = kFontPx * kLineHeight;
    const qreal blockH = lines.size() * lineH;
    // Centres the lines as a block: one 18 px line in a text box 28 px high starts 5 px below its
    // top.
    qreal y = textBox.top() + (textBox.height() - blockH) / 2;
    const QFont f = titleFont();
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(textColor());
    const bool rtl = LocalizationHelper::isRTL(this);
    for (QString line : lines) {
        // A line separator left in the text would make drawText() break the line again inside its
        // own box.
        line.remove(QChar::LineSeparator);
        const QRectF lineBox(textBox.left(), y, textBox.width(), lineH);
        p.drawText(lineBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), line);
        y += lineH;
    }
}

void SideTabItem::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SideTabItem::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

void SideTabItem::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Accepting the press makes this item receive the matching release; an ignored press would
        // go on to the parent.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SideTabItem::mouseReleaseEvent(QMouseEvent* event) {
    // The tap happens on release and only inside the item, so dragging off it before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        if (onTap_) {
            auto tap = onTap_;
            tap();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SideTabItem::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        if (onTap_) {
            auto tap = onTap_;
            tap();
        }
        return;
    }
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            event->accept();
            // Direct children come in the order buildItems() created them, which is the column
            // order. The arrows move only the focus; the tab is selected by an activation key.
            const auto siblings = parentWidget()->findChildren<SideTabItem*>(Qt::FindDirectChildrenOnly);
            const auto at = siblings.indexOf(this) + (event->key() == Qt::Key_Up ? -1 : 1);
            // At either end the focus stays put, and the key is still consumed, so it does not
            // scroll the area around the tabs.
            if (at >= 0 && at < siblings.size()) {
                siblings[at]->setFocus(Qt::TabFocusReason);
            }
            return;
        }
        default:
            QWidget::keyPressEvent(event);
    }
}

}  // namespace qp
