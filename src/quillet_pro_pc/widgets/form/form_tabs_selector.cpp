/*
 * Draws and drives a segmented tab bar with a sliding indicator, and a button whose colours fade
 * between looks. A click or key on a cell goes to the bar's tapTab, which moves the controller and
 * then calls the owner's callback; the owner answers with setConfig, which builds the cells anew.
 * The controller's index decides the indicator and the keyboard stop, while config_.selectedIndex
 * decides which view a cell shows. The button works alike: input changes its flags, refresh picks
 * the colours and content, and the owner changes the selection through setConfig. Owner callbacks
 * may rebuild or delete the widget that calls them.
 */
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <utility>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// Blends each channel, alpha included, in a straight line: t = 0 gives a and t = 1 gives b. The
// result is rounded, not cut off, so 0 to 255 at t = 0.5 gives 128.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto lerp = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// The label has no parent yet; it gets one when a FormTabCell takes it in.
QLabel* iconLabel(const QPixmap& icon) {
    auto* label = new QLabel;
    label->setPixmap(icon);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

FormTabItemModel FormIconTabItemModel::make(const QPixmap& selectedIcon, const QPixmap& unselectedIcon) {
    return FormTabItemModel{iconLabel(selectedIcon), iconLabel(unselectedIcon), QVariant()};
}

// ---- TabController

TabController::TabController(int length, int index, QObject* parent) : QObject(parent), length_(length), index_(index) {
    // The animation value is the indicator's position in tabs, so it starts at the index and
    // nothing slides when the bar first appears.
    animation_ = new AnimationController(kAnimationMs, index, this);
    connect(animation_, &AnimationController::valueChanged, this, &TabController::changed);
}

void TabController::animateTo(int index) {
    // The tab that is already current causes neither an animation nor a signal, so an owner that
    // echoes a tap back through setConfig does not restart the slide.
    if (index == index_) {
        return;
    }
    // Read before index_ is overwritten. An index outside 0 to length_ - 1 means that no tab is
    // selected, and the indicator has no place to slide from or to. With 3 tabs, going from -1 to
    // 2 therefore jumps straight to 2, while 0 to 2 slides.
    const bool fromNone = index_ < 0 || index_ >= length_;
    index_ = index;
    if (fromNone || index < 0 || index >= length_) {
        animation_->setValue(index);
    } else {
        animation_->animateTo(index);
    }
    // Listeners hear of the new index at once, as index_ is already set; during the slide they are
    // called again through valueChanged.
    emit changed();
}

// ---- FormTabsSelector

FormTabsSelector::FormTabsSelector(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
    // The tabs take the keyboard; the bar hands it to its current tab.
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(static_cast<int>(std::lround(config_.height)));
    // The list is made from cells_ when it is asked for, so it follows the rebuilds that replace
    // the cells.
    AccessibleDescriptor::of(this).role(QAccessible::PageTabList).children([this] {
        QList<QWidget*> tabs;
        for (FormTabCell* cell : std::as_const(cells_)) {
            tabs.append(cell);
        }
        return tabs;
    });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The controller comes first, because buildCells asks focusTab for the current tab and that
    // reads the controller's index.
    newController();
    buildCells();
}

FormTabsSelector::~FormTabsSelector() = default;

void FormTabsSelector::newController() {
    if (controller_) {
        // Deletion is deferred, so the old controller may still be sliding for a while. Cutting
        // its signals keeps it from repainting the bar or moving the keyboard stop after it has
        // been replaced.
        controller_->disconnect(this);
        controller_->deleteLater();
    }
    controller_ = new TabController(static_cast<int>(config_.tabs.size()), config_.selectedIndex, this);
    connect(controller_, &TabController::changed, this, qOverload<>(&QWidget::update));
    connect(controller_, &TabController::changed, this, [this] {
        // changed also fires while the indicator slides. The focus proxy is the tab last made the
        // keyboard stop, so comparing it limits the work to a real change of the current tab.
        if (focusProxy() != focusTab()) {
            syncFocusTab(QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
        }
    });
}

void FormTabsSelector::buildCells() {
    // Read before cells and views are moved about, since reparenting a focused widget can take the
    // focus away.
    const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
    QList<QWidget*> kept;
    for (const FormTabItemModel& m : config_.tabs) {
        kept << m.selectedChild << m.unselectedChild;
    }
    const QList<FormTabCell*> old = std::exchange(cells_, {});
    for (FormTabCell* cell : old) {
        // Views the owner passes again move to the new cell; the rest go with the old one.
        for (QWidget* child : cell->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (kept.contains(child)) {
                // Without this the view would be deleted along with its old cell, although the new
                // cell is about to use it. Detaching also hides the view; the new cell sets its
                // visibility again in setSelected.
                child->setParent(nullptr);
            }
        }
    }
    for (int i = 0; i < config_.tabs.size(); ++i) {
        auto* cell = new FormTabCell(this, i, config_.tabs[i], i == config_.selectedIndex);
        cells_.append(cell);
        // A child added to a parent that is already visible stays hidden until it is shown, which
        // is the case on a rebuild.
        cell->show();
    }
    layoutCells();
    // The keyboard moves to the new current tab before the old tabs go.
    syncFocusTab(hadFocus);
    for (FormTabCell* cell : old) {
        cell->hide();
        // A rebuild can run inside the old cell's own mouse or key handler, through tapTab and
        // onChanged, so the cell has to outlive that call.
        cell->deleteLater();
    }
}

// The controller's index may be outside the tabs when none is selected. The first tab then stands
// in, so the bar can still be reached by keyboard; only a bar without tabs gives null.
FormTabCell* FormTabsSelector::focusTab() const {
    const int current = controller_ ? controller_->index() : -1;
    if (current >= 0 && current < cells_.size()) {
        return cells_[current];
    }
    return cells_.isEmpty() ? nullptr : cells_.front();
}

void FormTabsSelector::syncFocusTab(bool hadFocus) {
    FormTabCell* current = focusTab();
    for (FormTabCell* cell : std::as_const(cells_)) {
        // ClickFocus keeps the other tabs out of the Tab order while a click can still focus them.
        cell->setFocusPolicy(cell == current ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // The proxy passes a setFocus on the bar to the current tab; null clears it when there are no
    // tabs.
    setFocusProxy(current);
    if (hadFocus && current && !current->hasFocus()) {
        current->setFocus(Qt::TabFocusReason);
    }
}

void FormTabsSelector::setConfig(Config config) {
    // The count and the index are compared with the old configuration, so both are read before it
    // is overwritten.
    const bool countChanged = config.tabs.size() != config_.tabs.size();
    const int previousIndex = config_.selectedIndex;
    config_ = std::move(config);
    setFixedHeight(static_cast<int>(std::lround(config_.height)));
    if (countChanged) {
        newController();
    } else if (config_.selectedIndex != previousIndex) {
        // Runs before buildCells, so the new cells already find the right keyboard stop through
        // focusTab.
        controller_->animateTo(config_.selectedIndex);
    }
    buildCells();
    update();
}

QRectF FormTabsSelector::tabArea() const { return QRectF(rect()).adjusted(kInset, kInset, -kInset, -kInset); }

// Places the indicator from the animated offset, which may lie between two tabs. In a bar 306 wide
// with 3 tabs the area runs from 3 to 303 and a tab is 100 wide: offset 1.5 gives x = 153, or 303
// - 2.5 * 100 = 53 when mirrored. The result is empty when no tab is selected, and paintEvent then
// draws no indicator.
QRectF FormTabsSelector::indicatorRect() const {
    const int n = controller_->length();
    const double offset = controller_->offset();
    if (n <= 0 || controller_->index() < 0 || controller_->index() >= n) {
        return {};
    }
    const QRectF area = tabArea();
    const qreal w = area.width() / n;
    qreal x = area.left() + offset * w;
    if (LocalizationHelper::isRTL(this)) {
        x = area.right() - (offset + 1) * w;
    }
    return QRectF(x, area.top(), w, area.height());
}

void FormTabsSelector::layoutCells() {
    const int n = static_cast<int>(cells_.size());
    if (n == 0) {
        return;
    }
    const QRectF area = tabArea();
    const qreal w = area.width() / n;
    const bool rtl = LocalizationHelper::isRTL(this);
    for (int i = 0; i < n; ++i) {
        const qreal x = rtl ? area.right() - (i + 1) * w : area.left() + i * w;
        // Rounds outwards to whole pixels, so neighbours may share a pixel column but leave no
        // gap. In a bar 106 wide with 3 tabs a tab is 33.33 wide: the first covers 3 to 37 and the
        // second starts at 36.
        cells_[i]->setGeometry(QRectF(x, area.top(), w, area.height()).toAlignedRect());
    }
}

// The common path for clicks, keys and the accessibility action. It moves the indicator and the
// keyboard stop, but the cells keep their views until the owner passes a new selectedIndex. A tap
// on the current tab moves nothing, yet is still reported.
void FormTabsSelector::tapTab(int index) {
    if (index < 0 || index >= cells_.size()) {
        return;
    }
    controller_->animateTo(index);
    if (config_.onChanged) {
        // The callback may call setConfig, which replaces config_.onChanged while it runs, or
        // delete the bar. The local copy stays valid, and no member is touched after the call.
        auto onChanged = config_.onChanged;
        onChanged(index);
    }
}

void FormTabsSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(Palette::kLine), 1));
    p.setBrush(QColor::fromRgba(Palette::kBarGround));
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline is sharp and lies
    // within the widget. The cells are child widgets and are painted over this ground and the
    // indicator.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QRectF indicator = indicatorRect();
    if (!indicator.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(indicator, 2, 2);
    }
}

void FormTabsSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCells();
}

