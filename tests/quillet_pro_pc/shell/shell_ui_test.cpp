#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <memory>

#include "../widgets/widget_test_support.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/pattern_data_dao.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_bar.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "shell_fixture.h"
#include "support/http_test_server.h"

namespace qp::test {
namespace {

std::shared_ptr<AppTabLabelData> shellLabelTab(const QString& localId, const QString& name) {
    PatternData data;
    data.localId = localId;
    data.name = name;
    return std::make_shared<AppTabLabelData>(EnterEditType::localMinePattern, data, nullptr);
}

class ShellUiTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        startApp();
        window_ = WindowManager::instance().window();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible(); }));
        settle();
    }

    MainTabBloc& tabs() { return app_->blocs()->mainTabBloc(); }
    MainTabScreen* screen() { return app_->mainScreen()->tabScreen(); }
    // Waits until the tab holder has handled every event added so far, then runs what that queued.
    void waitForTabs() {
        EXPECT_TRUE(spinUntil([this] { return tabs().isIdle(); }));
        settle();
    }
    // A window for what must NOT follow a step (a wrong close, a second call) to show.
    void window(int ms = 150) { spinFor(std::chrono::milliseconds(ms)); }
    QList<std::shared_ptr<AppTabLabelData>> openTabs(int n) {
        QList<std::shared_ptr<AppTabLabelData>> list;
        for (int i = 0; i < n; ++i) {
            list.append(shellLabelTab(QString::number(i + 1), QStringLiteral("Label %1").arg(i + 1)));
            tabs().add(MainTabCreateLabelTab{list.last()});
            // The new tab is selected once the tab state has taken it (later under load).
            EXPECT_TRUE(
                spinUntil([this, i] { return tabs().state().selectedIndex == i + 1; }, std::chrono::seconds(10)));
            waitForTabs();
        }
        return list;
    }
    DialogRoute* topDialog() { return RootNavigator::instance().top(); }
    // No dialog is open and the keyboard has left the closed ones (it is in a shown widget, or nowhere).
    bool dialogsClosed() {
        QWidget* focus = QApplication::focusWidget();
        return topDialog() == nullptr && (focus == nullptr || focus->isVisible());
    }
    QString dialogTitle(DialogRoute* route) {
        for (QLabel* label : route->findChildren<QLabel*>()) {
            if (auto* bar = qobject_cast<PDialogAppBar*>(label->parentWidget()); bar && bar->titleLabel() == label) {
                return label->text();
            }
        }
        return {};
    }
    QSize boxSize(DialogRoute* route) {
        auto* surface = qobject_cast<DialogSurface*>(route->surface());
        return surface ? surface->box()->size() : QSize();
    }
    void pressKeys(Qt::KeyboardModifiers modifiers, Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : app_->mainScreen()->listener();
        QTest::keyClick(target, key, modifiers);
        waitForTabs();
    }
    // The application's API on a loopback server on which GET /api/expiring answers that the session
    // expired (401); the API goes back to its usual address when the test ends.
    void serveExpiringApi() {
        api_ = std::make_unique<HttpTestServer>();
        ASSERT_TRUE(api_->listen());
        NetworkService::resetInstance(NetworkSettings{QUrl(api_->baseUrl().toString() + QStringLiteral("/api"))});
        api_->route("GET", "/api/expiring", HttpTestResponse::json(R"({"code":401,"msg":"expired"})"));
    }
    void TearDown() override {
        if (api_) {
            NetworkService::resetInstance();
            api_.reset();
        }
        ShellFixture::TearDown();
    }
    // Logs a user with this id in and waits until the session has taken it.
    bool logIn(qint64 userId) {
        UserModel user;
        user.userId = userId;
        user.uuid = QStringLiteral("user-uuid");
        UserBloc& users = app_->blocs()->userBloc();
        users.add(UserLoggedIn{LoginResponseModel{QStringLiteral("token"), user}, false});
        return spinUntil([&] { return users.state().kind == UserState::Kind::UserLoggedInSuccess; });
    }

    AppWindow* window_ = nullptr;
    std::unique_ptr<HttpTestServer> api_;
};

