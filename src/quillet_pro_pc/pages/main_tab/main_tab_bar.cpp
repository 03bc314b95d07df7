/*
 * Builds and runs the window's tab strip: a Home tab of fixed width, a scrollable row of label
 * tabs ending in the "+" button, and a settings button with its drop-down menu. The bar holds no
 * tab list of its own beyond the Home tab: setTabs receives the list and the selected index, and
 * makes the label items anew on each call. Clicks, activation keys and accessibility actions all
 * end in the same callbacks, which only report a choice or ask for a close. The look changes when
 * setTabs is called again. The settings menu works likewise: its entries post events, and the
 * holders' state changes lead to a rebuild with the tick moved.
 */
#include "quillet_pro_pc/pages/main_tab/main_tab_bar.h"

#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/accessible_text.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/new_version_red_dot.h"
#include "quillet_pro_pc/widgets/reverse_axis_scroll.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

// The asset wins and is shown in its own colours; `colour` tints only the fallback icon, used when
// the asset yields a null pixmap. Callers that want a selected look must therefore pass a
// different asset as well as a different colour.
QPixmap tabIcon(const QString& assetPath, const QString& fallbackIcon, int size, QColor colour) {
    const QPixmap asset = AssetGenImage(assetPath).hqImage(size, size);
    if (!asset.isNull()) {
        return asset;
    }
    return MaterialIcon::pixmap(fallbackIcon, size, colour);
}

namespace {

QFrame* verticalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background: #E6E6E6;"));
    return line;
}

// An icon button of the bar, named for assistive technology by the string-table text `nameKey`.
QToolButton* iconButton(const QString& asset, const QString& fallbackIcon, const QString& nameKey, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(tabIcon(asset, fallbackIcon, 18)));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a mouse click does not take the keyboard focus away from where
    // it was.
    button->setFocusPolicy(Qt::TabFocus);
    // The press action goes through click(), so assistive technology runs the same `clicked`
    // handlers as the mouse.
    AccessibleDescriptor::of(button)
        .role(QAccessible::Button)
        .name(translatedText(nameKey))
        .action(QAccessibleActionInterface::pressAction(), [button] { button->click(); });
    return button;
}

// What a tab reports beyond Qt's widget states.
void addTabStates(QAccessible::State& s, bool selected) {
    s.selectable = true;
    s.selected = selected;
}

// The set bit says which state changed, not its new value, so the same notice serves for selecting
// and deselecting.
void notifySelected(QWidget* tab) {
    QAccessible::State changed;
    changed.selected = true;
    AccessibleDescriptor::notifyStateChanged(tab, changed);
}

}  // namespace

HomeTabItem::HomeTabItem(bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), selected_(selected), onTap_(std::move(onTap)) {
    setFixedWidth(268);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The gap and its one-pixel divider come out of the fixed width of 268, so the title, which
    // has the stretch, gives up the room.
    if (kSystemWindowButtonsGap > 0) {
        row->addSpacing(kSystemWindowButtonsGap);
        row->addWidget(verticalDivider(this));
    }
    row->addSpacing(12);
    auto* logo = new QLabel(this);
    logo->setPixmap(tabIcon(QStringLiteral("assets/tab/home_tab_logo.png"), QStringLiteral("home"), 22,
                            QColor::fromRgba(AppTheme::kPrimary)));
    row->addWidget(logo);
    row->addSpacing(6);
    title_ = new QLabel(translate(QStringLiteral("Quillet Pro")), this);
    row->addWidget(title_, 1);
    setFocusPolicy(Qt::TabFocus);
    // The state is read from selected_ at each query, so setSelected needs no further call here to
    // keep the reported state current.
    AccessibleDescriptor::of(this)
        .role(QAccessible::PageTab)
        .name(translatedText(QStringLiteral("Quillet Pro")))
        .state([this](QAccessible::State& s) { addTabStates(s, selected_); })
        .children([] { return QList<QWidget*>{}; })  // the logo and the title are the tab's look
        .action(QAccessibleActionInterface::pressAction(), [this] { tap(); });
    setSelected(selected);
}

// Only a real change is announced. The constructor passes the value it has already stored, so that
// first call styles the title without a notice.
void HomeTabItem::setSelected(bool selected) {
    if (selected_ != selected) {
        notifySelected(this);
    }
    selected_ = selected;
    title_->setStyleSheet(QStringLiteral("font-size: 12pt; color: %1;")
                              .arg(selected ? QStringLiteral("#1A1A1A") : QStringLiteral("#808080")));
    update();
}

