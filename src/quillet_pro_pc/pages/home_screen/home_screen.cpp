/*
 * Lays out the Home tab and switches its pages. An entry's index in allEntries_ is also its index
 * in cachedPages_, scopes_, entryWidgets_ and the page stack, so every step of a switch can work
 * from one number. A tap on an entry runs the callback given to its widget, which leads to
 * onEntrySelected, then to build, which replaces the pages that need it, raises the selected one
 * and updates the highlights. Pages come from AppNavigator or from the factory hooks, with a
 * placeholder as fallback. A cached placeholder is kept, so pages and factories have to be
 * registered before the page concerned is first made.
 */
#include "quillet_pro_pc/pages/home_screen/home_screen.h"

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/config/app_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/home_index_scope.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/image/network_cache_image.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/focus/focus_node.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr QRgb kTextHomeScreen = Palette::kTextDark;
constexpr QRgb kIcon = Palette::kIcon;
constexpr QRgb kSelectedGroundHomeScreen = Palette::kSelectedGround;
constexpr QRgb kHoverGroundHomeScreen = Palette::kHoverGround;
constexpr QRgb kLine = Palette::kLine;

QWidget* line(Qt::Orientation orientation, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    frame->setStyleSheet(QStringLiteral("color: #E6E6E6; background: #E6E6E6;"));
    // Only the thickness is fixed; the layout stretches the line along its other direction.
    if (orientation == Qt::Horizontal) {
        frame->setFixedHeight(1);
    } else {
        frame->setFixedWidth(1);
    }
    return frame;
}

// A page that stands in for a workspace that is not part of this build yet.
QWidget* placeholderPage(const QString& titleKey) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("HomePagePlaceholder"));
    auto* column = new QVBoxLayout(page);
    auto* label = new QLabel(translate(titleKey), page);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #B3B3B3; font-size: 16px;"));
    column->addWidget(label);
    return page;
}

// The registered page of another folder, or a placeholder while none is registered.
QWidget* registeredPage(AppNavigator::HomePage page, const QString& titleKey) {
    // Asked each time a page is made, not when the entry table is filled. A page registered late
    // therefore shows up on the next visit of an entry that is rebuilt, but not in one whose
    // placeholder is already cached.
    QWidget* shown = AppNavigator::createHomePage(page);
    return shown ? shown : placeholderPage(titleKey);
}

// A plain dialog of the given title for account pages that are not installed.
void openStandInDialog(QWidget* context, const QString& titleKey) {
    // The body is an empty widget and the result of the call is dropped, since no caller waits for
    // an answer from this dialog.
    CustomDialogOptions options;
    options.titleKey = titleKey;
    options.dialogWidth = 480;
    options.dialogHeight = 320;
    (void)PDialog::openCustomDialog(
        context, [](const DialogContext&, const PageContext&) { return new QWidget(); }, options);
}

// The "Shortcuts" entry at the bottom of the side bar.
class ShortcutsEntry : public PointerLookWidget {
  public:
    explicit ShortcutsEntry(QWidget* parent) : PointerLookWidget(parent) {
        setFixedHeight(44);
        updateCursor();
    }

  protected:
    void onTapCompleted() override { AppNavigator::showShortcutsInfoDialog(this); }
    QString defaultAccessibleName() const override { return translate(QStringLiteral("Shortcuts")); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In a row 268 wide and 44 high the box spans x 16 to 252 and is 40 high. The icon starts
        // at x 28 and the text runs from 60 to 244, so longer translations are cut to 184 pixels
        // with an ellipsis.
        const QRectF box = QRectF(rect()).adjusted(16, 2, -16, -2);
        // Keyboard focus gets the same ground as hovering, so that someone walking with Tab can
        // see where they are.
        if (look() != ButtonLook::normal || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kHoverGroundHomeScreen));
            p.drawRoundedRect(box, 6, 6);
        }
        p.drawPixmap(int(box.left()) + 12, int(box.center().y()) - 10,
                     MaterialIcon::pixmap(QStringLiteral("keyboard"), 20, QColor::fromRgba(kIcon)));
        p.setPen(QColor::fromRgba(kTextHomeScreen));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        const QRectF text = box.adjusted(44, 0, -8, 0);
        p.drawText(
            text, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetrics(f).elidedText(translate(QStringLiteral("Shortcuts")), Qt::ElideRight, int(text.width())));
    }
};

}  // namespace