TEST_F(ShellUiTest, RootShowsHomeTabBarAndSettingsButton) {
    EXPECT_GE(window_->width(), window_->minimumWidth());
    EXPECT_EQ(tabs().state().tabs->size(), 1);
    EXPECT_EQ(screen()->pageCount(), 1);
    EXPECT_EQ(screen()->tabBar()->height(), 33);
    EXPECT_EQ(screen()->tabBar()->homeItem()->width(), 268);
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Quillet Pro"));
    EXPECT_TRUE(screen()->tabBar()->homeItem()->isSelected());
    // Holders exist once views asked for them; the printer holder nobody asked for yet.
    EXPECT_TRUE(app_->blocs()->hasMainTabBloc());
    EXPECT_FALSE(app_->blocs()->hasPrinterBloc());
}

TEST_F(ShellUiTest, TabsKeepTheirPagesAndTheBarFollows) {
    auto list = openTabs(2);
    ASSERT_EQ(screen()->pageCount(), 3);
    QWidget* firstPage = screen()->pageFor(list[0]->tabID());
    tabs().add(MainTabTabTapped{list[0]});
    waitForTabs();
    EXPECT_EQ(screen()->stack()->currentWidget(), firstPage);
    EXPECT_EQ(screen()->pageFor(list[0]->tabID()), firstPage);  // never rebuilt
    ASSERT_EQ(screen()->tabBar()->labelItems().size(), 2);
    LabelTabItem* selectedItem = screen()->tabBar()->labelItems()[0];
    LabelTabItem* other = screen()->tabBar()->labelItems()[1];
    EXPECT_TRUE(selectedItem->closeButton()->isVisible());
    EXPECT_FALSE(other->closeButton()->isVisible());
    enter(other);
    EXPECT_TRUE(other->closeButton()->isVisible());
    leave(other);
    EXPECT_FALSE(other->closeButton()->isVisible());

    // A long name is cut at 150 px; the tooltip keeps it whole.
    const QString longName(80, QLatin1Char('W'));
    tabs().add(MainTabCreateLabelTab{shellLabelTab(QStringLiteral("long"), longName)});
    waitForTabs();
    LabelTabItem* longItem = screen()->tabBar()->labelItems().last();
    EXPECT_LE(longItem->titleLabel()->width(), LabelTabItem::kMaxTitleWidth);
    EXPECT_TRUE(longItem->titleLabel()->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(longItem->toolTip(), longName);

    // Closing drops the page.
    tabs().add(MainTabCloseTab{list[1]});
    waitForTabs();
    EXPECT_EQ(screen()->pageFor(list[1]->tabID()), nullptr);
}

TEST_F(ShellUiTest, ShortcutsOpenNewLabelAndCloseTheSelectedTab) {
    // With Home selected, Ctrl+W does nothing and Ctrl+N opens "New Label".
    pressKeys(Qt::ControlModifier, Qt::Key_W);
    EXPECT_EQ(RootNavigator::instance().routes().size(), 0);
    pressKeys(Qt::ControlModifier, Qt::Key_N);
    DialogRoute* route = topDialog();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(dialogTitle(route), QStringLiteral("New Label"));
    EXPECT_EQ(boxSize(route), QSize(920, 600));
    EXPECT_FALSE(route->barrierDismissible());
    route->pop();  // closed without a size: no tab
    ASSERT_TRUE(spinUntil([this] { return dialogsClosed(); }));
    waitForTabs();
    EXPECT_EQ(tabs().state().tabs->size(), 1);

    // The "+" button asks for the same dialog.
    click(screen()->tabBar()->newTabButton());
    ASSERT_TRUE(spinUntil([this] { return topDialog() != nullptr; }));
    EXPECT_EQ(dialogTitle(topDialog()), QStringLiteral("New Label"));
    topDialog()->pop();
    ASSERT_TRUE(spinUntil([this] { return dialogsClosed(); }));
    settle();  // the opener takes the closed dialog's result

    // A confirmed size opens a tab of its own.
    AppNavigator::setDialogContent(AppDialog::createCanvas, [](const DialogContext& dialog, const PageContext&) {
        auto* page = new QWidget();
        QTimer::singleShot(0, page, [dialog] {
            CanvasInfoData size;
            size.name = QStringLiteral("40 × 30");
            size.width = 40;
            size.height = 30;
            dialog.pop(size);
        });
        return page;
    });
    int uploads = 0;
    AppNavigator::uploadUserCanvas() = [&uploads](const CanvasInfoData&) { ++uploads; };
    pressKeys(Qt::ControlModifier, Qt::Key_N);
    ASSERT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 2; }));
    waitForTabs();
    AppNavigator::setDialogContent(AppDialog::createCanvas, nullptr);
    AppNavigator::uploadUserCanvas() = nullptr;
    ASSERT_EQ(tabs().state().tabs->size(), 2);
    EXPECT_EQ(tabs().state().selectedIndex, 1);
    EXPECT_EQ(uploads, 1);

    // Ctrl+W closes the selected label tab at once; Ctrl+Shift+W is no binding.
    pressKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_W);
    EXPECT_EQ(tabs().state().tabs->size(), 2);
    pressKeys(Qt::ControlModifier, Qt::Key_W);
    EXPECT_EQ(tabs().state().tabs->size(), 1);
}