// The item fills its whole area and so covers the bar's ground and bottom line. Unselected, it
// draws the line again to keep it unbroken; selected, it leaves the line out and the white tab
// runs open at the bottom.
void HomeTabItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), selected_ ? QColor(Qt::white) : QColor::fromRgba(AppTheme::kBarGround));
    if (!selected_) {
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppTheme::kLine));
    }
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

void HomeTabItem::tap() {
    if (onTap_) {
        // The call runs on a copy, so the callable stays alive even if the handler replaces the
        // callback or destroys this item. The test before it matters because calling an empty
        // std::function throws.
        auto tap = onTap_;
        tap();
    }
}

void HomeTabItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        tap();
    }
}

// Activation keys are consumed here; other keys go to the base class, which leaves them unaccepted
// so that a parent can handle them.
void HomeTabItem::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HomeTabItem::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        title_->setText(translate(QStringLiteral("Quillet Pro")));
    }
    QWidget::changeEvent(event);
}

// `tab` must not be null: its icons are read here and its type in refresh(). The icon and text
// colour for `selected` are set once, in this constructor; MainTabBar::setTabs shows a new
// selection by making new items.
LabelTabItem::LabelTabItem(AppTabPtr tab, bool selected, std::function<void()> onTap, std::function<void()> onClose,
                           QWidget* parent)
    : QWidget(parent),
      tab_(std::move(tab)),
      selected_(selected),
      onTap_(std::move(onTap)),
      onClose_(std::move(onClose)) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    const QString name = title();
    // The tooltip keeps the full name, because the label in the row may show it cut with an
    // ellipsis.
    setToolTip(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(6);
    icon_ = new QLabel(this);
    icon_->setPixmap(tabIcon(selected ? tab_->activeIcon() : tab_->inactiveIcon(), QStringLiteral("label"), 16,
                             selected ? QColor::fromRgba(AppTheme::kPrimary) : QColor(0x80, 0x80, 0x80)));
    row->addWidget(icon_);
    title_ = new QLabel(this);
    title_->setMaximumWidth(kMaxTitleWidth);
    title_->setText(title_->fontMetrics().elidedText(name, Qt::ElideRight, kMaxTitleWidth));
    title_->setStyleSheet(QStringLiteral("font-size: 12pt; color: %1;")
                              .arg(selected ? QStringLiteral("#1A1A1A") : QStringLiteral("#808080")));
    row->addWidget(title_);
    // The close button sits in a slot of fixed width, so hiding or showing it leaves the tab's
    // width alone and the neighbouring tabs do not shift under the pointer.
    auto* slot = new QWidget(this);
    slot->setFixedWidth(28);
    auto* slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    close_ = iconButton(QStringLiteral("assets/tab/close_tab.png"), QStringLiteral("close"),
                        QStringLiteral("Close label"), slot);
    close_->setToolTip(translate(QStringLiteral("Close")));
    slotLayout->addWidget(close_);
    row->addWidget(slot);
    connect(close_, &QToolButton::clicked, this, &LabelTabItem::requestClose);
    setFocusPolicy(Qt::TabFocus);
    AccessibleDescriptor::of(this)
        .role(QAccessible::PageTab)
        .name([this] { return title(); })
        .state([this](QAccessible::State& s) { addTabStates(s, selected_); })
        // The close button while it is shown; the icon and the cut title are the tab's look.
        .children([this] { return close_->isVisibleTo(this) ? QList<QWidget*>{close_} : QList<QWidget*>{}; })
        .action(QAccessibleActionInterface::pressAction(), [this] { tap(); })
        .action(QStringLiteral("close"), [this] { requestClose(); });
    refresh();
}

// Tabs that carry no label data get an empty title, tooltip and accessible name.
QString LabelTabItem::title() const {
    if (auto* label = dynamic_cast<AppTabLabelData*>(tab_.get())) {
        return label->patternData.name;
    }
    return {};
}

void LabelTabItem::tap() {
    if (onTap_) {
        auto tap = onTap_;
        tap();
    }
}

// Only asks for the close; the item stays in the strip until the next setTabs leaves its tab out.
// As in tap(), the copy outlives the item should the handler destroy it.
void LabelTabItem::requestClose() {
    if (onClose_) {
        auto close = onClose_;
        close();
    }
}

void LabelTabItem::refresh() {
    // A selected tab shows its close button all the time, another one only under the pointer, and
    // a home tab not at all. For example, an unselected label tab gains the button in enterEvent
    // and loses it in leaveEvent.
    close_->setVisible(tab_->type() != AppTabType::home && (hovered_ || selected_));
    update();
}

void LabelTabItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only the selected tab paints a ground; the others let the bar's own ground and bottom line
    // show through.
    if (selected_) {
        p.fillRect(rect(), Qt::white);
    }
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

// A click on the close button is handled by that button and does not arrive here, so closing a tab
// does not also select it.
void LabelTabItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        tap();
    }
}

void LabelTabItem::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LabelTabItem::enterEvent(QEnterEvent*) {
    // Moving on to the close button sends no leave event to this item, as the button is its child,
    // so the button does not vanish while the pointer heads for it.
    hovered_ = true;
    refresh();
}

void LabelTabItem::leaveEvent(QEvent*) {
    hovered_ = false;
    refresh();
}

// `blocs` may be null: the state connections are then skipped, and the menu ticks English and mm.
MainTabBarSettingButton::MainTabBarSettingButton(AppBlocs* blocs, QWidget* parent) : QWidget(parent), blocs_(blocs) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    menu_ = new AppContextMenu(
        {},
        [this](AppContextMenuController& controller) {
            // button_ is filled in by this builder and used straight after the menu is
            // constructed, so the builder has to run during that construction.
            button_ = iconButton(QStringLiteral("assets/tab/tab_setting.png"), QStringLiteral("settings"),
                                 QStringLiteral("More Settings"), nullptr);
            button_->setToolTip(translate(QStringLiteral("More Settings")));
            // The controller is captured by reference and must live as long as the button can be
            // clicked.
            QObject::connect(button_, &QToolButton::clicked, button_, [&controller] { controller.toggle(); });
            return button_;
        },
        AppContextMenuPosition::below, QPointF(20, 0), AppContextMenuDirection::left,
        AppContextMenuPanelBuilders::fromTheme(), this);
    row->addWidget(menu_);
    // A pop-up button: assistive technology opens the menu with the focus in it.
    AccessibleDescriptor::of(button_)
        .state([this](QAccessible::State& s) {
            s.hasPopup = true;
            // An existing panel means the menu is open, so exactly one of expanded and collapsed
            // is reported.
            s.expanded = menu_->panel() != nullptr;
            s.collapsed = !s.expanded;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] {
            if (menu_->panel()) {
                menu_->close();
            } else {
                menu_->open(true);
            }
        });
    if (blocs_) {
        connect(&blocs_->unitBloc(), &UnitBloc::stateChanged, this, &MainTabBarSettingButton::rebuildMenu);
        connect(&blocs_->languageBloc(), &LanguageBloc::stateChanged, this, &MainTabBarSettingButton::rebuildMenu);
    }
    // The "App Settings" entry carries the new-version dot.
    versionListener_ =
        AppSettingStorageService::newVersionNotifier().addListener([this](const auto&) { rebuildMenu(); });
    rebuildMenu();
}

MainTabBarSettingButton::~MainTabBarSettingButton() {
    // The listener holds `this` and the notifier is not owned by the button, so without the
    // removal a later version notice would call into a destroyed object. The connections to the
    // blocs need no such step: Qt drops them with the receiver.
    AppSettingStorageService::newVersionNotifier().removeListener(versionListener_);
}

void MainTabBarSettingButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        if (button_) {
            button_->setToolTip(translate(QStringLiteral("More Settings")));
        }
        rebuildMenu();
    }
    QWidget::changeEvent(event);
}