// ---- entries -------------------------------------------------------------------------------------------

HomeFunctionEntryData HomeFunctionEntryData::localLabel() {
    // The values are positional: title key, icon while selected, icon otherwise, page maker,
    // rebuildOnVisit, madeOnFirstVisit. The title stays an untranslated key that is looked up at
    // each paint, which lets a language change take effect without a new table.
    return {QStringLiteral("Local Label"), QStringLiteral("folder"), QStringLiteral("folder_open"),
            [] { return registeredPage(AppNavigator::HomePage::localLabels, QStringLiteral("Local Label")); }, true};
}
HomeFunctionEntryData HomeFunctionEntryData::cloudLabel() {
    return {QStringLiteral("Cloud Label"), QStringLiteral("cloud"), QStringLiteral("cloud_queue"),
            [] { return registeredPage(AppNavigator::HomePage::cloudLabels, QStringLiteral("Cloud Label")); }, true};
}
HomeFunctionEntryData HomeFunctionEntryData::sharedLabel() {
    return {QStringLiteral("Shared Label"), QStringLiteral("share"), QStringLiteral("share"),
            [] { return registeredPage(AppNavigator::HomePage::sharedLabels, QStringLiteral("Shared Label")); }, false};
}
HomeFunctionEntryData HomeFunctionEntryData::pdf() {
    return {QStringLiteral("Pdf Title"),
            QStringLiteral("picture_as_pdf"),
            QStringLiteral("picture_as_pdf"),
            [] {
                // The first pair of parentheses fetches the hook and the second calls the factory
                // in it. The hook is read when the page is made, so it may be installed after the
                // home screen exists, as long as that is before the first visit.
                return HomeScreen::pdfScreenFactory() ? HomeScreen::pdfScreenFactory()()
                                                      : placeholderPage(QStringLiteral("Pdf Title"));
            },
            false,
            true};
}
HomeFunctionEntryData HomeFunctionEntryData::picture() {
    return {QStringLiteral("Picture Title"),
            QStringLiteral("image"),
            QStringLiteral("crop_original"),
            [] {
                return HomeScreen::pictureScreenFactory() ? HomeScreen::pictureScreenFactory()()
                                                          : placeholderPage(QStringLiteral("Picture Title"));
            },
            false,
            true};
}
HomeFunctionEntryData HomeFunctionEntryData::feedback() {
    return {QStringLiteral("Feedback"), QStringLiteral("feedback"), QStringLiteral("feedback"),
            [] { return registeredPage(AppNavigator::HomePage::feedback, QStringLiteral("Feedback")); }, false};
}
HomeFunctionEntryData HomeFunctionEntryData::contactUs() {
    return {QStringLiteral("Contact Us"), QStringLiteral("contact_support"), QStringLiteral("contact_support"),
            [] { return registeredPage(AppNavigator::HomePage::contactUs, QStringLiteral("Contact Us")); }, true};
}

namespace {
// A type of its own for this hook: the PDF and picture factories have the same signature, so only
// the type passed to containerHook tells them apart.
struct HomeScreenPdfScreenFactoryHook : ContainerHook<QWidget*()> {};
}  // namespace

// Returns a reference, so assigning to the result installs the factory.
std::function<QWidget*()>& HomeScreen::pdfScreenFactory() { return containerHook<HomeScreenPdfScreenFactoryHook>(); }
namespace {
struct HomeScreenPictureScreenFactoryHook : ContainerHook<QWidget*()> {};
}  // namespace

std::function<QWidget*()>& HomeScreen::pictureScreenFactory() {
    return containerHook<HomeScreenPictureScreenFactoryHook>();
}

// ---- login tip -------------------------------------------------------------------------------------------

namespace {
struct LoginTipWidgetShowLoginDialogHook : ContainerHook<void(QWidget*)> {};
}  // namespace

std::function<void(QWidget*)>& LoginTipWidget::showLoginDialog() {
    return containerHook<LoginTipWidgetShowLoginDialogHook>();
}
namespace {
struct LoginTipWidgetShowAccountInfoDialogHook : ContainerHook<void(QWidget*)> {};
}  // namespace

std::function<void(QWidget*)>& LoginTipWidget::showAccountInfoDialog() {
    return containerHook<LoginTipWidgetShowAccountInfoDialogHook>();
}