TEST_F(ShellUiTest, EveryDialogOpensWithItsTitleAndSize) {
    struct Case {
        AppDialog dialog;
        QString title;
        QSize size;
    };
    const Case cases[] = {
        {AppDialog::editCanvasInfo, QStringLiteral("Edit"), {816, 540}},
        {AppDialog::printPreview,
         QStringLiteral("Printing Preview"),
         {816, 540}},  // the English text of "Print Preview"
        {AppDialog::printerActions, QStringLiteral("Printer"), {720, 520}},
        {AppDialog::printerSetting, QStringLiteral("Settings"), {720, 520}},
        {AppDialog::macSystemPrinterSetting, QStringLiteral("Settings"), {720, 560}},
        {AppDialog::commonUseSize, QString(), {816, 540}},
        {AppDialog::imageEditor, QStringLiteral("Image Editor"), {816, 540}},
        {AppDialog::shortcutsInfo, QStringLiteral("Shortcuts"), {816, 540}},
        {AppDialog::aboutUs, QStringLiteral("About Us"), {816, 540}},
        {AppDialog::appSettings, QStringLiteral("Settings"), {816, 540}},
        // The in-app web page's own title bar.
        {AppDialog::privacyPolicy, QStringLiteral("Privacy Policy"), {720, 520}},
        {AppDialog::userAgreement, QStringLiteral("User Agreement"), {720, 520}},
        {AppDialog::pdfTutorial, QStringLiteral("Platform selection"), {720, 520}},
    };
    for (const Case& c : cases) {
        auto result = AppNavigator::openDialog(app_, c.dialog);
        settle();
        DialogRoute* route = topDialog();
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(dialogTitle(route), c.title) << int(c.dialog);
        EXPECT_EQ(boxSize(route), c.size) << int(c.dialog);
        EXPECT_TRUE(route->barrierDismissible());
        route->pop();
        settle();
    }
    // Page addresses follow the language.
    EXPECT_TRUE(AppNavigator::privacyPolicyUrl().endsWith(QStringLiteral("PrivacyPolicy_en-US.html")));
    awaitSafe(app_->blocs()->languageBloc().handle({SupportedLanguage::german}));
    EXPECT_TRUE(AppNavigator::userAgreementUrl().endsWith(QStringLiteral("License_de-DE.html")));
}

