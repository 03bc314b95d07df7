/*
 * Paints and drives the drop-downs of a form: a combo box with its own look, a base widget that
 * fills it and hands the user's choice to a subclass, and a button that opens a panel built by the
 * caller. Option views are hidden widgets that serve as pictures; the closed box and the list
 * render the same ones, resizing them to the space at hand. In the panel button, mouse, keyboard
 * and accessibility press only toggle the controller, whose openChanged signal creates or closes
 * the popover. A popover that closes by itself reports back to the controller, which keeps the two
 * in step.
 */
#include "quillet_pro_pc/widgets/form/form_dropdown.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>
#include <utility>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/gen/assets.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr int kOptionHeight = 32;
constexpr int kCheckSize = 16;
constexpr QRgb kTextFormDropdown = Palette::kTextDark;
constexpr QRgb kHint = Palette::kHint;
constexpr QRgb kGround = Palette::kBarGround;

// Starts from the widget's own font, so the family is kept and only the size and, on request, the
// weight are replaced.
QFont textFont(const QWidget* w, bool medium = false) {
    QFont f = w ? w->font() : QFont();
    f.setPixelSize(12);
    if (medium) {
        f.setWeight(QFont::Medium);
    }
    return f;
}

// Options with corner radius 2, the hover ground, the label (or the caller's view) and the check
// mark on the chosen one.
class OptionDelegate : public QStyledItemDelegate {
  public:
    // The combo box is also the parent, so the delegate is destroyed with it and the raw pointer
    // stays valid for the delegate's life.
    explicit OptionDelegate(FormComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    // Adds room for the check mark and margins, and keeps rows at least 32 high. A text hint of
    // 100 by 18 with a view 40 high gives 140 by 48: 100 + 16 + 24 wide, 40 + 8 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (QWidget* view = combo_->optionView(index.row())) {
            s.setHeight(std::max(s.height(), view->sizeHint().height() + 8));
        }
        return {s.width() + kCheckSize + 24, std::max(kOptionHeight, s.height())};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The inset of one pixel above and below leaves a gap of two between the grounds of
        // neighbouring rows.
        const QRectF box = QRectF(option.rect).adjusted(2, 1, -2, -1);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor::fromRgba(kGround));
            p->drawRoundedRect(box, 2, 2);
        }
        const bool rtl = option.direction == Qt::RightToLeft;
        QRect content = option.rect.adjusted(10, 0, -10, 0);
        // alignedRect() mirrors the mark to the left edge in right-to-left layouts; the content
        // then gives up 22 pixels on that same side, so text and mark don't overlap.
        const QRect check = QStyle::alignedRect(option.direction, Qt::AlignRight | Qt::AlignVCenter,
                                                QSize(kCheckSize, kCheckSize), content);
        content = rtl ? content.adjusted(kCheckSize + 6, 0, 0, 0) : content.adjusted(0, 0, -kCheckSize - 6, 0);
        if (QWidget* view = combo_->optionView(index.row())) {
            // Resized at each paint because the closed box renders the same widget, possibly at
            // another width.
            view->resize(content.width(), std::min(content.height(), view->sizeHint().height()));
            const int y = content.top() + (content.height() - view->height()) / 2;
            // DrawChildren without the window background lets the hover ground show through behind
            // the view.
            view->render(p, QPoint(content.left(), y), QRegion(), QWidget::DrawChildren);
        } else {
            p->setFont(textFont(combo_));
            p->setPen(QColor::fromRgba(kTextFormDropdown));
            p->drawText(content, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, content.width()));
        }
        // Follows the chosen index and not the highlighted row, so the mark stays in place while
        // the user moves through the list.
        if (index.row() == combo_->currentIndex()) {
            p->drawPixmap(check, Assets::dropdownSelected().hqImage(kCheckSize, kCheckSize));
        }
        p->restore();
    }

  private:
    FormComboBox* combo_;
};

}  // namespace

// ---- FormComboBox

FormComboBox::FormComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new OptionDelegate(this));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kOptionHeight);
    setFont(textFont(this));
}

// Takes over the views, which must be in the order of the items. A view present in both the old
// and the new list is kept; the other old ones are deleted later.
void FormComboBox::setOptionViews(QList<QWidget*> views) {
    for (QWidget* old : std::as_const(views_)) {
        if (!views.contains(old)) {
            old->deleteLater();
        }
    }
    views_ = std::move(views);
    for (QWidget* v : std::as_const(views_)) {
        v->setParent(this);
        // An explicitly hidden child stays hidden when the combo box is shown, so the view appears
        // only where it is rendered.
        v->hide();
        v->setAttribute(Qt::WA_DontShowOnScreen);
    }
}