// The bloc may be null, and the QPointer turns null if the bloc is destroyed first; in both cases
// the widget behaves as if nobody were logged in.
LoginTipWidget::LoginTipWidget(UserBloc* bloc, QWidget* parent) : PointerLookWidget(parent), bloc_(bloc) {
    setFixedHeight(72);
    updateCursor();
    if (bloc_) {
        connect(bloc_, &UserBloc::stateChanged, this, &LoginTipWidget::refresh);
    }
    // Shows the present state at once; the connection above only brings later changes.
    refresh();
}

// Guards the uses of state().user in shownText and avatarUrl: both dereference it without a check
// of their own and rely on a non-default user state holding a user.
bool LoginTipWidget::isLoggedIn() const { return bloc_ && !bloc_->state().isDefaultUser(); }

QString LoginTipWidget::shownText() const {
    if (!isLoggedIn()) {
        return translate(QStringLiteral("Click to Login"));
    }
    const UserModel& user = *bloc_->state().user;
    // A nickname that is set but empty is treated like none, so the row shows the uuid instead of
    // a blank.
    if (user.nickName && !user.nickName->isEmpty()) {
        return *user.nickName;
    }
    return user.uuid;
}

QString LoginTipWidget::avatarUrl() const {
    return isLoggedIn() ? bloc_->state().user->avatar.value_or(QString()) : QString();
}

void LoginTipWidget::refresh() {
    const QString url = avatarUrl();
    // The image is replaced only if its address changed, so a state change that touches just the
    // name does not load the avatar again. Going from address A to B drops A and makes B; going
    // from A to an empty address drops A and makes nothing, which leaves the default avatar.
    if (avatar_ && avatar_->url() != url) {
        avatar_->deleteLater();
        avatar_ = nullptr;
    }
    if (!avatar_ && !url.isEmpty()) {
        avatar_ =
            new NetworkCacheImage(url, BoxFit::cover, nullptr, ImageFormat::png, std::nullopt, Qt::AlignCenter, this);
        // The child widget serves only as a loader and stays hidden; paintEvent takes its image
        // and draws it cut to a circle.
        avatar_->hide();
        // Repaints after success and failure alike, since paintEvent asks hasImage itself and
        // falls back to the default avatar.
        connect(avatar_, &NetworkCacheImage::loadFinished, this, [this](bool) { update(); });
    }
    if (auto* d = AccessibleDescriptor::find(this)) {
        d->refreshTexts();
    }
    setAccessibleName(shownText());
    update();
}

void LoginTipWidget::onTapCompleted() {
    if (isLoggedIn()) {
        // The hook is copied before the call, so installing another one while the dialog code runs
        // does not destroy the function being executed.
        if (const auto show = showAccountInfoDialog()) {
            show(this);
        } else {
            openStandInDialog(this, QStringLiteral("Account Information"));
        }
        return;
    }
    if (const auto show = showLoginDialog()) {
        show(this);
    } else {
        openStandInDialog(this, QStringLiteral("Login"));
    }
}

void LoginTipWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(16, 8, -16, -8);
    if (look() != ButtonLook::normal || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kHoverGroundHomeScreen));
        p.drawRoundedRect(box, 8, 8);
    }
    // At the size 268 × 72 the box spans x 16 to 252 and y 8 to 64, which puts the 40-pixel circle
    // at x 24 to 64 and y 16 to 56.
    const QRectF circle(box.left() + 8, box.center().y() - 20, 40, 40);
    QPainterPath round;
    round.addEllipse(circle);
    if (avatar_ && avatar_->hasImage()) {
        // The save and restore pair confines the clip to the avatar. Without it the name, drawn to
        // the right of the circle, would be clipped away.
        p.save();
        p.setClipPath(round);
        const QImage image = avatar_->image();
        QRectF source(QPointF(0, 0), QSizeF(image.size()));
        // Takes the largest centred square of the picture so that it is not distorted: of a 200 ×
        // 100 image it uses the 100 × 100 part starting at (50, 0).
        const double side = std::min(source.width(), source.height());
        source = QRectF(source.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        p.drawImage(circle, image, source);
        p.restore();
    } else {
        // The default avatar.
        p.fillPath(round, QColor(0xE6, 0xF9, 0xEE));
        // Four pixels less on each side turn the 40-pixel circle into the 32 pixels at which the
        // icon is requested.
        p.drawPixmap(circle.toRect().adjusted(4, 4, -4, -4),
                     MaterialIcon::pixmap(QStringLiteral("person"), 32, QColor::fromRgba(AppTheme::kPrimary)));
    }
    QFont f = font();
    f.setPixelSize(15);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(QColor::fromRgba(kTextHomeScreen));
    // With the circle ending at x 64 and the box at 252, the name starts at 76 and is 172 wide,
    // which leaves 4 pixels before the edge of the box.
    const QRectF text(circle.right() + 12, box.top(), box.right() - circle.right() - 16, box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(shownText(), Qt::ElideRight, int(text.width())));
}

void LoginTipWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // A repaint alone would not do: the accessible name is stored text and has to be set again
        // when "Click to Login" is translated.
        refresh();
    }
    PointerLookWidget::changeEvent(event);
}

// ---- entry widget ---------------------------------------------------------------------------------------

HomeFunctionEntryWidget::HomeFunctionEntryWidget(const HomeFunctionEntryData* entry, std::function<void()> onTap,
                                                 QWidget* parent)
    : PointerLookWidget(parent), entry_(entry), onTap_(std::move(onTap)) {
    setFixedHeight(44);
    updateCursor();
    // Presents the entry as a tab to assistive tools. Name and state are functions evaluated on
    // request, so they follow the language, the selection and the focus without being stored
    // twice. The press action takes the same path as a tap.
    AccessibleDescriptor::of(this)
        .role(QAccessible::PageTab)
        .name([this] { return translate(entry_->title); })
        .state([this](QAccessible::State& s) {
            s.selectable = true;
            s.selected = selected_;
            s.focusable = true;
            s.focused = hasFocus();
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { onTapCompleted(); });
}

void HomeFunctionEntryWidget::setSelected(bool selected) {
    // build calls this for every entry, so the early return limits announcements and repaints to
    // the entry that lost the selection and the one that gained it.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    QAccessible::State changed;
    // Marks which state changed, not its new value, so it is true on deselection too; the value
    // comes from the state function set in the constructor.
    changed.selected = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
    update();
}

void HomeFunctionEntryWidget::onTapCompleted() {
    if (onTap_) {
        onTap_();
    }
}

QString HomeFunctionEntryWidget::defaultAccessibleName() const { return translate(entry_->title); }

void HomeFunctionEntryWidget::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        // The entry sits several widgets deep, inside its group and the scroll area, so the screen
        // is found by walking up the parents. The return consumes the key even at the first or
        // last entry, so it does not travel on to the scroll area.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* home = qobject_cast<HomeScreen*>(w)) {
                home->moveEntryFocus(this, event->key() == Qt::Key_Up ? -1 : 1);
                return;
            }
        }
    }
    PointerLookWidget::keyPressEvent(event);
}

void HomeFunctionEntryWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(16, 2, -16, -2);
    const bool hot = look() != ButtonLook::normal || hasFocus();
    if (selected_ || hot) {
        p.setPen(Qt::NoPen);
        // Selection takes precedence over hover and focus, so a selected entry keeps its own
        // ground under the pointer.
        p.setBrush(QColor::fromRgba(selected_ ? kSelectedGroundHomeScreen : kHoverGroundHomeScreen));
        p.drawRoundedRect(box, 6, 6);
    }
    const QColor color = QColor::fromRgba(selected_ ? AppTheme::kPrimary : kIcon);
    p.drawPixmap(int(box.left()) + 12, int(box.center().y()) - 10,
                 MaterialIcon::pixmap(selected_ ? entry_->activeIcon : entry_->icon, 20, color));
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(selected_ ? QFont::Bold : QFont::Normal);
    p.setFont(f);
    p.setPen(selected_ ? color : QColor::fromRgba(kTextHomeScreen));
    const QRectF text = box.adjusted(44, 0, -8, 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(translate(entry_->title), Qt::ElideRight, int(text.width())));
}

void HomeFunctionEntryWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        update();
    }
    PointerLookWidget::changeEvent(event);
}

// ---- screen -----------------------------------------------------------------------------------------------

