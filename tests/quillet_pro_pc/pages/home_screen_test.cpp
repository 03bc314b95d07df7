// The home screen (entries, pages kept, made anew or made on their first visit, login tip, "New" as Ctrl+N), the shared
// library's category tree (cache first, selection kept or clamped, the overscroll move, leaving the
// library) and the common label sizes page, on the real widgets against a real database and the
// loopback server.
#include "quillet_pro_pc/pages/home_screen/home_screen.h"

#include <QAccessible>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QWheelEvent>
#include <memory>

#include "../widgets/widget_test_support.h"
#include "library_fixture.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/network/http_transfer.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/common_use_size/common_use_size_page.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_list_view.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search_panel.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_screen.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_text_field.h"
#include "quillet_pro_pc/widgets/home_index_scope.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/text_field/text_editing_controller.h"
#include "support/event_loop.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

// Runs the home screen, the shared library and the size dialog as real widgets, with data from a
// test database and from routes on the loopback server. The fixture publishes one set of blocs
// globally, and its category route reads the answer from fields that a test may change between
// reloads. Routes, cache entries and database rows that the first load depends on are put in place
// before the widget is made. Results arrive through the event loop, so tests spin until a state
// shows; this helper lets the views catch up where there is no single state to wait for.
void settle() { settleViews(); }

// Owns the blocs that the pages reach through the global pointer. The category fields are read
// anew at each request, so assigning them affects the next answer and no widget directly.
class HomeFixture : public LibraryFixture {
  protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        ContactUsService::resetInstance();
        blocs_ = std::make_unique<AppBlocs>();
        AppBlocs::setGlobal(blocs_.get());
        server.route("GET", "/api/printer/template/getCategory", [this](const RecordedRequest&) {
            // Counting lets a test wait for a request whose answer changes nothing on screen.
            ++categoryRequests;
            HttpTestResponse answer = HttpTestResponse::json(QByteArray::fromStdString(categoryAnswer.dump()));
            answer.delay = categoryDelay;
            return answer;
        });
        // A path without a route gets a well-formed refusal, so a page reaches its failure
        // handling without waiting for a timeout. The size dialog tests rely on this to get the
        // built-in types.
        server.setFallback([](const RecordedRequest&) { return HttpTestResponse::json(R"({"code":500,"msg":"no"})"); });
    }
    // The base is torn down while the blocs still exist. The global pointer is cleared before they
    // are destroyed, so it does not point at freed memory.
    void TearDown() override {
        LibraryFixture::TearDown();
        AppBlocs::setGlobal(nullptr);
        blocs_.reset();
        ContactUsService::resetInstance();
    }
    template <typename W>
    W* place(W* widget, QSize size = {1200, 800}) {
        // Forwards to the base's version and adds a default size; the template keeps the widget's
        // own type for the caller.
        return LibraryFixture::place(widget, size);
    }
    // Each pair is a category id and its number of children. {1, 2} gives "cat 1" with children
    // 101 and 102, named "chip 1" and "chip 2". Ids stay distinct while a category has fewer than
    // 100 children.
    static Json tree(std::initializer_list<std::pair<int, int>> firstLevel) {
        Json list = Json::array();
        for (const auto& [id, children] : firstLevel) {
            Json kids = Json::array();
            for (int c = 1; c <= children; ++c) {
                kids.push_back(
                    {{"catId", id * 100 + c}, {"name", "chip " + std::to_string(c)}, {"children", Json::array()}});
            }
            list.push_back({{"catId", id}, {"name", "cat " + std::to_string(id)}, {"children", kids}});
        }
        return list;
    }

    std::unique_ptr<AppBlocs> blocs_;
    Json categoryAnswer{{"code", 200}, {"data", Json::array()}};
    std::chrono::milliseconds categoryDelay{0};
    int categoryRequests = 0;
};

// ---- home screen -------------------------------------------------------------------------------------