TEST_F(ShellUiTest, WindowClosingOffersEveryTabThenAsks) {
    auto list = openTabs(3);
    QList<QString> offered;
    QList<QString> resets;
    int refreshes = 0;
    LabelTabEditorLink::resetState() = [&](LabelTab& tab) { resets.append(tab.id()); };
    LabelTabEditorLink::canSave() = [&](LabelTab& tab) { return tab.id() != list[2]->tabID(); };
    LabelTabEditorLink::onListsRefresh() = [&refreshes] { ++refreshes; };
    // The second tab refuses to close (say, the user closed its save question); the others close.
    LabelTabEditorLink::save() = [&offered, &resets, refuse = list[1], last = list[2]](
                                     bool canSave, SaveDataItem request,
                                     std::shared_ptr<AppTabLabelData> tab) -> QCoro::Task<void> {
        offered.append(tab->patternData.name);
        EXPECT_EQ(resets.last(), tab->tabID());  // reset before its save flow
        EXPECT_EQ(request.actionType, SaveActionType::backSave);
        EXPECT_EQ(canSave, tab != last);
        EXPECT_FALSE(request.context.isNull());
        if (tab != refuse && request.context) {
            Actions::invoke(request.context, CloseFileIntent{tab});
        }
        co_return;
    };
    KWSmartDialogUtils::showLoading();
    settle();
    EXPECT_TRUE(SmartDialog::isLoadingShown());

    window_->close();  // what the window manager's close button does
    ASSERT_TRUE(spinUntil([this] { return topDialog() != nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return offered.size() == 3 && !SmartDialog::isLoadingShown(); }));
    waitForTabs();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(offered,
              (QList<QString>{QStringLiteral("Label 1"), QStringLiteral("Label 2"), QStringLiteral("Label 3")}));
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    EXPECT_TRUE(window_->isAlwaysOnTop());
    DialogRoute* question = topDialog();
    EXPECT_EQ(dialogTitle(question), QStringLiteral("Tip"));
    EXPECT_EQ(boxSize(question), QSize(408, 200));
    bool messageShown = false;
    for (auto* text : question->findChildren<MessageText*>()) {
        messageShown = messageShown || text->text() == QStringLiteral("Whether to exit Quillet Pro?");
    }
    EXPECT_TRUE(messageShown);

    // Cancel: the window stays, the closed tabs stay closed.
    question->pop(false);
    ASSERT_TRUE(spinUntil([this] { return topDialog() == nullptr && !window_->isAlwaysOnTop(); }));
    waitForTabs();
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isAlwaysOnTop());
    ASSERT_EQ(tabs().state().tabs->size(), 2);
    EXPECT_EQ(tabs().state().tabs->at(1), list[1]);
    EXPECT_EQ(refreshes, 0);  // the window's close does not reload the template lists

    // Alt+F4 goes the same way; dismissing the question also keeps the window.
    window_->close();
    ASSERT_TRUE(spinUntil([this] { return topDialog() != nullptr; }));
    topDialog()->pop();
    ASSERT_TRUE(spinUntil([this] { return topDialog() == nullptr; }));
    window();
    EXPECT_TRUE(window_->isVisible());

    // Exit closes the window.
    window_->close();
    ASSERT_TRUE(spinUntil([this] { return topDialog() != nullptr; }));
    topDialog()->pop(true);
    ASSERT_TRUE(spinUntil([this] { return !window_->isVisible(); }));
}