// Makes all four entries from the current language, unit and version state and hands them over as
// a whole. It needs menu_, so the constructor calls it last; afterwards language, unit and version
// changes call it again.
void MainTabBarSettingButton::rebuildMenu() {
    const QPixmap check = tabIcon(QStringLiteral("assets/edit_pc/dropdown_selected.png"), QStringLiteral("check"), 16,
                                  QColor::fromRgba(AppTheme::kPrimary));
    QPointer<AppBlocs> blocs = blocs_;
    // Wraps a choice so that the target holders are looked up when the entry is tapped, not when
    // the menu is built.
    auto act = [blocs](auto&& body) {
        return [blocs, body]() {
            // Choices act on the root view's holders; without a root view they do nothing.
            if (QWidget* root = AppNavigator::globalNavigatorKey.currentContext()) {
                if (AppBlocs* target = AppBlocs::of(root)) {
                    body(*target);
                }
            }
        };
    };

    AppContextMenuItemModel language;
    language.title = translate(QStringLiteral("Switch Language"));
    language.icon =
        tabIcon(QStringLiteral("assets/tab/switch_language_unselected.png"), QStringLiteral("translate"), 16);
    language.hoverIcon = tabIcon(QStringLiteral("assets/tab/switch_language_selected.png"), QStringLiteral("translate"),
                                 16, QColor::fromRgba(AppTheme::kPrimary));
    const SupportedLanguage current =
        blocs_ ? blocs_->languageBloc().state().currentLanguage : SupportedLanguage::english;
    for (SupportedLanguage lang : SupportedLanguageExt::values()) {
        AppContextMenuItemModel entry;
        entry.title = SupportedLanguageExt::nativeName(lang);
        entry.checked = lang == current;
        if (lang == current) {
            entry.trailing = check;
        }
        // The tap only posts an event. The tick moves once the language holder reports its new
        // state and the menu is rebuilt; the unit entries below work the same way.
        entry.onTap = act([lang](AppBlocs& b) { b.languageBloc().add(LanguageEventChange{lang}); });
        language.children.append(entry);
    }

    AppContextMenuItemModel unit;
    unit.title = translate(QStringLiteral("Switch Util"));
    unit.icon = tabIcon(QStringLiteral("assets/tab/switch_unit_unselected.png"), QStringLiteral("straighten"), 16);
    unit.hoverIcon = tabIcon(QStringLiteral("assets/tab/switch_unit_selected.png"), QStringLiteral("straighten"), 16,
                             QColor::fromRgba(AppTheme::kPrimary));
    // Without blocs, mm counts as the current unit, so one of the two entries still has the tick.
    const SupportedUnit currentUnit = blocs_ ? blocs_->unitBloc().state().unit : SupportedUnit::mm;
    for (SupportedUnit u : {SupportedUnit::mm, SupportedUnit::inch}) {
        AppContextMenuItemModel entry;
        entry.title = u == SupportedUnit::mm ? QStringLiteral("mm") : QStringLiteral("inch");
        entry.checked = u == currentUnit;
        if (u == currentUnit) {
            entry.trailing = check;
        }
        entry.onTap = act([u](AppBlocs& b) { b.unitBloc().add(UnitChanged{u}); });
        unit.children.append(entry);
    }

    AppContextMenuItemModel settings;
    settings.title = translate(QStringLiteral("App Settings"));
    settings.icon = tabIcon(QStringLiteral("assets/tab/app_setting.png"), QStringLiteral("settings"), 16);
    settings.trailing = NewVersionRedDot::pixmap(6);
    settings.onTap = [] { AppNavigator::showAppSettingsDialog(AppNavigator::globalNavigatorKey.currentContext()); };

    AppContextMenuItemModel about;
    about.title = translate(QStringLiteral("About Us"));
    about.icon = tabIcon(QStringLiteral("assets/tab/about_us.png"), QStringLiteral("info"), 16);
    about.onTap = [] { AppNavigator::showAboutUsDialog(AppNavigator::globalNavigatorKey.currentContext()); };

    menu_->setItems({language, unit, settings, about});
}

MainTabBar::MainTabBar(AppBlocs* blocs, std::function<void(const AppTabPtr&)> onTabTapped, QWidget* parent)
    : QWidget(parent), onTabTapped_(std::move(onTabTapped)) {
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The Home tab and the strip of label tabs form the page-tab list.
    tabList_ = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabList_);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    // Home starts out selected, but tapping it does nothing until setTabs has supplied homeTab_.
    home_ = new HomeTabItem(
        true,
        [this] {
            if (homeTab_ && onTabTapped_) {
                onTabTapped_(homeTab_);
            }
        },
        tabList_);
    tabRow->addWidget(home_);
    tabRow->addWidget(verticalDivider(tabList_));

    auto* area = new QScrollArea();
    area->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content grows to fill the viewport when the tabs are few, and the stretch after the "+"
    // button takes the spare room, keeping the tabs at the left. When they need more than the
    // viewport, the content gets wider than it and scrolls.
    area->setWidgetResizable(true);
    // The style passes down to the viewport and the strip content, which QScrollArea would
    // otherwise fill, so the bar's ground shows through. The dividers set their own background and
    // keep it.
    area->setStyleSheet(QStringLiteral("background: transparent;"));
    // The strip is no stop of its own: Tab goes to the tabs in it, which it scrolls into view.
    area->setFocusPolicy(Qt::NoFocus);
    stripContent_ = new QWidget();
    stripLayout_ = new QHBoxLayout(stripContent_);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    stripLayout_->setSpacing(0);
    newTab_ = iconButton(QStringLiteral("assets/tab/add_tab.png"), QStringLiteral("add"), QStringLiteral("Add new tab"),
                         stripContent_);
    newTab_->setFixedSize(33, 33);
    connect(newTab_, &QToolButton::clicked, this, [this] { Actions::invoke(newTab_, NewFileIntent{}); });
    stripLayout_->addWidget(newTab_);
    stripLayout_->addStretch(1);
    area->setWidget(stripContent_);
    strip_ = new ReverseAxisScroll(area, tabList_);
    tabRow->addWidget(strip_, 1);
    row->addWidget(tabList_, 1);
    AccessibleDescriptor::of(tabList_).role(QAccessible::PageTabList).children([this] {
        // The list is put together at each query, so it follows the items setTabs makes. It gives
        // them in visual order and leaves out the dividers.
        QList<QWidget*> items{home_};
        for (LabelTabItem* item : std::as_const(labelItems_)) {
            items.append(item);
        }
        items.append(newTab_);
        return items;
    });

    setting_ = new MainTabBarSettingButton(blocs, this);
    row->addWidget(setting_);
    row->addSpacing(12);
}