HomeScreen::HomeScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HomeScreen"));
    // The order matters: groups() and the page stack refer to entries by position. The entry
    // widgets keep pointers to these elements, so the list must not be changed once they are made.
    allEntries_ = {HomeFunctionEntryData::localLabel(),  HomeFunctionEntryData::cloudLabel(),
                   HomeFunctionEntryData::sharedLabel(), HomeFunctionEntryData::pdf(),
                   HomeFunctionEntryData::picture(),     HomeFunctionEntryData::feedback(),
                   HomeFunctionEntryData::contactUs()};

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    sideBar_ = new QWidget(this);
    sideBar_->setObjectName(QStringLiteral("homeSideBar"));
    sideBar_->setFixedWidth(kSideBarWidth);
    auto* side = new QVBoxLayout(sideBar_);
    side->setContentsMargins(0, 8, 0, 8);
    side->setSpacing(0);
    // Searched from the parent. If there is none, the login tip gets a null bloc and stays in its
    // logged-out form.
    AppBlocs* blocs = AppBlocs::of(parent);
    loginTip_ = new LoginTipWidget(blocs ? &blocs->userBloc() : nullptr, sideBar_);
    side->addWidget(loginTip_);
    side->addWidget(line(Qt::Horizontal, sideBar_));

    AppButton::PrimaryOptions newOptions;
    newOptions.icon = MaterialIcon::pixmap(QStringLiteral("add"), 20, Qt::white);
    // The callback captures this and reads newButton_ when pressed, because the member is assigned
    // only after primary returns. If invoke returns false, the creation dialog is opened directly.
    newButton_ = AppButton::primary(
        [this] {
            // The same action as Ctrl+N: the main tab screen's handler answers it.
            if (!Actions::invoke(newButton_, NewFileIntent{})) {
                AppNavigator::showCreateCanvasDialog(this);
            }
        },
        translate(QStringLiteral("New")), newOptions, sideBar_);
    newButton_->setObjectName(QStringLiteral("homeNewButton"));
    auto* newRow = new QHBoxLayout();
    newRow->setContentsMargins(16, 12, 16, 12);
    newRow->addWidget(newButton_);
    side->addLayout(newRow);

    auto* scroller = new QScrollArea(sideBar_);
    scroller->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* groupsBox = new QWidget(scroller);
    auto* groups = new QVBoxLayout(groupsBox);
    groups->setContentsMargins(0, 4, 0, 4);
    groups->setSpacing(4);
    // The this-> is needed because the local layout named groups hides the method. The flattened
    // groups must list every index once in ascending order, since build treats entryWidgets_[i] as
    // the widget of entry i.
    const QList<QList<int>> grouping = this->groups();
    for (qsizetype g = 0; g < grouping.size(); ++g) {
        if (g > 0) {
            groups->addWidget(line(Qt::Horizontal, groupsBox));
        }
        auto* group = new QWidget(groupsBox);
        group->setObjectName(QStringLiteral("HomeFunctionEntrySideBar"));
        auto* groupColumn = new QVBoxLayout(group);
        groupColumn->setContentsMargins(0, 4, 0, 4);
        groupColumn->setSpacing(2);
        for (int index : grouping[g]) {
            auto* entry = new HomeFunctionEntryWidget(
                &allEntries_[index], [this, index] { onEntrySelected(index); }, group);
            groupColumn->addWidget(entry);
            entryWidgets_.append(entry);
        }
        groups->addWidget(group);
    }
    // Takes up spare height so that the groups stay together at the top.
    groups->addStretch(1);
    scroller->setWidget(groupsBox);
    side->addWidget(scroller, 1);
    side->addWidget(line(Qt::Horizontal, sideBar_));
    shortcuts_ = new ShortcutsEntry(sideBar_);
    side->addWidget(shortcuts_);
    row->addWidget(sideBar_);
    row->addWidget(line(Qt::Vertical, this));

    stack_ = new QStackedWidget(this);
    row->addWidget(stack_, 1);

    // The pages that live as long as the home screen are made once: now, or on their first visit (the
    // picture and PDF workspaces, the largest pages, of which nothing shows before).
    for (qsizetype i = 0; i < allEntries_.size(); ++i) {
        const HomeFunctionEntryData& entry = allEntries_[i];
        // Null marks a page that is not cached. Only the shared labels and the feedback page are
        // made here, at indexes 2 and 5; the other five start as null. The scopes all start as
        // null too, which makes the first build fill the whole stack.
        cachedPages_.append(entry.rebuildOnVisit || entry.madeOnFirstVisit ? nullptr : entry.page());
        scopes_.append(nullptr);
    }
    // Has to come last, as build uses the stack, the entry widgets and both lists filled above.
    build();
}