TEST_F(ShellUiTest, TheTabCloseButtonGoesThroughTheSaveFlowAndReloadsTheLists) {
    auto list = openTabs(2);
    int refreshes = 0;
    LabelTabEditorLink::onListsRefresh() = [&refreshes] { ++refreshes; };
    // Without an editor there is nothing to save: the selected tab closes at once.
    ASSERT_EQ(tabs().state().selectedIndex, 2);
    click(screen()->tabBar()->labelItems()[1]->closeButton());
    ASSERT_TRUE(spinUntil([&] { return refreshes == 1; }));
    waitForTabs();
    ASSERT_EQ(tabs().state().tabs->size(), 2);
    EXPECT_EQ(tabs().state().tabs->at(1), list[0]);
    EXPECT_EQ(refreshes, 1);

    // A save flow that keeps the tab (a read-only template only shows its warning).
    int flows = 0;
    LabelTabEditorLink::save() = [&flows](bool, SaveDataItem, std::shared_ptr<AppTabLabelData>) -> QCoro::Task<void> {
        ++flows;
        co_return;
    };
    click(screen()->tabBar()->labelItems()[0]->closeButton());
    ASSERT_TRUE(spinUntil([&] { return flows == 1 && refreshes == 2; }));
    waitForTabs();
    EXPECT_EQ(flows, 1);
    EXPECT_EQ(tabs().state().tabs->size(), 2);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(ShellUiTest, UserChangesCloseTabsExceptWhenTheAnonymousUserLogsIn) {
    UserBloc& users = app_->blocs()->userBloc();
    openTabs(2);
    UserModel user;
    user.userId = 77;
    user.uuid = QStringLiteral("user-uuid");
    users.add(UserLoggedIn{LoginResponseModel{QStringLiteral("token"), user}, false});
    ASSERT_TRUE(spinUntil([] { return GlobalParams::uuid() == QStringLiteral("user-uuid"); }));
    window(300);  // for a wrong closing of the tabs to show
    EXPECT_EQ(tabs().state().tabs->size(), 3);
    EXPECT_EQ(GlobalParams::uuid(), QStringLiteral("user-uuid"));
    EXPECT_EQ(GlobalParams::userId(), QStringLiteral("77"));

    UserModel other = user;
    other.userId = 78;
    users.add(UserLoggedIn{LoginResponseModel{QStringLiteral("token"), other}, false});
    EXPECT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 1; }, std::chrono::seconds(10)));

    openTabs(1);
    users.add(UserLogout{});
    EXPECT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(GlobalParams::userId(), QStringLiteral("default_user"));
}

TEST_F(ShellUiTest, ATokenExpirySavesUnsavedTabsIntoTheExpiringUsersDatabase) {
    serveExpiringApi();
    UserBloc& users = app_->blocs()->userBloc();
    const auto storedNames = [] {
        QStringList names;
        for (const PatternData& row :
             awaitSafe(DatabaseService::instance().patternDataDao().queryPatternLocalLists())) {
            names.append(row.name);
        }
        return names;
    };
    ASSERT_TRUE(logIn(77));

    // The first tab has unsaved changes, the second none. The save flow answers its question with
    // "Save" and writes the template where the flow finds the current user's database.
    auto list = openTabs(2);
    LabelTabEditorLink::canSave() = [&list](LabelTab& tab) { return tab.id() == list[0]->tabID(); };
    struct Offer {
        QString name;
        bool asked;
        QString database;
        UserState::Kind session;
        bool operator==(const Offer&) const = default;
    };
    QList<Offer> offers;
    LabelTabEditorLink::save() = [&offers, &users](bool canSave, SaveDataItem request,
                                                   std::shared_ptr<AppTabLabelData> tab) -> QCoro::Task<void> {
        offers.append({tab->patternData.name, canSave,
                       UserDatabaseService::instance().currentUserId().value_or(QStringLiteral("none")),
                       users.state().kind});
        if (canSave) {
            EXPECT_TRUE(co_await DatabaseService::instance().patternDataDao().insertOrUpdatePattern(tab->patternData));
        }
        if (request.context) {
            Actions::invoke(request.context, CloseFileIntent{tab});
        }
    };

    const auto answer = await(NetworkService::instance().get(QStringLiteral("/expiring")));
    EXPECT_EQ(answer.code, 401);
    ASSERT_TRUE(spinUntil([&] { return users.state().kind == UserState::Kind::UserNormal; }, std::chrono::seconds(10)));
    ASSERT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 1; }, std::chrono::seconds(10)));
    const auto expired = UserState::Kind::UserStateTokenExpired;
    EXPECT_EQ(offers, (QList<Offer>{{QStringLiteral("Label 1"), true, QStringLiteral("77"), expired},
                                    {QStringLiteral("Label 2"), false, QStringLiteral("77"), expired}}));
    EXPECT_EQ(UserDatabaseService::instance().currentUserId(), QStringLiteral("default_user"));
    EXPECT_FALSE(storedNames().contains(QStringLiteral("Label 1")));

    // The same user logs in again and finds the saved template.
    ASSERT_TRUE(logIn(77));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Label 1")});

    // An explicit log-out closes the tabs without offering them.
    openTabs(1);
    offers.clear();
    users.add(UserLogout{});
    ASSERT_TRUE(spinUntil([&] { return users.state().kind == UserState::Kind::UserNormal; }));
    EXPECT_TRUE(spinUntil([this] { return tabs().state().tabs->size() == 1; }, std::chrono::seconds(10)));
    window();
    EXPECT_EQ(offers, QList<Offer>{});
}