bool FormTabsSelector::event(QEvent* event) {
    // The cells post this event from placeChildren after they have placed their views.
    if (event->type() == QEvent::LayoutRequest) {
        fitHeight();
    }
    return QWidget::event(event);
}

// Grows or shrinks the bar to its views, hidden ones included, so changing the selected tab does
// not change the height. With a height of 32, a view 30 high gives 30 + 2 * 3 = 36, while one 20
// high leaves 32.
void FormTabsSelector::fitHeight() {
    int tallest = 0;
    for (const FormTabItemModel& tab : std::as_const(config_.tabs)) {
        for (const QWidget* view : {tab.selectedChild, tab.unselectedChild}) {
            if (view != nullptr) {
                tallest = std::max(tallest, view->sizeHint().height());
            }
        }
    }
    const int wanted = std::max(static_cast<int>(std::lround(config_.height)), tallest + 2 * kInset);
    // A fixed height sets the maximum height too, so this compares with the height last set. The
    // check ends the cycle: a new height resizes the cells, which post another LayoutRequest, and
    // the second pass finds nothing to change.
    if (wanted != maximumHeight()) {
        setFixedHeight(wanted);
    }
}

void FormTabsSelector::keyPressEvent(QKeyEvent* event) {
    if (!handleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

// Turns a key into a target index without wrapping round. Left on the first tab gives -1, which is
// outside the tabs, so nothing moves, but the key still counts as handled. With no tab selected
// (index -1), Right in a left-to-right bar gives 0 and selects the first tab.
bool FormTabsSelector::handleKey(QKeyEvent* event) {
    const bool rtl = LocalizationHelper::isRTL(this);
    const int current = controller_->index();
    int target = -1;
    switch (event->key()) {
        case Qt::Key_Left:
            target = rtl ? current + 1 : current - 1;
            break;
        case Qt::Key_Right:
            target = rtl ? current - 1 : current + 1;
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = static_cast<int>(cells_.size()) - 1;
            break;
        default:
            return false;
    }
    event->accept();
    if (target != current && target >= 0 && target < cells_.size()) {
        const bool hadFocus = QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget());
        // The owner may make the bar anew on the change.
        QPointer<FormTabsSelector> self(this);
        tapTab(target);
        // The focus is set only if the bar survived the callback. syncFocusTab asks for the
        // current tab again, so it also works on cells that a rebuild has just put in place.
        if (self) {
            syncFocusTab(hadFocus);
        }
    }
    return true;
}

// ---- FormTabCell

FormTabCell::FormTabCell(FormTabsSelector* bar, int index, FormTabItemModel model, bool selected)
    : QWidget(bar), bar_(bar), index_(index), model_(std::move(model)), selected_(selected) {
    setCursor(Qt::PointingHandCursor);
    AccessibleDescriptor::of(this)
        .role(QAccessible::PageTab)
        .name([this] { return tabName(); })
        .state([this](QAccessible::State& s) {
            s.selectable = true;
            s.selected = selected_;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { bar_->tapTab(index_); });
    for (QWidget* child : {model_.selectedChild, model_.unselectedChild}) {
        if (child) {
            child->setParent(this);
            // Clicks on the view fall through to the cell, which handles presses and releases for
            // its whole area.
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    setSelected(selected);
}

void FormTabCell::setSelected(bool selected) {
    selected_ = selected;
    if (model_.selectedChild) {
        model_.selectedChild->setVisible(selected_);
    }
    if (model_.unselectedChild && model_.unselectedChild != model_.selectedChild) {
        model_.unselectedChild->setVisible(!selected_);
    }
}

QWidget* FormTabCell::shownChild() const { return selected_ ? model_.selectedChild : model_.unselectedChild; }

// An accessible name set on the view goes before a label's text. Tabs made of two icons have
// neither a value nor a text, so without an accessible name they are called by position, counted
// from 1: index 0 gives "1".
QString FormTabCell::tabName() const {
    if (model_.value.isValid() && !model_.value.toString().isEmpty()) {
        return model_.value.toString();
    }
    if (QWidget* child = shownChild()) {
        if (!child->accessibleName().isEmpty()) {
            return child->accessibleName();
        }
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty()) {
            return label->text();
        }
    }
    return QString::number(index_ + 1);
}

void FormTabCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Accepting the press makes this cell receive the release and keeps the press from going
        // on to the bar.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormTabCell::mouseReleaseEvent(QMouseEvent* event) {
    // The tab is chosen on release, so dragging the pointer off the cell before letting go cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        // The owner's callback may replace this cell or delete the bar, so nothing in the cell is
        // used after the call.
        bar_->tapTab(index_);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormTabCell::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        bar_->tapTab(index_);
        return;
    }
    // A key the bar has handled may have led to a rebuild or a deletion; the cell is touched again
    // only when the bar did not take the key.
    if (!bar_->handleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

void FormTabCell::paintEvent(QPaintEvent*) {
    if (showsFocusRing(this)) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

void FormTabCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChildren();
}

bool FormTabCell::event(QEvent* event) {
    // Qt posts this to a parent without a layout when a visible child reports a new size hint.
    if (event->type() == QEvent::LayoutRequest) {
        // A view that changed its size (a title fitted anew) is centred again.
        placeChildren();
    }
    return QWidget::event(event);
}

// Centres both views, the hidden one too, at their size hint but no larger than the cell. A view
// 40 wide in a cell 100 wide starts at x = 30.
void FormTabCell::placeChildren() {
    for (QWidget* child : {model_.selectedChild, model_.unselectedChild}) {
        if (child) {
            const QSize s = child->sizeHint().boundedTo(size());
            child->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
        }
    }
    // A view fitted to the tab's new width may ask for another height: the bar checks once the
    // tabs are laid out.
    QCoreApplication::postEvent(bar_, new QEvent(QEvent::LayoutRequest));
}

// ---- FormSelectButton

FormSelectButton::FormSelectButton(FormSelectButtonConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .state([this](QAccessible::State& s) {
            s.checkable = true;
            s.checked = config_.selected;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { tap(); });
    look_ = new AnimationController(kLookMs, 1, this);
    connect(look_, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    // Start and target are equal from the outset, so the refresh below sees no change of colour
    // and the button appears in its look without a fade.
    fromFill_ = toFill_ = targetFill();
    fromOutline_ = toOutline_ = targetOutline();
    refresh();
}

FormSelectButton::~FormSelectButton() = default;

void FormSelectButton::setConfig(FormSelectButtonConfig config) {
    const bool wasSelected = config_.selected;
    config_ = std::move(config);
    if (wasSelected && !config_.selected) {
        // Enter and leave are not tracked while the button is selected, so the flag may date from
        // before the selection. Clearing it keeps a stale hover look from showing up.
        hovered_ = false;
    }
    refresh();
    QAccessible::State changed;
    // The bit names the state that may have changed, not its new value; the value is read through
    // the state callback above.
    changed.checked = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
}

// Selected goes before pressed, and pressed before hover, so a selected button keeps its look
// while it is held down.
FormSelectButton::State FormSelectButton::state() const {
    if (config_.selected) {
        return State::selected;
    }
    if (pressed_) {
        return State::pressed;
    }
    return hovered_ ? State::hover : State::normal;
}

QColor FormSelectButton::targetFill() const {
    switch (state()) {
        case State::selected:
            return config_.selectedBackgroundColor;
        case State::pressed:
            return config_.pressedBackgroundColor;
        case State::hover:
            return config_.hoverBackgroundColor;
        case State::normal:
            break;
    }
    return config_.backgroundColor;
}

QColor FormSelectButton::targetOutline() const {
    switch (state()) {
        case State::selected:
            return config_.selectedBorder;
        case State::pressed:
            return config_.pressedBorder;
        case State::hover:
            return config_.hoverBorder;
        case State::normal:
            break;
    }
    return config_.border;
}

QColor FormSelectButton::fillColor() const { return mix(fromFill_, toFill_, look_->value()); }

QColor FormSelectButton::outlineColor() const { return mix(fromOutline_, toOutline_, look_->value()); }

// The pressed and hover looks fall back to icon, but the selected look does not: without a
// selectedIcon it shows no content.
QWidget* FormSelectButton::shownContent() const {
    switch (state()) {
        case State::selected:
            return config_.selectedIcon;
        case State::pressed:
            return config_.pressedIcon ? config_.pressedIcon : config_.icon;
        case State::hover:
            return config_.hoverIcon ? config_.hoverIcon : config_.icon;
        case State::normal:
            break;
    }
    return config_.icon;
}

// Brings colours, content and size in line with the configuration and flags. It runs after each
// change of either and may be repeated, since unchanged target colours leave a running fade alone.
void FormSelectButton::refresh() {
    setCursor(config_.cursor);
    // The new look starts from the colours drawn now.
    const QColor fill = targetFill();
    const QColor outline = targetOutline();
    if (fill != toFill_ || outline != toOutline_) {
        // Both drawn colours are taken before the targets and the progress change, as they are
        // computed from them. If a channel fading from 200 to 240 is turned back halfway, the new
        // fade runs from 220 to 200 instead of jumping.
        fromFill_ = fillColor();
        fromOutline_ = outlineColor();
        toFill_ = fill;
        toOutline_ = outline;
        look_->setValue(0);
        look_->animateTo(1);
    }
    QList<QPointer<QWidget>> current;
    for (QWidget* w : {config_.icon, config_.hoverIcon, config_.pressedIcon, config_.selectedIcon}) {
        // The same widget may serve several looks; it is listed once.
        if (w && !current.contains(w)) {
            current.append(w);
        }
    }
    for (const QPointer<QWidget>& old : std::as_const(contents_)) {
        if (old && !current.contains(old)) {
            old->hide();
            // The button owns the views it is given: one missing from the new configuration is
            // deleted, so the owner must not use it again.
            old->deleteLater();
        }
    }
    contents_ = current;
    QWidget* shown = shownContent();
    const QMargins pad = config_.contentPadding;
    for (const QPointer<QWidget>& w : std::as_const(contents_)) {
        if (!w) {
            continue;
        }
        if (w->parentWidget() != this) {
            w->setParent(this);
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (w == shown) {
            const QSize s = w->sizeHint();
            const QRect inner = rect().marginsRemoved(pad);
            w->setGeometry(QRect(inner.center() - QPoint(s.width() / 2, s.height() / 2), s));
        }
        w->setVisible(w == shown);
    }
    // The size hint depends on the contents and the padding, so the surrounding layout has to ask
    // again.
    updateGeometry();
    update();
}

// Takes the largest width and height over all looks, so the button keeps its size when its state
// changes. Views of 20x20 and 24x18 need 24x20, and the default padding makes that 72x32.
QSize FormSelectButton::sizeHint() const {
    QSize content;
    for (const QPointer<QWidget>& w : contents_) {
        if (w) {
            content = content.expandedTo(w->sizeHint());
        }
    }
    return content.grownBy(config_.contentPadding);
}

void FormSelectButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget* shown = shownContent()) {
        const QSize s = shown->sizeHint();
        const QRect inner = rect().marginsRemoved(config_.contentPadding);
        shown->setGeometry(QRect(inner.center() - QPoint(s.width() / 2, s.height() / 2) + QPoint(1, 1), s));
    }
}

void FormSelectButton::setFlags(bool hovered, bool pressed) {
    if (hovered == hovered_ && pressed == pressed_) {
        return;
    }
    hovered_ = hovered;
    pressed_ = pressed;
    refresh();
}

// Only reports the tap; the selection changes when the owner calls setConfig. The callback is
// copied because that call replaces config_ while the callback is still running.
void FormSelectButton::tap() {
    if (config_.onTap) {
        auto onTap = config_.onTap;
        onTap();
    }
}

void FormSelectButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline lies inside the box.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(outlineColor(), 1));
    p.setBrush(fillColor());
    p.drawRoundedRect(box, config_.borderRadius, config_.borderRadius);
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), config_.borderRadius);
    }
}

void FormSelectButton::enterEvent(QEnterEvent* event) {
    if (!config_.selected) {
        setFlags(true, pressed_);
    }
    QWidget::enterEvent(event);
}

void FormSelectButton::leaveEvent(QEvent* event) {
    if (!config_.selected) {
        setFlags(false, pressed_);
    }
    QWidget::leaveEvent(event);
}

void FormSelectButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    setFlags(hovered_, true);
}

void FormSelectButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A release without a press that began here, or whose press is already finished, is not a tap.
    if (!pressed_) {
        return;
    }
    if (rect().contains(event->position().toPoint())) {
        // A completed tap: the hover look goes until the pointer enters again.
        setFlags(false, false);
        tap();
    } else {
        setFlags(hovered_, false);
    }
}

void FormSelectButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qp