TEST_F(HomeFixture, SevenEntriesInThreeGroupsAndOnlyTheListsAndContactAreMadeAnew) {
    auto* home = place(new HomeScreen());
    EXPECT_EQ(home->sideBar()->width(), HomeScreen::kSideBarWidth);
    QStringList titles;
    for (const HomeFunctionEntryData& entry : home->allEntries()) {
        titles << entry.title;
    }
    // "Pdf Title" and "Picture Title" are translation keys, not shown text. The entry for the
    // first one is read out as "Print PDF" further down.
    EXPECT_EQ(titles, (QStringList{"Local Label", "Cloud Label", "Shared Label", "Pdf Title", "Picture Title",
                                   "Feedback", "Contact Us"}));
    // The groups hold indexes into the entry list, the same numbers that pageAt, scopeAt and
    // entryWidgets take.
    EXPECT_EQ(home->groups(), (QList<QList<int>>{{0, 1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(home->entryWidgets().size(), 7);
    EXPECT_EQ(home->findChildren<QWidget*>("HomeFunctionEntrySideBar").size(), 3);
    EXPECT_EQ(home->selectedIndex(), 0);
    EXPECT_TRUE(home->entryWidgets()[0]->isSelected());
    EXPECT_TRUE(qobject_cast<MineLocalPattern*>(home->pageAt(0)));
    EXPECT_TRUE(HomeIndexScope::ofActive(home->pageAt(0)));
    EXPECT_FALSE(HomeIndexScope::ofActive(home->pageAt(4)));
    // The side bar lies outside the page scopes, so asking it is an error and not a plain false.
    EXPECT_THROW(HomeIndexScope::ofActive(home->sideBar()), std::logic_error);

    // A QPointer turns null when its page is destroyed. A raw pointer could compare equal to a new
    // page that happened to get the same address.
    QList<QPointer<QWidget>> before;
    for (int i = 0; i < 7; ++i) {
        before.append(home->pageAt(i));
    }
    // Tapping the selected entry does nothing at all.
    const int builds = home->buildCount();
    click(home->entryWidgets()[0]);
    EXPECT_EQ(home->buildCount(), builds);
    EXPECT_EQ(home->pageAt(0), before[0]);

    click(home->entryWidgets()[2]);
    EXPECT_EQ(home->selectedIndex(), 2);
    EXPECT_EQ(home->buildCount(), builds + 1);
    for (int i = 0; i < 7; ++i) {
        // Being left or entered is not what decides: page 0 is left and made anew, while page 2 is
        // entered and kept. Pages 1 and 6 are made anew although neither was selected.
        const bool madeAnew = i == 0 || i == 1 || i == 6;
        EXPECT_EQ(home->pageAt(i) != before[i].data(), madeAnew) << i;
    }
    EXPECT_TRUE(HomeIndexScope::ofActive(home->pageAt(2)));
    EXPECT_FALSE(HomeIndexScope::ofActive(home->pageAt(0)));
    // The stack holds the scope around a page, not the page itself, so a page can be exchanged
    // without touching the stack.
    EXPECT_EQ(home->pageArea()->currentWidget(), home->scopeAt(2));

    // From the keyboard: Down moves among the entries, Space selects.
    home->entryWidgets()[2]->setFocus();
    QTest::keyClick(home->entryWidgets()[2], Qt::Key_Down);
    EXPECT_TRUE(home->entryWidgets()[3]->hasFocus());
    QTest::keyClick(home->entryWidgets()[3], Qt::Key_Space);
    EXPECT_EQ(home->selectedIndex(), 3);
    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(home->entryWidgets()[3]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->role(), QAccessible::PageTab);
    EXPECT_EQ(entry->text(QAccessible::Name), "Print PDF");  // the English text of "Pdf Title"
    EXPECT_TRUE(entry->state().selected);
}

TEST_F(HomeFixture, LoginTipFollowsTheUserAndNewOpensOneDialogLikeCtrlN) {
    MainTabBloc& tabs = blocs_->mainTabBloc();
    auto* home = new HomeScreen();
    // The listener wraps the home screen, so the listener is what gets placed, and the shortcut
    // keys below are sent to it.
    auto* listener = place(new MainTabShortcutsListener(&tabs, home));
    UserBloc& users = blocs_->userBloc();
    // The start state has to be resolved first; a login added earlier could mix with the user
    // bloc's own start-up.
    ASSERT_TRUE(spinUntil([&] { return users.state().kind != UserState::Kind::UserInitial; }));
    EXPECT_EQ(home->loginTip()->shownText(), "Click to Login");
    UserModel user;
    user.userId = 5;
    user.uuid = QStringLiteral("uuid-5");
    users.add(UserLoggedIn{LoginResponseModel{QStringLiteral("token"), user}, false});
    // Without a nickname the tip falls back to the uuid. The second login carries the same id and
    // token plus a nickname, which then takes precedence.
    ASSERT_TRUE(spinUntil([&] { return home->loginTip()->shownText() == "uuid-5"; }));
    user.nickName = QStringLiteral("Mia");
    users.add(UserLoggedIn{LoginResponseModel{QStringLiteral("token"), user}, false});
    ASSERT_TRUE(spinUntil([&] { return home->loginTip()->shownText() == "Mia"; }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(home->loginTip())->text(QAccessible::Name), "Mia");

    // "New" and Ctrl+N both ask for the one "New Label" dialog.
    click(home->newButton());
    settle();
    ASSERT_EQ(RootNavigator::instance().routes().size(), 1);
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), "New Label");
    // The dialog is still open, so neither this click nor the shortcut may add a second route.
    click(home->newButton());
    listener->setFocus();
    QTest::keyClick(listener, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(RootNavigator::instance().routes().size(), 1);
    // Confirming a size opens one label tab.
    auto* sizeDialog = RootNavigator::instance().top()->findChild<EditCanvasInfoWidget*>();
    ASSERT_NE(sizeDialog, nullptr);
    QTest::keyClicks(sizeDialog->nameField()->field()->lineEdit(), QStringLiteral("Home"));
    // Just the name and the width are typed. The height keeps what the dialog offers, and that is
    // enough to create the label.
    sizeDialog->typeWidth(40);
    click(sizeDialog->createButton());
    // The label is appended as the second tab, hence index 1 below.
    ASSERT_TRUE(spinUntil([&] { return tabs.state().tabs->size() == 2; }));
    const auto label = std::dynamic_pointer_cast<AppTabLabelData>(tabs.state().tabs->at(1));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->patternData.width, 40);
    // Creating the label must also close the dialog; otherwise the next request would be swallowed
    // by the one already open.
    EXPECT_TRUE(RootNavigator::instance().routes().isEmpty());
    // The next request opens a dialog again.
    QTest::keyClick(listener, Qt::Key_N, Qt::ControlModifier);
    settle();
    EXPECT_EQ(RootNavigator::instance().routes().size(), 1);
}

// ---- shared library ----------------------------------------------------------------------------------

TEST_F(HomeFixture, CategoryTreeShowsTheCacheFirstThenTheServersAndKeepsOrClampsTheSelection) {
    const QString uuid = GlobalParams::uuid();
    // The third category differs on purpose: one chip in the cache, three from the server. Its
    // chip count therefore tells which source is on screen.
    Json cached = tree({{1, 2}, {2, 1}, {3, 1}});
    awaitSafe(ApiResponseCacheUtil::storeCacheDataList(cached, SharedPatternScreen::tabFallbackCacheKey(uuid)));
    categoryAnswer = Json{{"code", 200}, {"data", tree({{1, 2}, {2, 1}, {3, 3}})}};
    // The delay leaves time to see the cached tree and to select a category before the answer
    // arrives. Without it the server's tree could be the first one seen.
    categoryDelay = std::chrono::milliseconds(400);
    auto* library = place(new SharedPatternScreen());
    // The fallback entry (any language) shows before the server answers.
    ASSERT_TRUE(spinUntil([&] { return library->shown() == SharedPatternScreen::Shown::categories; }));
    EXPECT_EQ(library->level1Page(2)->chips()->count(), 1);
    // Selecting while the answer is still on its way is what puts the keeping of the selection to
    // the test.
    library->selectLevel1(2);
    // The page is looked up afresh and checked for null at each try, since new data may replace
    // the pages.
    ASSERT_TRUE(spinUntil([&] { return library->level1Page(2) && library->level1Page(2)->chips()->count() == 3; }));
    EXPECT_EQ(library->selectedLevel1(), 2);  // same number of tabs: kept
    // Written under the language key, then the fallback key.
    std::optional<std::vector<nlohmann::ordered_json>> written;
    // The cache is polled because the new tree can be on screen before it is stored. The size
    // alone would also fit the old entry, but that was stored under the other key.
    ASSERT_TRUE(spinUntil([&] {
        written = awaitSafe(ApiResponseCacheUtil::getCacheDataList(SharedPatternScreen::tabApiResponseCacheKey(
            uuid, SupportedLanguageExt::languageTag(blocs_->languageBloc().state().currentLanguage))));
        return written && written->size() == 3u;
    }));
    EXPECT_EQ(PatternTabModel::fromJson(written->at(2)).children.size(), 3u);
    // The fallback entry already existed with one chip, so its presence proves nothing; the wait
    // is for the third category to have three.
    ASSERT_TRUE(spinUntil([&] {
        auto fallback =
            awaitSafe(ApiResponseCacheUtil::getCacheDataList(SharedPatternScreen::tabFallbackCacheKey(uuid)));
        return fallback && PatternTabModel::fromJson(fallback->at(2)).children.size() == 3u;
    }));

    // Fewer tabs: the selection moves to the last one.
    categoryDelay = std::chrono::milliseconds(0);
    categoryAnswer = Json{{"code", 200}, {"data", tree({{1, 2}, {2, 1}})}};
    library->reload();
    ASSERT_TRUE(spinUntil([&] { return library->categories().size() == 2; }));
    // Index 2 was selected and two categories remain, so the last valid index is 1. The tab bar is
    // checked as well, to see that it follows the stored selection.
    EXPECT_EQ(library->selectedLevel1(), 1);
    EXPECT_EQ(library->level1Tabs()->currentIndex(), 1);

    // A failed reload keeps what is shown, without a note.
    categoryAnswer = Json{{"code", 500}, {"msg", "down"}};
    library->reload();
    // The first load, the reload with fewer tabs and this one make three. The view's state cannot
    // be waited for, as it reads categories before and after the failure.
    ASSERT_TRUE(spinUntil([&] { return categoryRequests == 3; }));
    settle();
    EXPECT_EQ(library->shown(), SharedPatternScreen::Shown::categories);
}

TEST_F(HomeFixture, NothingCachedAndAFailureGiveTheErrorViewWithTryAgain) {
    // Set before the library is placed, because the first load starts without a further call.
    categoryAnswer = Json{{"code", 500}, {"msg", "down"}};
    auto* library = place(new SharedPatternScreen());
    ASSERT_TRUE(spinUntil([&] { return library->shown() == SharedPatternScreen::Shown::error; }));
    auto* error = qobject_cast<DefaultErrorTipWidget*>(library->errorView());
    ASSERT_NE(error, nullptr);
    // The text is the msg of the refusal, carried through the error object to the view.
    EXPECT_EQ(DefaultErrorTipWidget::errorMessage(error->error()), "down");
    categoryAnswer = Json{{"code", 200}, {"data", Json::array()}};
    // A good answer with no categories leads to the empty view, which is a different state from
    // the error.
    library->reload();
    ASSERT_TRUE(spinUntil([&] { return library->shown() == SharedPatternScreen::Shown::empty; }));
}

TEST_F(HomeFixture, ThePdfWorkspaceIsMadeOnItsFirstVisitAndKept) {
    // The counter is shared with the factory, which is stored outside this test, so the lambda
    // keeps its own hold on it.
    auto made = std::make_shared<int>(0);
    HomeScreen::pdfScreenFactory() = [made] {
        ++*made;
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("pdfWorkspace"));
        return page;
    };
    auto* home = place(new HomeScreen());
    EXPECT_EQ(*made, 0);
    ASSERT_NE(home->pageAt(3), nullptr);  // a stand-in under the entry's scope
    EXPECT_FALSE(HomeIndexScope::ofActive(home->pageAt(3)));

    click(home->entryWidgets()[3]);
    EXPECT_EQ(*made, 1);
    QPointer<QWidget> workspace = home->pageAt(3);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->objectName(), "pdfWorkspace");
    EXPECT_TRUE(HomeIndexScope::ofActive(workspace));
    EXPECT_EQ(home->pageArea()->currentWidget(), home->scopeAt(3));

    // Leaving and coming back keeps the workspace and its state.
    click(home->entryWidgets()[0]);
    click(home->entryWidgets()[3]);
    EXPECT_EQ(*made, 1);
    EXPECT_EQ(home->pageAt(3), workspace.data());
    // The factory is shared by all home screens, so a later test would otherwise build this one's
    // plain widget.
    HomeScreen::pdfScreenFactory() = nullptr;
}

TEST_F(HomeFixture, OverscrollPastTheLastChipMovesOnceAndLeavingTheLibraryEndsItsSearch) {
    categoryAnswer = Json{{"code", 200}, {"data", tree({{1, 2}, {2, 1}, {3, 1}})}};
    auto* home = place(new HomeScreen());
    home->onEntrySelected(2);
    auto* library = qobject_cast<SharedPatternScreen*>(home->pageAt(2));
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(spinUntil([&] { return library->shown() == SharedPatternScreen::Shown::categories; }));
    SharedPatternSecondScreen* first = library->level1Page(0);
    // Before the first chip of the first category: nothing.
    EXPECT_FALSE(first->handleOverscroll(-30));
    EXPECT_EQ(library->selectedLevel1(), 0);
    // Past the last chip: the next first-level category, once.
    first->switchToTab(1);
    // The notch of -120 is on the horizontal axis and means forwards. The category has two chips,
    // so index 1 is the last one and the notch runs past its end.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(first->findChild<QStackedWidget*>(), &wheel);
    EXPECT_EQ(library->selectedLevel1(), 1);
    // The move starts a pause in which further overscroll is refused, so one long swipe does not
    // run through several categories.
    EXPECT_FALSE(first->switchAllowed());
    library->selectLevel1(0);
    EXPECT_FALSE(first->handleOverscroll(30));  // within 500 ms
    EXPECT_EQ(library->selectedLevel1(), 0);
    // The first page still stands on its last chip, so once the pause is over the same gesture
    // moves on again.
    ASSERT_TRUE(spinUntil([&] { return first->switchAllowed(); }));
    EXPECT_TRUE(first->handleOverscroll(30));
    EXPECT_EQ(library->selectedLevel1(), 1);

    // A keyword applies to every category page; leaving the library clears it.
    PatternSearchState::setKeyword(PatternDataType::listCloudShare, 0, QStringLiteral("tea"));
    EXPECT_EQ(library->searchBar()->controller()->text(), "tea");
    home->onEntrySelected(0);
    // The keyword is polled, since it need not be gone by the time the selection call returns.
    ASSERT_TRUE(spinUntil([] { return PatternSearchState::keywordOf(PatternDataType::listCloudShare, 0).isEmpty(); }));
    home->onEntrySelected(2);
    // The same object comes back, so the empty search bar shows that the text was cleared and not
    // that a new page was made.
    EXPECT_EQ(home->pageAt(2), library);  // the library lives on
    EXPECT_EQ(library->searchBar()->controller()->text(), "");
}

// ---- common label sizes ---------------------------------------------------------------------------------

TEST(CommonUseSizeGridTest, ColumnsAndCardWidths) {
    EXPECT_EQ(CommonUseSizeGrid::columnsFor(1003), 5);
    // A width of 210 leaves 170, so the margins take 40. Of 1003 that leaves 963; five cards of
    // 182.2 use 911, and the other 52 go to the four gaps between them.
    EXPECT_NEAR(CommonUseSizeGrid::cardWidthFor(1003), 182.2, 1e-9);
    EXPECT_EQ(CommonUseSizeGrid::columnsFor(210), 1);
    EXPECT_DOUBLE_EQ(CommonUseSizeGrid::cardWidthFor(210), 170);
    // Narrower than 210: one column as wide as the pane less its margins.
    EXPECT_EQ(CommonUseSizeGrid::columnsFor(150), 1);
    EXPECT_DOUBLE_EQ(CommonUseSizeGrid::cardWidthFor(150), 110);
    // 30 less the margins of 40 would be -10, so the width stops at zero.
    EXPECT_DOUBLE_EQ(CommonUseSizeGrid::cardWidthFor(30), 0);
}

// Adds helpers that store sizes straight in the database and find the dialog's page through the
// navigator.
class CommonUseSizeTest : public HomeFixture {
  protected:
    // Returns the row as the database gave it back. If storing fails, the expectation reports it
    // and the input is returned, so the caller does not crash on an empty optional.
    CanvasInfoData ownSize(const QString& name, double width, double height) {
        CanvasInfoData size;
        size.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        size.name = name;
        size.nameInch = name;
        size.width = width;
        size.height = height;
        size.type = CanvasInfoEnterType::edit;
        size.lCreateTimestamp = QStringLiteral("1700000000000");
        // Every size gets the same timestamps, so these give no order among the cards. The tests
        // look cards up by title or sort the titles.
        size.useTimestamp = QStringLiteral("1700000000000");
        auto created = awaitSafe(DatabaseService::instance().canvasInfoDao().createCanvasInfo(size.toCompanion(false)));
        EXPECT_TRUE(created);
        return created.value_or(size);
    }
    // Looks under the topmost route at every call, so it gives null while another dialog covers
    // the page and after the page has closed. That is why the waits test it before using it.
    CommonUseSizePage* page() {
        DialogRoute* route = RootNavigator::instance().top();
        return route ? route->findChild<CommonUseSizePage*>() : nullptr;
    }
    QStringList cardTitles() {
        QStringList titles;
        if (CommonUseSizePage* p = page()) {
            for (ConvasInfoCard* card : p->cards()) {
                titles << card->titleText();
            }
        }
        return titles;
    }
};

TEST_F(CommonUseSizeTest, BuiltInTypesOwnSizesFilterRenameDeleteAndABarrierCloseStillGivesAResult) {
    ownSize(QStringLiteral("Shelf"), 50, 30);
    ownSize(QStringLiteral("Jar"), 40, 40);
    ownSize(QStringLiteral("Box"), 100, 150);
    // The returned task is held and not awaited yet: it finishes when the dialog closes, and the
    // test has to work the dialog before that.
    auto dialog = AppNavigator::showCommonUseSizeDialog(&window_, CanvasInfoEnterType::edit);
    // No types are routed here, so the request is refused and the three built-in types appear.
    // Waiting for the cards too makes sure the own sizes have loaded.
    ASSERT_TRUE(spinUntil([&] { return page() && page()->types().size() == 3 && page()->cards().size() == 3; }));
    QStringList types;
    for (const SizeChooseTypeModel& type : page()->types()) {
        types << type.typeName;
    }
    EXPECT_EQ(types, (QStringList{"Mine", "Rectangle", "Circle"}));
    // "Mine" stands for no shape of its own, which sets it apart from the rectangle and circle
    // types.
    EXPECT_EQ(page()->state().selectedType->shape, CanvasShape::none);
    EXPECT_NE(page()->cards()[0]->menuButton(), nullptr);
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), "Common Size");

    // The filter is case-sensitive.
    page()->searchField()->setText(QStringLiteral("jar"));
    QTest::keyClick(page()->searchField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return page()->shown() == CommonUseSizePage::Shown::empty; }));
    page()->setSearchText(QStringLiteral("Jar"));
    ASSERT_TRUE(spinUntil([&] { return cardTitles() == QStringList{"Jar"}; }));
    // An empty text removes the filter, so all three cards return.
    page()->setSearchText(QString());
    ASSERT_TRUE(spinUntil([&] { return cardTitles().size() == 3; }));

    // Rename one own size: only that card changes, the result is marked changed.
    const CanvasInfoData jar = page()->cards()[cardTitles().indexOf("Jar")]->size();
    // The task stays open while its input dialog is on top, so that dialog has to be fetched from
    // the navigator now.
    auto renaming = page()->rename(jar);
    DialogRoute* input = RootNavigator::instance().top();
    QLineEdit* edit = input->findChild<AppTextField*>("inputField")->lineEdit();
    // The old name is selected so that typing replaces it; otherwise "Pot" would be added to
    // "Jar".
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Pot"));
    click(input->findChild<AppButton*>("confirmButton"));
    ASSERT_TRUE(spinUntil([&] { return renaming.isReady(); }));
    EXPECT_EQ(toastText(), translate("Edit Success"));
    settle();
    QStringList titles = cardTitles();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Box", "Pot", "Shelf"}));
    // This mark has to last until the dialog closes, where the result passes it on to the caller.
    EXPECT_TRUE(page()->state().changed);

    // Delete one: only that card goes.
    const CanvasInfoData box = page()->cards()[cardTitles().indexOf("Box")]->size();
    // As with the rename, the task waits for its dialog, and the delete button there completes it.
    auto deleting = page()->remove(box);
    click(RootNavigator::instance().top()->findChild<AppButton*>("deleteButton"));
    ASSERT_TRUE(spinUntil([&] { return deleting.isReady(); }));
    EXPECT_EQ(toastText(), translate("Delete Success"));
    EXPECT_EQ(cardTitles().size(), 2);
    EXPECT_FALSE(cardTitles().contains("Box"));

    // The rectangle type has no menu buttons (the server has no sizes here: empty view).
    page()->selectType(1);
    // The wait is for the end of loading rather than for one outcome, as the check below concerns
    // the selected type alone.
    ASSERT_TRUE(spinUntil([&] { return page()->shown() != CommonUseSizePage::Shown::loading; }));
    EXPECT_EQ(page()->state().selectedType->shape, CanvasShape::rectangle);

    // A tap on the barrier still gives the result: no size, changed, the own sizes as shown.
    DialogRoute* route = RootNavigator::instance().top();
    // The route takes in the area around the frame, so a point 3 pixels from its corner hits the
    // barrier.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(spinUntil([&] { return dialog.isReady(); }));
    // The task is moved into the wait, so the result can be fetched just once.
    const CommonUseSizePageSelectResult result = await(std::move(dialog));
    EXPECT_FALSE(result.selectedCanvasInfo);
    EXPECT_TRUE(result.changed);
    ASSERT_TRUE(result.mySizes);
    // Three sizes were stored and one deleted. The list is handed over although the rectangle type
    // is selected at the time of closing.
    EXPECT_EQ(result.mySizes->size(), 2);
}