void MainTabBar::setTabs(const AppTabList& tabs, int selectedIndex) {
    // The label items are made anew: a keyboard focus on one of them moves to the new item of the
    // same tab (or, when that tab is gone, to the selected tab) instead of vanishing with it.
    QWidget* focus = QApplication::focusWidget();
    bool focusOnLabel = false;
    AppTabPtr focusedTab;
    for (LabelTabItem* item : std::as_const(labelItems_)) {
        // Focus on the close button inside an item counts as focus on that tab. This must be found
        // out before the items are hidden, because hiding a focused widget moves the focus away.
        if (focus && (focus == item || item->isAncestorOf(focus))) {
            focusOnLabel = true;
            focusedTab = item->tab();
        }
    }
    for (LabelTabItem* item : std::as_const(labelItems_)) {
        // Deletion is deferred because this call may come from a click handler of one of these
        // very items. Hiding removes them from view at once, until the event loop deletes them.
        item->deleteLater();
        item->hide();
    }
    labelItems_.clear();
    // Remove the old dividers (everything before the "+" button).
    while (stripLayout_->count() > 2) {
        // The "+" button and the stretch are the last two layout entries and stay. With two label
        // tabs the layout holds six entries: item, divider, item, divider, "+", stretch; the first
        // four are taken.
        QLayoutItem* item = stripLayout_->takeAt(0);
        if (item->widget() && item->widget() != newTab_) {
            item->widget()->deleteLater();
        }
        // takeAt hands the layout entry to the caller, and deleting it does not delete its widget.
        // The label items get a second deleteLater above, which still deletes them once.
        delete item;
    }
    // Counts layout slots, not tabs. For the tabs home, A, B with selectedIndex 2, home is
    // skipped, A takes slot 0 and its divider 1, B takes slot 2 as the selected item and its
    // divider 3, which pushes "+" to slot 4.
    int position = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        const AppTabPtr& tab = tabs[i];
        if (tab->type() == AppTabType::home) {
            // If the list has no home tab, the earlier homeTab_ and the look of the Home item stay
            // as they were.
            homeTab_ = tab;
            home_->setSelected(i == selectedIndex);
            continue;
        }
        // The callbacks hold their own copy of the tab pointer, so they do not depend on the
        // caller's list staying alive.
        auto* item = new LabelTabItem(
            tab, i == selectedIndex,
            [this, tab] {
                if (onTabTapped_) {
                    onTabTapped_(tab);
                }
            },
            [this, tab] { onLabelTabClosePressed(tab); }, stripContent_);
        labelItems_.append(item);
        stripLayout_->insertWidget(position++, item);
        stripLayout_->insertWidget(position++, verticalDivider(stripContent_));
    }
    if (focusOnLabel) {
        QWidget* target = home_;
        for (LabelTabItem* item : std::as_const(labelItems_)) {
            // The same tab wins wherever it stands; the selected one is taken only while nothing
            // else has been found. If A is selected and B had the focus, target goes from home to
            // A and then to B. If B is gone it stays at A, and with no selected label it stays at
            // home.
            if (item->tab() == focusedTab || (target == home_ && item->isSelected())) {
                target = item;
            }
        }
        target->setFocus(Qt::OtherFocusReason);
    }
}

// Label tabs carry out their own closing through closeTab; any other kind of tab is passed on as a
// CloseFileIntent.
void MainTabBar::onLabelTabClosePressed(const AppTabPtr& tab) {
    if (auto label = std::dynamic_pointer_cast<AppTabLabelData>(tab)) {
        label->closeTab(this);
    } else {
        Actions::invoke(this, CloseFileIntent{tab});
    }
}

// Paints beneath the child widgets, so a selected tab's white ground can cover the one-pixel
// bottom line where the two overlap.
void MainTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppTheme::kBarGround));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(AppTheme::kLine));
}

}  // namespace qp