QWidget* HomeScreen::pageAt(int index) const {
    HomeIndexScope* scope = scopes_.value(index);
    return scope ? scope->page() : nullptr;
}

QWidget* HomeScreen::buildPage(int index) {
    const HomeFunctionEntryData& entry = allEntries_[index];
    if (entry.rebuildOnVisit) {
        // Made anew on every build, so a hidden one would be replaced before it is ever seen: only the
        // selected one is made (and loads); the others hold their place with a stand-in.
        return index == selected_ ? entry.page() : new QWidget();
    }
    if (!cachedPages_[index] && index == selected_) {
        cachedPages_[index] = entry.page();  // its first visit
    }
    return cachedPages_[index] ? cachedPages_[index] : new QWidget();  // a stand-in until the first visit
}

// Going from entry 0 to entry 3 for the first time, for example, puts new scopes at 0, 1 and 6,
// which are rebuilt each time, and at 3, whose real page is now made. The scopes at 2, 4 and 5
// stay as they are. On later visits the one at 3 is kept as well.
void HomeScreen::build() {
    ++builds_;
    for (int i = 0; i < allEntries_.size(); ++i) {
        const bool active = i == selected_;
        HomeIndexScope* scope = scopes_[i];
        // Must be worked out before buildPage runs, because that call fills the cache entry tested
        // here.
        const bool firstVisit = active && !cachedPages_[i] && allEntries_[i].madeOnFirstVisit;
        if (!scope || allEntries_[i].rebuildOnVisit || firstVisit) {
            // A fresh page under a fresh scope: the page's state starts anew.
            auto* fresh = new HomeIndexScope(buildPage(i), active);
            // Inserting at i pushes the old scope to i + 1, and removing that one moves the rest
            // back, so stack positions match entry indexes again after each round. In the first
            // build the stack holds exactly i widgets here, so this appends.
            stack_->insertWidget(i, fresh);
            if (scope) {
                stack_->removeWidget(scope);
                scope->hide();
                // Taking a widget out of the stack does not delete it. The deletion is deferred so
                // that an event handler still running inside the old page can finish.
                scope->deleteLater();
            }
            scopes_[i] = fresh;
        }
    }
    // Done after all replacements, since removing the current scope makes the stack pick another
    // one by itself.
    stack_->setCurrentWidget(scopes_[selected_]);
    for (int i = 0; i < allEntries_.size(); ++i) {
        scopes_[i]->setActive(i == selected_);
        entryWidgets_[i]->setSelected(i == selected_);
    }
}

void HomeScreen::onEntrySelected(int index) {
    // A tap on the entry already selected does nothing, so it neither reloads a page that is made
    // anew nor loses its state.
    if (index < 0 || index >= allEntries_.size() || index == selected_) {
        return;
    }
    // Set before build, which reads selected_ to decide which real page to make and raise.
    selected_ = index;
    build();
}

void HomeScreen::onEntrySelected(const HomeFunctionEntryData* entry) {
    for (int i = 0; i < allEntries_.size(); ++i) {
        // Compares addresses, not contents: a copy of an entry matches nothing, only a pointer
        // into allEntries_ does.
        if (&allEntries_[i] == entry) {
            onEntrySelected(i);
            return;
        }
    }
}

void HomeScreen::moveEntryFocus(HomeFunctionEntryWidget* from, int step) {
    const qsizetype at = entryWidgets_.indexOf(from);
    const qsizetype to = at + step;
    // An unknown widget gives position -1, and a step of 1 would turn that into the valid index 0,
    // so the starting position is checked as well. There is no wrapping: from 6, one step down
    // gives 7 and is ignored. Only the focus moves; the selected page stays.
    if (at >= 0 && to >= 0 && to < entryWidgets_.size()) {
        entryWidgets_[to]->setFocus(Qt::TabFocusReason);
    }
}

void HomeScreen::changeEvent(QEvent* event) {
    // The button is checked because an event may arrive before the constructor has made it. It
    // holds translated text instead of a key, so the text is replaced in a copy of its
    // configuration, which keeps the other settings.
    if (event->type() == QEvent::LanguageChange && newButton_) {
        // "New" follows the language.
        AppButton::Config config = newButton_->config();
        config.text = translate(QStringLiteral("New"));
        newButton_->setConfig(config);
    }
    QWidget::changeEvent(event);
}

}  // namespace qp