// An index of -1, or a list without views, gives nullptr, which makes both painters fall back to
// the option's text.
QWidget* FormComboBox::optionView(int index) const {
    return index >= 0 && index < views_.size() ? views_[index] : nullptr;
}

void FormComboBox::setShownOutsideList(std::optional<QString> label) {
    outside_ = std::move(label);
    update();
}

void FormComboBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kGround));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    const bool rtl = LocalizationHelper::isRTL(this);
    const int arrowSize = 16;
    QRect content = rect().adjusted(10, 0, -10, 0);
    // At width 200, left to right, the content spans 10 to 190, the arrow takes 174 to 190 and the
    // text is left with 10 to 168.
    const QRect arrow = QStyle::alignedRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, Qt::AlignRight | Qt::AlignVCenter,
                                            QSize(arrowSize, arrowSize), content);
    p.drawPixmap(arrow, Assets::expandArrow().hqImage(arrowSize, arrowSize, std::nullopt, rtl));
    content = rtl ? content.adjusted(arrowSize + 6, 0, 0, 0) : content.adjusted(0, 0, -arrowSize - 6, 0);
    const Qt::Alignment align = Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    // A chosen option wins over the outside label and the hint, which are used only at index -1.
    if (currentIndex() >= 0) {
        if (QWidget* view = optionView(currentIndex())) {
            view->resize(content.width(), std::min(content.height(), view->sizeHint().height()));
            view->render(&p, QPoint(content.left(), content.top() + (content.height() - view->height()) / 2), QRegion(),
                         QWidget::DrawChildren);
            paintFocus(p);
            return;
        }
        p.setFont(textFont(this));
        p.setPen(QColor::fromRgba(kTextFormDropdown));
        p.drawText(content, align, fontMetrics().elidedText(currentText(), Qt::ElideRight, content.width()));
        paintFocus(p);
        return;
    }
    // An outside label is drawn like a real value, dark and in normal weight, while the hint is
    // medium and in the hint colour. An outside label that is set but empty still counts as a
    // value, so the hint doesn't replace it.
    const QString shown = outside_.value_or(placeholderText());
    p.setFont(textFont(this, !outside_));
    p.setPen(outside_ ? QColor::fromRgba(kTextFormDropdown) : QColor::fromRgba(kHint));
    p.drawText(content, align, fontMetrics().elidedText(shown, Qt::ElideRight, content.width()));
    paintFocus(p);
}

void FormComboBox::paintFocus(QPainter& p) {
    // No outline of its own for a pointer user; keyboard focus shows the kit's ring.
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 4);
    }
}

// ---- FormDropdownBase

FormDropdownBase::FormDropdownBase(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    combo_ = new FormComboBox(this);
    layout->addWidget(combo_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Qt emits activated only when the user picks an entry, also when it is the current one again.
    // Setting the index from code doesn't reach onChoice().
    connect(combo_, &QComboBox::activated, this, [this](int index) { onChoice(index); });
}

// The label is returned without a parent, so the caller has to pass it on to an owner. QLabel
// draws its text in the WindowText colour, which is why that role is set.
QWidget* FormDropdownBase::optionLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(textFont(label));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kTextFormDropdown));
    label->setPalette(pal);
    return label;
}

void FormDropdownBase::setOptions(const QStringList& labels, QList<QWidget*> views, int chosen,
                                  std::optional<QString> outsideLabel, const QString& hint,
                                  std::optional<qreal> minWidth) {
    // Clearing and refilling move the current index by themselves; the blocker keeps observers of
    // the combo box from seeing these steps as changes.
    const QSignalBlocker block(combo_);
    combo_->clear();
    combo_->addItems(labels);
    combo_->setOptionViews(std::move(views));
    combo_->setPlaceholderText(hint);
    // Has to follow addItems(), as an index is valid only once its row exists. With -1 the box
    // shows the outside label or the hint.
    combo_->setCurrentIndex(chosen);
    combo_->setShownOutsideList(std::move(outsideLabel));
    // Rounded to whole pixels, so 120.6 gives 121; without a value, 0 lifts a minimum set earlier.
    combo_->setMinimumWidth(minWidth ? static_cast<int>(std::lround(*minWidth)) : 0);
    // The hint becomes the description only if the field has no accessible name at this moment.
    if (combo_->accessibleName().isEmpty() && !hint.isEmpty()) {
        combo_->setAccessibleDescription(hint);
    }
}

// ---- FormCustomDropdown