TEST_F(ShellUiTest, CancelOnTheSaveQuestionAtATokenExpiryKeepsTheTabAndItsWork) {
    serveExpiringApi();
    UserBloc& users = app_->blocs()->userBloc();
    ASSERT_TRUE(logIn(78));

    // A new label with a text on it, never saved: its editor asks the first-save question.
    PatternCanvasInfoModel canvas;
    canvas.size = QSizeF(40, 30);
    VEKTextItem payload;
    payload.content = QStringLiteral("Kept");
    DrawAttributeItem text = ItemInit::drawAttributeItemDef(EditType::text, {20, 8}, {5, 5}, {.textItem = payload});
    text.id = QStringLiteral("kept-text");
    text.selected = false;
    PatternData row;
    row.name = QStringLiteral("Unsaved");
    auto tab = std::make_shared<AppTabLabelData>(
        EnterEditType::create, row,
        std::make_shared<const PatternModel>(PatternModel::draw(canvas, {text}, {.createTime = QStringLiteral("1")})));
    tabs().add(MainTabCreateLabelTab{tab});
    EditMainScreen* editor = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            editor = qobject_cast<EditMainScreen*>(screen()->pageFor(tab->tabID()));
            return editor && editor->isStarted();
        },
        std::chrono::seconds(20)));
    const auto itemIds = [&] {
        QStringList ids;
        for (const DrawAttributeItem& item : editor->tab().drawManager()->showDrawList()) {
            ids << item.id;
        }
        return ids;
    };
    ASSERT_EQ(itemIds(), QStringList{QStringLiteral("kept-text")});

    // The session expires; the save question comes up and the user answers Cancel.
    (void)await(NetworkService::instance().get(QStringLiteral("/expiring")));
    const QString question = translate(QStringLiteral("Do you want to save the current template?"));
    const auto asks = [&question](DialogRoute* route) {
        const QList<MessageText*> texts = route->findChildren<MessageText*>();
        return std::any_of(texts.cbegin(), texts.cend(), [&](MessageText* text) { return text->text() == question; });
    };
    AppButton* cancel = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            DialogRoute* top = topDialog();
            cancel = top && top->isOpen() && asks(top) ? top->findChild<AppButton*>(QStringLiteral("cancelButton"))
                                                       : nullptr;
            return cancel != nullptr;
        },
        std::chrono::seconds(10)));
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    ASSERT_TRUE(spinUntil([&] { return users.state().kind == UserState::Kind::UserNormal; }, std::chrono::seconds(10)));
    waitForTabs();
    window();
    // The session ended, the tab and its text did not.
    EXPECT_TRUE(users.state().isDefaultUser());
    EXPECT_TRUE(tabs().state().tabs->contains(tab));
    EXPECT_EQ(screen()->pageFor(tab->tabID()), editor);
    EXPECT_EQ(itemIds(), QStringList{QStringLiteral("kept-text")});

    // A second expiry after the session ended asks nothing again.
    (void)await(NetworkService::instance().get(QStringLiteral("/expiring")));
    window(300);
    for (DialogRoute* route : RootNavigator::instance().routes()) {
        EXPECT_FALSE(asks(route));
    }
    waitForTabs();
    EXPECT_TRUE(tabs().state().tabs->contains(tab));
}