TEST_F(CommonUseSizeTest, ACardTapPicksItsSizeAndTheGridFitsThePane) {
    ownSize(QStringLiteral("Shelf"), 50, 30);
    // The last argument turns off closing by a tap on the barrier, which is checked on the route
    // below.
    auto dialog = AppNavigator::showCommonUseSizeDialog(&window_, CanvasInfoEnterType::edit, false);
    ASSERT_TRUE(spinUntil([&] { return page() && page()->cards().size() == 1; }));
    EXPECT_FALSE(RootNavigator::instance().top()->barrierDismissible());
    const int width = page()->gridWidth();
    // Widget widths are whole pixels, so the computed width is rounded down; rounding up could
    // make a row wider than the pane.
    EXPECT_EQ(page()->cards()[0]->width(), int(std::floor(CommonUseSizeGrid::cardWidthFor(width))));
    EXPECT_EQ(page()->cards()[0]->captionText(), "50*30mm");
    page()->cards()[0]->setFocus();
    // Return on the focused card counts as a tap, closes the dialog and hands over that card's
    // size.
    QTest::keyClick(page()->cards()[0], Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return dialog.isReady(); }));
    const CommonUseSizePageSelectResult result = await(std::move(dialog));
    ASSERT_TRUE(result.selectedCanvasInfo);
    EXPECT_EQ(result.selectedCanvasInfo->name, "Shelf");
    EXPECT_FALSE(result.changed);
}