FormCustomDropdown::FormCustomDropdown(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    // Created first because the accessibility callbacks, the connection below and the input
    // handlers all use it.
    controller_ = new PopoverController(this);
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .state([this](QAccessible::State& s) {
            s.hasPopup = true;
            s.expanded = controller_->isOpen();
            s.collapsed = !controller_->isOpen();
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { controller_->toggle(); });
    connect(controller_, &PopoverController::openChanged, this, &FormCustomDropdown::onOpenChanged);
    setMinimumHeight(32);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    auto* arrow = new QLabel(this);
    arrow->setFixedSize(16, 16);
    arrow_ = arrow;
    // Puts the content at index 0 of the still empty row, so the arrow added next stands after it.
    buildContent();
    row->addWidget(arrow_, 0, Qt::AlignVCenter);
    refreshArrow();
}

FormCustomDropdown::~FormCustomDropdown() {
    // Both links are cut before closing, so neither the popover nor the controller can call back
    // into a widget that is being destroyed.
    disconnect(controller_, nullptr, this, nullptr);
    if (popover_) {
        popover_->disconnect(this);
        popover_->close();
    }
}

void FormCustomDropdown::setConfig(Config config) {
    config_ = std::move(config);
    // Only the button's content is rebuilt. A panel that is already open stays as it is; a new
    // panel builder or anchor takes effect at the next opening.
    buildContent();
}

void FormCustomDropdown::buildContent() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    QWidget* fresh = config_.buttonBuilder ? config_.buttonBuilder(this) : nullptr;
    // An empty widget stands in when there is no builder or it returns null; it takes up the
    // stretch and keeps the arrow at the end of the row.
    if (!fresh) {
        fresh = new QWidget;
    }
    fresh->setParent(this);
    // Presses pass through the content to this widget, whose handlers open the panel; controls
    // inside the content get no mouse input.
    fresh->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (content_) {
        // replaceWidget() hands back the old layout item, which the caller must delete. The widget
        // it held is separate and is removed by the two lines below.
        delete row->replaceWidget(content_, fresh);
        content_->hide();
        content_->deleteLater();
    } else {
        row->insertWidget(0, fresh, 1);
    }
    content_ = fresh;
    // Qt hides a widget when its parent changes, so it has to be shown again.
    content_->show();
}

void FormCustomDropdown::refreshArrow() {
    static_cast<QLabel*>(arrow_)->setPixmap(
        Assets::expandArrow().hqImage(16, 16, std::nullopt, LocalizationHelper::isRTL(this)));
}

// Brings the popover in line with the controller. The checks on popover_ make a repeated signal
// for the same state create or close nothing.
void FormCustomDropdown::onOpenChanged(bool open) {
    if (open && !popover_) {
        QWidget* panel = config_.panelBuilder ? config_.panelBuilder(this, controller_) : nullptr;
        if (!panel) {
            // Without a panel the controller is set back to closed; otherwise it would count as
            // open with nothing on screen.
            controller_->markClosed();
            return;
        }
        popover_ = new FormPopover(this, panel);
        connect(popover_, &FormPopover::closed, this, [this] {
            // Cleared before the controller is told, so an openChanged(false) sent in answer finds
            // no popover left to close.
            popover_ = nullptr;
            controller_->markClosed();
            update();
        });
        popover_->open(config_.anchor);
    } else if (!open && popover_) {
        // The local pointer allows popover_ to be emptied before close(), so a nested call doesn't
        // close the same popover twice.
        FormPopover* closing = popover_;
        popover_ = nullptr;
        closing->close();
    }
    QAccessible::State changed;
    changed.expanded = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
    update();
}

void FormCustomDropdown::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(Palette::kLine), 1));
    p.setBrush(QColor::fromRgba(kGround));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 4);
    }
}

void FormCustomDropdown::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        pressed_ = true;
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormCustomDropdown::mouseReleaseEvent(QMouseEvent* event) {
    // Only a press that began here counts (not the release of the press that closed the panel).
    const bool pressed = std::exchange(pressed_, false);
    // Toggling waits for a release inside the button, so a press can be cancelled by dragging
    // away.
    if (event->button() == Qt::LeftButton && pressed && rect().contains(event->position().toPoint())) {
        event->accept();
        controller_->toggle();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormCustomDropdown::keyPressEvent(QKeyEvent* event) {
    // Down toggles like the activation keys, so it also closes an open panel when the button
    // receives the key.
    if (isActivationKey(event) || event->key() == Qt::Key_Down) {
        event->accept();
        controller_->toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormCustomDropdown::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The arrow is a stored pixmap, unlike the combo box's, which is chosen at each paint, so a
    // change of direction has to load it again.
    if (event->type() == QEvent::LayoutDirectionChange) {
        refreshArrow();
    }
}

}  // namespace qp