TEST_F(ShellUiTest, LiveLanguageSwitchToArabicTurnsTheLayoutRightToLeft) {
    MainTabBar* bar = screen()->tabBar();
    auto list = openTabs(1);
    const QString homeTitle = bar->homeItem()->titleLabel()->text();
    const QImage before = grabWindow(*window_);

    awaitSafe(app_->blocs()->languageBloc().handle({SupportedLanguage::arabic}));
    settle();
    EXPECT_EQ(StorageService::instance().getString(StorageConstants::kCurrentLanguageCode), QStringLiteral("ar"));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(bar->layoutDirection(), Qt::RightToLeft);
    // Mirrored: the settings button now sits left of the Home item.
    EXPECT_LT(bar->settingButton()->geometry().x(), bar->homeItem()->geometry().x());
    // The same views, re-texted: the tab and its page survive.
    EXPECT_EQ(screen()->pageFor(list[0]->tabID()) != nullptr, true);
    EXPECT_EQ(bar->homeItem()->titleLabel()->text(), translate(QStringLiteral("Quillet Pro")));
    EXPECT_EQ(window_->windowTitle(), translate(QStringLiteral("Quillet Pro")));
    const QImage after = grabWindow(*window_);
    EXPECT_NE(before, after);
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(after.save(QStringLiteral(QP_ARTIFACT_DIR "/main_window_arabic.png")));
    EXPECT_TRUE(before.save(QStringLiteral(QP_ARTIFACT_DIR "/main_window_english.png")));
    // Not blank.
    QSet<QRgb> colours;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < after.width(); x += 5) {
            colours.insert(after.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 3);

    // Back to a left-to-right language.
    awaitSafe(app_->blocs()->languageBloc().handle({SupportedLanguage::english}));
    settle();
    EXPECT_EQ(bar->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(bar->homeItem()->titleLabel()->text(), homeTitle);
}

// The root applies its language to the whole process and puts back what it found when it goes: a
// widget built after it is not right-to-left and Qt's own controls speak English again.
TEST_F(ShellUiTest, TheRootLeavesNoLanguageBehindWhenItGoes) {
    awaitSafe(app_->blocs()->languageBloc().handle({SupportedLanguage::arabic}));
    settle();
    ASSERT_EQ(QLocale().language(), QLocale::Arabic);
    ASSERT_NE(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
    delete app_;
    app_ = nullptr;
    EXPECT_NE(QLocale().language(), QLocale::Arabic);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    QWidget later;
    EXPECT_FALSE(LocalizationHelper::isRTL(&later));
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

// In languages whose words run long, or right to left, the tab bar, the settings menu with its
// language list and the standard dialogs draw their texts inside their widgets.
TEST_F(ShellUiTest, TextsFitTheirWidgetsInLongerLanguages) {
    openTabs(1);
    MainTabBarSettingButton* setting = screen()->tabBar()->settingButton();
    AppContextMenu* menu = setting->menu();
    for (SupportedLanguage language : {SupportedLanguage::german, SupportedLanguage::french, SupportedLanguage::russian,
                                       SupportedLanguage::greek, SupportedLanguage::arabic}) {
        const std::string name = SupportedLanguageExt::code(language).toStdString();
        awaitSafe(app_->blocs()->languageBloc().handle({language}));
        settle();
        EXPECT_EQ(overflowingLabels(screen()->tabBar()), QStringList()) << name << " tab bar";

        menu->open(true);
        settle();
        AppContextMenuPanel* panel = menu->panel();
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(overflowingLabels(panel), QStringList()) << name << " settings menu";
        panel->entryActivated(0);  // the language list
        settle();
        ASSERT_NE(panel->subMenu(0), nullptr) << name;
        EXPECT_EQ(panel->subMenu(0)->items().size(), 24);
        EXPECT_EQ(overflowingLabels(panel->subMenu(0)), QStringList()) << name << " language list";
        menu->close();
        settle();

        auto asked = PDialog::showDeleteConfirmDialog(window_);
        settle();
        DialogRoute* route = topDialog();
        ASSERT_NE(route, nullptr) << name;
        EXPECT_EQ(boxSize(route).width(), 430) << name;
        EXPECT_EQ(overflowingLabels(route), QStringList()) << name << " delete question";
        route->pop();
        settle();
    }
    awaitSafe(app_->blocs()->languageBloc().handle({SupportedLanguage::english}));
    settle();
}

TEST_F(ShellUiTest, SettingsMenuChecksTheCurrentLanguageAndUnit) {
    MainTabBarSettingButton* setting = screen()->tabBar()->settingButton();
    AppContextMenu* menu = setting->menu();
    auto checkedTitles = [menu](int entry) {
        QStringList checked;
        for (const auto& child : menu->items()[entry].children) {
            if (!child.trailing.isNull()) {
                checked << child.title.value_or(QString());
            }
        }
        return checked;
    };
    ASSERT_EQ(menu->items().size(), 4);
    EXPECT_EQ(menu->items()[0].children.size(), 24);
    EXPECT_EQ(menu->items()[0].children[0].title, QStringLiteral("简体中文"));
    EXPECT_EQ(menu->items()[0].children[23].title, QStringLiteral("עברית"));
    EXPECT_EQ(checkedTitles(0), QStringList{QStringLiteral("English")});
    EXPECT_EQ(checkedTitles(1), QStringList{QStringLiteral("mm")});

    // Choosing inch through the menu entry.
    menu->items()[1].children[1].onTap();
    ASSERT_TRUE(spinUntil([&] {
        return app_->blocs()->unitBloc().state().unit == SupportedUnit::inch &&
               checkedTitles(1) == QStringList{QStringLiteral("inch")};
    }));
    EXPECT_EQ(app_->blocs()->unitBloc().state().unit, SupportedUnit::inch);
    EXPECT_EQ(checkedTitles(1), QStringList{QStringLiteral("inch")});
    EXPECT_EQ(GlobalParams::currentUnit(), SupportedUnit::inch);
    menu->items()[0].children[11].onTap();  // Français
    EXPECT_TRUE(spinUntil([&] { return checkedTitles(0) == QStringList{QStringLiteral("Français")}; }));
    EXPECT_EQ(checkedTitles(0), QStringList{QStringLiteral("Français")});
}

TEST_F(ShellUiTest, UpdateCheckRetriesUntilItSucceeds) {
    // A fresh screen whose check fails twice.
    MainTabScreen::updateRetryInterval = std::chrono::milliseconds(40);
    int calls = 0;
    VersionUpdateAction::check() = [&calls](QWidget*, bool manual) -> QCoro::Task<bool> {
        EXPECT_FALSE(manual);
        co_return ++calls >= 3;
    };
    AppBlocs blocs;
    MainTabScreen screen(&blocs);
    blocs.userBloc();  // restores the stored (anonymous) user: UserInitialized
    ASSERT_TRUE(spinUntil([&screen] { return screen.updateDone(); }, std::chrono::seconds(5)));
    EXPECT_EQ(calls, 3);
    window(200);  // for a wrong further check to show
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(screen.updateRetryPending());
}

}  // namespace
}  // namespace qp::test