TEST_F(CommonUseSizeTest, AServerTypeListSelectsItsFirstTypeAndLeavesTheOwnSizesUnloaded) {
    // "Mine" is placed second on purpose: if the page preferred it over the first entry, the name
    // check below would fail.
    server.route("GET", "/api/printer/canvasInfo/getAllType",
                 HttpTestResponse::json(R"({"code":200,"data":[{"typeName":"Round","typeValue":1},)"
                                        R"({"typeName":"Mine","typeValue":0}]})"));
    auto dialog = AppNavigator::showCommonUseSizeDialog(&window_, CanvasInfoEnterType::edit);
    ASSERT_TRUE(spinUntil([&] { return page() && page()->types().size() == 2; }));
    EXPECT_EQ(page()->state().selectedType->typeName, "Round");
    // Sizes for this type are not routed, so loading ends with a refusal. The wait ensures the
    // dialog is closed in a resting state.
    ASSERT_TRUE(spinUntil([&] { return page()->shown() != CommonUseSizePage::Shown::loading; }));
    // The frame's close button: a result without a size and without own sizes.
    auto* bar = RootNavigator::instance().top()->findChild<PDialogAppBar*>();
    ASSERT_NE(bar, nullptr);
    click(bar->closeButton());
    ASSERT_TRUE(spinUntil([&] { return dialog.isReady(); }));
    const CommonUseSizePageSelectResult result = await(std::move(dialog));
    EXPECT_FALSE(result.selectedCanvasInfo);
    EXPECT_FALSE(result.changed);
    // The optional is empty because the own sizes were never loaded. An empty list would instead
    // tell the caller that the user has none.
    EXPECT_FALSE(result.mySizes);
}

// ---- on an X server ---------------------------------------------------------------------------------------

class HomeScreenXvfb : public HomeFixture {};

TEST_F(HomeScreenXvfb, HomeWithLocalTemplatesOnScreen) {
    // Exposure and screen contents are checked against a real X server, so other platforms skip
    // the test and do not fail it.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    // The rows are stored before the home screen is made, since its first page lists them. Ids and
    // timestamps rise together, widths run from 50 to 90, and the third label is a circle.
    for (int i = 1; i <= 5; ++i) {
        PatternData r;
        r.localId = QString::number(1700000000000 + i);
        r.lUpdateTimestamp = r.localId;
        r.name = QStringLiteral("Label %1").arg(i);
        r.width = 40 + i * 10;
        r.height = 30;
        r.shapeType = i == 3 ? CanvasShape::circle : CanvasShape::rectangle;
        ASSERT_TRUE(awaitSafe(dao().insertOrUpdatePattern(r)));
    }
    auto* home = place(new HomeScreen(), QSize(1200, 800));
    // A window that is not yet exposed has nothing drawn to grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    auto* local = qobject_cast<MineLocalPattern*>(home->pageAt(0));
    // The list view may not exist at first, so it is tested for null before its cards are counted.
    ASSERT_TRUE(spinUntil([&] { return local->listView() && local->listView()->cards().size() == 5; }));
    const QImage shot = grabSettled(window_);
    ASSERT_FALSE(shot.isNull());
    // The macro is a string literal from the build, which is why it can be joined to the file name
    // below. The folder is created first, as saving does not create it.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/home_screen_xvfb.png")));
    // The selected entry's green reached the screen inside the side bar.
    int green = 0;
    for (int y = 0; y < shot.height(); ++y) {
        // The limit keeps the scan inside the side bar, and the minimum keeps it inside the
        // picture should that be narrower.
        for (int x = 0; x < std::min(shot.width(), HomeScreen::kSideBarWidth); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The condition adds 1 or 0. A pixel of (0,180,100) counts; white fails because its
            // red is not below 80.
            green += c.green() > 150 && c.red() < 80 && c.blue() < 140;
        }
    }
    // More than ten pixels are asked for, so a few stray ones from smoothed edges do not pass for
    // the filled entry.
    EXPECT_GT(green, 10);
}

}  // namespace
}  // namespace qp::test
