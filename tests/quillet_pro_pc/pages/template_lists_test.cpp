// The template lists of the home screen against a real database and the loopback server: local rows
// filtered by the keyword, the own cloud walk in pages of 50 shown in client pages of 10, shared
// categories paged by the server with their cached first page, the shared search, the reload
// signals; and the card grid's actions on real template files.
#include <QAccessible>
#include <QLineEdit>
#include <QScopeGuard>
#include <QUrlQuery>

#include "../widgets/widget_test_support.h"
#include "library_fixture.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/network/http_transfer.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "quillet_pro_pc/document/save_pattern_utils.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_list_view.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_search_panel.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_sort.h"
#include "quillet_pro_pc/pages/pattern_screen/shared_pattern_base_page.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/utils/cache/cache_file_paths.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/text_field/text_editing_controller.h"
#include "support/event_loop.h"

namespace qp::test {
namespace {

// Exercises the list pages and the card grid at two levels. TemplateListTest places a whole page
// in the window and reads its state through page_, while TemplateCardTest builds a bare grid over
// saved templates and calls the card actions directly. Loading is asynchronous, so a case first
// spins the event loop until the expected state appears and then checks details. The recorded list
// requests show whether a change was served from loaded rows or from the server.
void settleLists() { settleViews(); }

TEST(TemplateListPagingTest, ClientPagesCacheKeysAndGrid) {
    struct Case {
        int count, current, pages, shown, rows;
    };
    // With ten rows to a page, 23 rows make three pages and the third holds 3. Asking for page 3
    // of 20 rows is cut back to page 2, which is full. An empty list still has one page, and page
    // 5 of it becomes page 1 with no rows.
    const QList<Case> cases = {{23, 1, 3, 1, 10}, {23, 3, 3, 3, 3}, {20, 3, 2, 2, 10}, {0, 5, 1, 1, 0}};
    for (const Case& c : cases) {
        const PageIndicatorData page = buildClientPageData(c.count, c.current);
        EXPECT_EQ(page.pages, c.pages) << c.count << " rows, page " << c.current;
        EXPECT_EQ(page.current, c.shown);
        EXPECT_EQ(clientPageRows(QList<PatternData>(c.count), page).size(), c.rows);
    }
    // Category 1 page 11 and category 11 page 1 no longer share cached rows.
    EXPECT_NE(PatternListCacheKeys::sharedPage(1, 11, "u", "en"), PatternListCacheKeys::sharedPage(11, 1, "u", "en"));
    // The underscore between category and page keeps the keys apart: without it, category 1 page
    // 11 and category 11 page 1 would both start with "111". User and language follow, so neither
    // shares rows with another.
    EXPECT_EQ(PatternListCacheKeys::sharedPage(7, 2, "uuid-1", "en"), "SharedPatternList_7_2uuid-1en");
    EXPECT_EQ(PatternListCacheKeys::allCloud(0, "uuid-1"), "SharedPatternAll_0uuid-1");
    // 1,000 px for the grid: two columns of 470.
    EXPECT_EQ(PatternListView::columnsFor(1000), 2);
    EXPECT_DOUBLE_EQ(PatternListView::cardWidthFor(1000), 470);
    // A width too small for a regular card still gives one column, so the column count never
    // becomes zero here.
    EXPECT_EQ(PatternListView::columnsFor(300), 1);
    EXPECT_EQ(PatternListView::columnsFor(1200), 3);
}

// The row has no local id and no paths, and its creation time is the same for each row, so cases
// that need an identity or an order must add them. The 50 x 30 default size is relied on by the
// size text and search checks.
PatternData row(const QString& name, const QString& cloudId = {}, double width = 50, double height = 30) {
    PatternData r;
    r.name = name;
    r.cloudId = cloudId;
    r.width = width;
    r.height = height;
    r.createTimestamp = QStringLiteral("1700000000000");
    return r;
}

// Goes through the application's own converter, so the test server speaks the field names the
// client reads back.
Json serverRows(const QList<PatternData>& rows) {
    Json list = Json::array();
    for (const PatternData& r : rows) {
        list.push_back(PatternDataJsonExt::toServerJson(r));
    }
    return list;
}

// The answer reports size 10 and the number of records passed in as the total, whatever was
// requested, so a case describes its paging through current and pages. A code other than 200 makes
// a refusal inside an otherwise normal answer.
HttpTestResponse pageAnswer(const QList<PatternData>& records, int current, int pages, int code = 200) {
    Json data{{"records", serverRows(records)},
              {"total", records.size()},
              {"size", 10},
              {"current", current},
              {"pages", pages}};
    return HttpTestResponse::json(QByteArray::fromStdString(Json{{"code", code}, {"msg", "m"}, {"data", data}}.dump()));
}

// Numbering starts at 1, and each row uses its name as its cloud id too, which keeps the ids
// distinct within a prefix.
QList<PatternData> namedTemplateRow(const QString& prefix, int count) {
    QList<PatternData> rows;
    for (int i = 1; i <= count; ++i) {
        rows.append(row(prefix + QString::number(i), prefix + QString::number(i)));
    }
    return rows;
}

// Holds the one page under test. The helpers read through page_, a QPointer that turns null when
// the page is destroyed, so polling them is valid even while the page has no grid yet.
class TemplateListTest : public LibraryFixture {
  protected:
    template <typename Page>
    Page* show(Page* page) {
        // The page is remembered before it is placed, because the helpers depend on it.
        page_ = page;
        return place(page, QSize(1040, 760));
    }
    // The names the grid shows, in order.
    QStringList shownNames() const {
        QStringList names;
        // Without a grid, as in the error state, the answer is an empty list, so a wait on certain
        // names simply continues.
        if (PatternListView* grid = page_ ? page_->listView() : nullptr) {
            for (const PatternData& r : grid->displayPatterns()) {
                names << r.name;
            }
        }
        return names;
    }
    bool showsData() const {
        // Both conditions are needed: the data view must be visible and the last event must be
        // real data, so a wait does not end on an event of another kind.
        return page_ && page_->listArea() && page_->listArea()->shown() == RefreshableAsyncView::Shown::dataView &&
               page_->listArea()->lastEventKind() == RefreshableAsyncView::EventKind::realData;
    }
    std::vector<RecordedRequest> listRequests() const {
        std::vector<RecordedRequest> list;
        for (const RecordedRequest& r : server.requests()) {
            // Only the list address counts, so a request for anything else does not disturb the
            // expected numbers.
            if (r.path == "/api/printer/template/getTempInfo") {
                list.push_back(r);
            }
        }
        return list;
    }
    // Each row gets the next stamp as both id and update time, starting at 1700000000001. The ids
    // are therefore unique, and the row given last is the newest.
    void storeLocal(const QList<PatternData>& rows) {
        qint64 stamp = 1700000000000;
        for (PatternData r : rows) {
            r.localId = QString::number(++stamp);
            r.lUpdateTimestamp = QString::number(stamp);
            ASSERT_TRUE(awaitSafe(dao().insertOrUpdatePattern(r)));
        }
    }

    QPointer<SharedPatternBasePage> page_;
};

TEST_F(TemplateListTest, LocalListFiltersByKeywordAndBuildsOnlyTheCardsInView) {
    // 300 rows are far more than fit the window, so the card count shows whether cards are built
    // on demand; "my label 1" is added last to be the newest.
    QList<PatternData> rows = namedTemplateRow(QStringLiteral("row "), 300);
    rows.append(row(QStringLiteral("my label 1")));
    storeLocal(rows);
    // A keyword left from an earlier visit is gone when the page is made.
    PatternSearchState::setKeyword(PatternDataType::listLocalMine, 0, QStringLiteral("row"));
    auto* page = show(new MineLocalPattern());
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), "");
    ASSERT_TRUE(spinUntil([&] { return shownNames().size() == 301; }));
    PatternListView* grid = page->listView();
    EXPECT_EQ(grid->displayPatterns().first().name, "my label 1");  // newest first
    // The grid is about 1,040 wide: two columns; only the rows in view (and one around) have cards.
    EXPECT_EQ(PatternListView::columnsFor(grid->viewport()->width()), 2);
    // At most 12 cards for 301 rows: the number follows the visible area and not the length of the
    // list.
    EXPECT_LE(grid->cards().size(), 12);
    // Focusing a row that has no card yet must scroll to it and create the card. Card 0 is then
    // released, so a card pointer must not be kept across scrolling.
    grid->focusCard(299);
    QCoreApplication::processEvents();
    ASSERT_NE(grid->cardAt(299), nullptr);
    EXPECT_EQ(grid->cardAt(0), nullptr);
    EXPECT_LE(grid->cards().size(), 14);
    // Local rows come from the database in one go, so there is nothing for a server pager to do.
    EXPECT_EQ(page->serverPager(), nullptr);

    // The keyword reloads the list from the database and keeps the matching rows.
    page->searchField()->controller()->setText(QStringLiteral("LABEL"));
    // "LABEL" finds "my label 1", so the search ignores letter case.
    page->searchField()->submitSearch();
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{"my label 1"}; }));
    EXPECT_EQ(page->currentPage(), 1);
    // Emptying the field ends the search.
    page->searchField()->controller()->clear();
    // No submit is needed here: clearing the text alone brings all rows back.
    ASSERT_TRUE(spinUntil([&] { return shownNames().size() == 301; }));

    // Sorting re-sorts the loaded rows without a reload.
    const QString key = page->listKey();
    page->onSortTypeChanged(PatternSortType::nameAsc);
    settleLists();
    // An unchanged list key means the page did not start a new load; the rows already in memory
    // were put in order.
    EXPECT_EQ(page->listKey(), key);
    EXPECT_EQ(shownNames().first(), "my label 1");
    EXPECT_EQ(shownNames().at(1), "row 1");
    // The choice is kept in the session per list type, outside the page.
    EXPECT_EQ(PatternSortSession::instance().sortTypeOf(PatternDataType::listLocalMine), PatternSortType::nameAsc);
}

TEST_F(TemplateListTest, ALanguageSwitchClearsTheListsKeywordAndField) {
    storeLocal({row(QStringLiteral("tea")), row(QStringLiteral("coffee"))});
    auto* page = show(new MineLocalPattern());
    page->searchField()->controller()->setText(QStringLiteral("tea"));
    page->searchField()->submitSearch();
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{"tea"}; }));
    // A default-constructed QLocale takes the current default, which makes it the value to
    // restore.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QEvent change(QEvent::LanguageChange);
    // The event is sent straight to the page, so its handler has run before the next line.
    QCoreApplication::sendEvent(page, &change);
    // Restored before the first check, so a failed assertion cannot leave the German default to
    // the tests that follow.
    QLocale::setDefault(before);
    EXPECT_EQ(PatternSearchState::keywordOf(PatternDataType::listLocalMine, 0), "");
    EXPECT_EQ(page->searchField()->controller()->text(), "");
    // Both rows return without a submit, so the switch reloads the list as well as emptying the
    // field.
    ASSERT_TRUE(spinUntil([&] { return shownNames().size() == 2; }));
}

TEST_F(TemplateListTest, OwnCloudIsWalkedInPagesOf50AndShownInClientPagesOf10) {
    QList<PatternData> cloud = namedTemplateRow(QStringLiteral("c"), 23);
    // The list is captured by reference so that shortening it further down changes what the next
    // walk receives.
    server.route("GET", "/api/printer/template/getTempInfo", [&cloud](const RecordedRequest& r) {
        const int page = r.queryItems().queryItemValue("pageNum").toInt();
        const int size = r.queryItems().queryItemValue("pageSize").toInt();
        // Rounds up: 23 rows at 50 per page give (23 + 49) / 50 = 1 page, and 51 rows would give
        // 2. The lower bound keeps an empty list at one page.
        const int pages = std::max<int>(1, int((cloud.size() + size - 1) / size));
        return pageAnswer(cloud.mid((page - 1) * size, size), page, pages);
    });
    auto* page = show(new MineCloudPattern());
    // The pager is awaited together with the data, as the checks below use both.
    ASSERT_TRUE(spinUntil([&] { return showsData() && page->clientPager(); }));
    ASSERT_EQ(listRequests().size(), 1u);
    const QUrlQuery query = listRequests()[0].queryItems();
    EXPECT_EQ(query.queryItemValue("pageSize"), "50");
    EXPECT_EQ(query.queryItemValue("pageNum"), "1");
    EXPECT_EQ(query.queryItemValue("typeId"), "0");
    // Current page 1 of 3: one server page of up to 50 is cut into client pages of 10, 10 and 3
    // rows.
    EXPECT_EQ(page->clientPager()->pageData(), (PageIndicatorData{1, 3}));
    EXPECT_EQ(page->serverPager(), nullptr);
    EXPECT_EQ(shownNames().size(), 10);

    page->clientPager()->requestPage(3);
    ASSERT_TRUE(spinUntil([&] { return page->currentPage() == 3 && shownNames().size() == 3; }));
    EXPECT_EQ(listRequests().size(), 1u);  // client paging asks nothing

    // The whole list was cached for this user.
    auto cached = awaitSafe(ApiResponseCacheUtil::getCacheDataList(page->allCloudResponseCacheKey()));
    ASSERT_TRUE(cached);
    // All 23 rows are cached, not just the ten on screen, so the cached list can be paged in the
    // same way.
    EXPECT_EQ(cached->size(), 23u);

    // Reloaded to 20 rows while page 3 is shown: page 2.
    cloud = cloud.mid(0, 20);
    SharedPatternRefreshNotifier::notifyRefresh();
    // Page 3 no longer exists for 20 rows, so the current page moves to the last one left and does
    // not show an empty grid.
    ASSERT_TRUE(spinUntil([&] { return listRequests().size() == 2 && showsData() && page->currentPage() == 2; }));
    EXPECT_EQ(page->clientPager()->pageData(), (PageIndicatorData{2, 2}));
    EXPECT_EQ(shownNames().size(), 10);

    // A sort change goes back to page 1 without a request.
    page->onSortTypeChanged(PatternSortType::nameDesc);
    ASSERT_TRUE(spinUntil([&] { return page->currentPage() == 1; }));
    // Names are compared as text: "c9" comes before "c20" in descending order because 9 is greater
    // than 2. A numeric order would have put "c20" first.
    EXPECT_EQ(shownNames().first(), "c9");
    EXPECT_EQ(listRequests().size(), 2u);
}

TEST_F(TemplateListTest, OneFailedPageOfTheWalkShowsAndCachesNothing) {
    server.route("GET", "/api/printer/template/getTempInfo", [](const RecordedRequest& r) {
        const int page = r.queryItems().queryItemValue("pageNum").toInt();
        // Page 1 succeeds with a full 50 rows and announces a second page, so the walk already
        // holds good rows when page 2 is refused.
        return page == 1 ? pageAnswer(namedTemplateRow(QStringLiteral("c"), 50), 1, 2) : pageAnswer({}, 2, 2, 500);
    });
    auto* page = show(new MineCloudPattern());
    ASSERT_TRUE(spinUntil([&] { return page->listArea()->shown() == RefreshableAsyncView::Shown::errorView; }));
    EXPECT_EQ(listRequests().size(), 2u);
    // The 50 rows that did arrive are not shown, since an incomplete list would look like the
    // whole one.
    EXPECT_EQ(page->listView(), nullptr);
    // Nothing is cached for the same reason: a later visit would otherwise start from a list with
    // missing rows.
    EXPECT_FALSE(awaitSafe(ApiResponseCacheUtil::getCacheDataList(page->allCloudResponseCacheKey())));
    // "Try Again" runs the walk again.
    auto* error = page->listArea()->findChild<DefaultErrorTipWidget*>();
    ASSERT_NE(error, nullptr);
    page->listArea()->retry();
    // Two more requests, not one: the retry begins again at page 1 and does not resume at the page
    // that failed.
    ASSERT_TRUE(spinUntil([&] { return listRequests().size() == 4; }));
}

TEST_F(TemplateListTest, SharedPagesArePagedByTheServerAndAnEmptyLastPageGoesBack) {
    server.route("GET", "/api/printer/template/getTempInfo", [](const RecordedRequest& r) {
        const int page = r.queryItems().queryItemValue("pageNum").toInt();
        // Page 4 lost its last entries.
        return page <= 3 ? pageAnswer(namedTemplateRow(QStringLiteral("p%1-").arg(page), 10), page, 4)
                         : pageAnswer({}, page, 4);
    });
    auto* page = show(new SharedPatternInType(PatternTabModel{7, QStringLiteral("Food"), {}}));
    ASSERT_TRUE(spinUntil([&] { return showsData() && page->serverPager(); }));
    EXPECT_EQ(page->serverPager()->pageData(), (PageIndicatorData{1, 4}));
    EXPECT_EQ(listRequests()[0].queryItems().queryItemValue("typeId"), "7");
    EXPECT_EQ(listRequests()[0].queryItems().queryItemValue("pageSize"), "10");
    EXPECT_EQ(page->listView()->cards().first()->menu(), nullptr);  // shared cards have no actions

    page->serverPager()->requestPage(4);
    // The three requests are page 1, the empty page 4 and then page 3. Waiting for the count as
    // well as the page number makes sure the step back has really been loaded.
    ASSERT_TRUE(spinUntil([&] { return listRequests().size() == 3 && page->currentPage() == 3 && showsData(); }));
    EXPECT_EQ(listRequests()[1].queryItems().queryItemValue("pageNum"), "4");
    EXPECT_EQ(listRequests()[2].queryItems().queryItemValue("pageNum"), "3");
    // The name carries its page number, so "p3-1" proves that the rows belong to page 3 and are
    // not left over from page 1.
    ASSERT_TRUE(spinUntil([&] { return shownNames().value(0) == "p3-1"; }));

    // A user change sends the list back to page 1 and reloads it.
    SharedPatternRefreshToFirstPageNotifier::notify();
    ASSERT_TRUE(spinUntil([&] { return listRequests().size() == 4 && showsData(); }));
    EXPECT_EQ(page->currentPage(), 1);
    EXPECT_EQ(listRequests()[3].queryItems().queryItemValue("pageNum"), "1");
    // The user's id is part of the cache key, so after a user change the rows cached for the
    // previous user are not found.
    EXPECT_TRUE(page->apiResponseCacheKey().contains(GlobalParams::uuid()));
}

TEST_F(TemplateListTest, SharedFirstPageShowsCachedRowsFirstAndTheSearchStaysOnThisSide) {
    // The key must be built with the language the page itself uses, or the prepared cache entry
    // would not be found.
    const QString language = SupportedLanguageExt::languageTag(LanguageService::instance().currentLanguageOrDefault());
    const QString key = PatternListCacheKeys::sharedPage(7, 1, GlobalParams::uuid(), language);
    // The cache is filled before the page exists, so "cached" can only come from there: the server
    // never returns that name.
    awaitSafe(ApiResponseCacheUtil::storeCacheDataList(serverRows({row(QStringLiteral("cached"))}), key));
    server.route("GET", "/api/printer/template/getTempInfo", [](const RecordedRequest& r) {
        // The page size tells the two kinds of request apart: 200 is the search, anything else is
        // normal paging.
        if (r.queryItems().queryItemValue("pageSize") == "200") {
            // For the keyword 50 the first row matches by name, the second only through its width
            // of 150, which contains "50", and the third in neither way. The search therefore
            // covers the size as well as the name.
            return pageAnswer({row("a 50", "1", 50, 30), row("b", "2", 150, 30), row("c", "3", 20, 20)}, 1, 1);
        }
        HttpTestResponse answer = pageAnswer({row(QStringLiteral("fresh"), "9")}, 1, 1);
        // Holding the answer back gives the cached row time to appear; with an immediate answer
        // the wait for "cached" could miss it.
        answer.delay = std::chrono::milliseconds(400);
        return answer;
    });
    auto* page = show(new SharedPatternInType(PatternTabModel{7, QStringLiteral("Food"), {}}));
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{"cached"}; }));
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{"fresh"} && showsData(); }));
    auto stored = awaitSafe(ApiResponseCacheUtil::getCacheDataList(key));
    ASSERT_TRUE(stored);
    // The fresh answer replaced the cached first page under the same key.
    EXPECT_EQ(PatternDataJsonExt::fromServerJson(stored->at(0)).name, "fresh");

    // One keyword for the library: one request of 200, never carrying the keyword.
    PatternSearchState::setKeyword(PatternDataType::listCloudShare, 0, QStringLiteral("50"));
    ASSERT_TRUE(spinUntil([&] { return shownNames() == QStringList{"a 50", "b"}; }));
    const RecordedRequest search = listRequests().back();
    EXPECT_EQ(search.queryItems().queryItemValue("pageSize"), "200");
    EXPECT_EQ(search.queryItems().queryItemValue("pageNum"), "1");
    EXPECT_FALSE(search.queryItems().hasQueryItem("search"));
    EXPECT_EQ(page->serverPager(), nullptr);  // no pager while searching
    // The search results were not cached over the first page.
    EXPECT_EQ(PatternDataJsonExt::fromServerJson(awaitSafe(ApiResponseCacheUtil::getCacheDataList(key))->at(0)).name,
              "fresh");
}

// ---- cards and their actions ---------------------------------------------------------------------

class TemplateCardTest : public TemplateListTest {
  protected:
    // A local template with its files, as the editor saves one (offline: no upload).
    PatternData saveTemplate(const QString& name) {
        // The switch stays off for the rest of the case, so later actions see no connection too.
        // It only feeds the connectivity check: the loopback server itself remains reachable,
        // which the cases that download documents rely on.
        online = false;
        PatternData source = row(name);
        auto saved =
            awaitSafe(SavePatternUtils::saveLocalFile(pngBytes(), documentWith({textItem("t1", "x")}), source));
        // An EXPECT and not an ASSERT, because a function that returns a value cannot use the
        // latter. On failure the caller gets an empty row and continues.
        EXPECT_TRUE(saved);
        return saved.value_or(PatternData());
    }
    // Builds a grid without its page. Any grid made earlier in the case is destroyed first, so
    // pointers from a previous call must not be used again.
    PatternListView* grid(QList<PatternData> rows, PatternDataType type = PatternDataType::listLocalMine) {
        // The actions are switched off for shared templates, and the callback counts how often the
        // grid asks its owner to reload.
        grid_.reset(new PatternListView(std::move(rows), type != PatternDataType::listCloudShare, type, std::nullopt,
                                        [this] { ++refreshes_; }));
        grid_->setParent(&window_);
        grid_->setGeometry(0, 0, 1000, 700);
        grid_->show();
        QCoreApplication::processEvents();
        return grid_.get();
    }
    // Sorted, so that comparisons do not depend on the order in which the database returns rows.
    QStringList storedNames() {
        QStringList names;
        for (const PatternData& r : rows()) {
            names << r.name;
        }
        names.sort();
        return names;
    }
    // The order matters: the grid goes while the window and the blocs still exist, and the global
    // pointer is cleared before the object it points to is destroyed. The base class takes down
    // the rest last.
    void TearDown() override {
        grid_.reset();
        AppBlocs::setGlobal(nullptr);
        blocs_.reset();
        TemplateListTest::TearDown();
    }

    std::unique_ptr<PatternListView> grid_;
    std::unique_ptr<AppBlocs> blocs_;
    int refreshes_ = 0;
};

TEST_F(TemplateCardTest, CardsShowTheLocalThumbnailInTheLabelsShapeAndCopyAddsCopyToTheName) {
    const PatternData label = saveTemplate(QStringLiteral("Label"));
    // The circle shares its files with the first row and differs only in shape, so any difference
    // in the drawing comes from the shape.
    PatternData circle = label;
    circle.shapeType = CanvasShape::circle;
    // This row has a cloud id but neither local paths nor an image address, so there is nothing to
    // load a thumbnail or a document from.
    PatternData serverOnly = row(QStringLiteral("server only"), "77");
    PatternListView* view = grid({label, circle, serverOnly});
    ASSERT_EQ(view->cards().size(), 3);
    EXPECT_FALSE(view->cardAt(0)->thumbnail()->shownImage().isNull());
    EXPECT_FALSE(view->cardAt(0)->thumbnail()->isCircle());
    EXPECT_TRUE(view->cardAt(1)->thumbnail()->isCircle());
    EXPECT_TRUE(view->cardAt(2)->thumbnail()->shownImage().isNull());  // an empty white frame
    EXPECT_EQ(view->cardAt(0)->sizeText(), "50*30mm");
    // The circle's frame is round: its corner stays the box colour, its middle is white.
    const QImage shot = view->cardAt(1)->thumbnail()->grab().toImage();
    const QRectF frame = view->cardAt(1)->thumbnail()->frameRect();
    // Two pixels inside the frame's corner lies outside the circle drawn in it, while a
    // rectangular frame would already be white there.
    EXPECT_NE(shot.pixelColor(frame.topLeft().toPoint() + QPoint(2, 2)), QColor(Qt::white));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view->cardAt(0))->text(QAccessible::Name), "Label");
    // The card's menu from the keyboard: Rename, Copy, Delete.
    AppContextMenu* menu = view->cardAt(0)->menu();
    ASSERT_NE(menu, nullptr);
    view->cardAt(0)->menuButton()->setFocus();
    // The menu is opened by key to show that it works without a mouse; the button must have the
    // focus first to receive the key.
    QTest::keyClick(view->cardAt(0)->menuButton(), Qt::Key_Return);
    ASSERT_NE(menu->panel(), nullptr);
    QStringList entries;
    for (const AppContextMenuItemModel& item : menu->panel()->items()) {
        entries << item.title.value_or(QString());
    }
    EXPECT_EQ(entries, (QStringList{"Rename", "Copy", "Delete"}));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(view->cardAt(0)->menuButton())->state().expanded);
    // Closed before the copy actions so that the open panel cannot interfere with them.
    menu->close();

    awaitSafe(view->onCopy(label));
    EXPECT_EQ(toastText(), translate("Copy Success"));
    // A copy adds a row the grid does not have, so the owner is asked to reload exactly once.
    EXPECT_EQ(refreshes_, 1);
    const std::vector<PatternData> stored = rows();
    const auto copy =
        std::find_if(stored.begin(), stored.end(), [](const PatternData& r) { return r.name == "Label-Copy"; });
    ASSERT_NE(copy, stored.end());
    // Copying the copy adds the suffix again, giving "Label-Copy-Copy"; an existing suffix is
    // neither recognised nor numbered.
    awaitSafe(view->onCopy(*copy));
    EXPECT_EQ(storedNames(), (QStringList{"Label", "Label-Copy", "Label-Copy-Copy"}));

    // A row without a readable document cannot be copied.
    awaitSafe(view->onCopy(serverOnly));
    EXPECT_EQ(toastText(), translate("Data Error"));
    // The failed copy left no row behind: the three names from before are still the only ones.
    EXPECT_EQ(storedNames().size(), 3);
}

TEST_F(TemplateCardTest, RenameChangesTheOneCardInPlaceAndTheSameNameShowsNothing) {
    const PatternData first = saveTemplate(QStringLiteral("one"));
    const PatternData second = saveTemplate(QStringLiteral("two"));
    // Both rows were saved offline and have no cloud id, so the renames below concern local
    // templates only.
    ASSERT_TRUE(first.cloudId.isEmpty() && second.cloudId.isEmpty());
    PatternListView* view = grid({first, second});
    awaitSafe(view->onRenamed(second, QStringLiteral("renamed")));
    EXPECT_EQ(toastText(), translate("Edit Success"));
    // The neighbour keeps its name: the renamed row is replaced by identity and not by rebuilding
    // the list.
    EXPECT_EQ(view->patterns().at(0).name, "one");
    EXPECT_EQ(view->patterns().at(1).name, "renamed");
    EXPECT_EQ(view->cardAt(1)->nameText(), "renamed");
    EXPECT_EQ(storedNames(), (QStringList{"one", "renamed"}));
    EXPECT_EQ(refreshes_, 0);  // no reload

    clearToast();
    // The row is taken from the grid again, since the grid holds the current state of each row
    // after a rename.
    awaitSafe(view->onRenamed(view->patterns().at(0), QStringLiteral("one")));
    EXPECT_EQ(toastText(), "");

    // Through the menu: the input dialog prefilled with the name.
    auto renaming = view->rename(view->patterns().at(0));
    // The dialog is on top as soon as rename() returns, while its future stays pending until the
    // user answers.
    DialogRoute* dialog = RootNavigator::instance().top();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<AppTextField*>("inputField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "one");
    // Selecting everything makes the typed text replace the prefilled "one" instead of being added
    // to it.
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("first"));
    click(dialog->findChild<AppButton*>("confirmButton"));
    // The future becomes ready only after the confirmed rename has gone through, so the grid can
    // be checked right after it.
    ASSERT_TRUE(spinUntil([&] { return renaming.isReady(); }));
    EXPECT_EQ(view->patterns().at(0).name, "first");
}

TEST_F(TemplateCardTest, DeleteIsRefusedWhileTheTemplateIsOpenAndAsksFirstOtherwise) {
    const PatternData label = saveTemplate(QStringLiteral("Label"));
    PatternListView* view = grid({label});
    blocs_ = std::make_unique<AppBlocs>();
    AppBlocs::setGlobal(blocs_.get());
    MainTabBloc& tabs = blocs_->mainTabBloc();
    // The tab holds the label's row but no document; the row alone is enough to recognise the
    // template as open.
    tabs.add(MainTabCreateLabelTab{std::make_shared<AppTabLabelData>(EnterEditType::localMinePattern, label, nullptr)});
    // Adding to the bloc takes effect later, so the state is awaited. The count is 2 because one
    // tab exists from the start.
    ASSERT_TRUE(spinUntil([&] { return tabs.state().tabs->size() == 2; }));

    awaitSafe(view->remove(label));
    EXPECT_EQ(toastText(),
              translate("The template has been opened, please close it first before performing the operation"));
    // The refusal comes before the question: no confirmation dialog was opened.
    EXPECT_EQ(RootNavigator::instance().routes().size(), 0);

    tabs.add(MainTabCloseAllTab{});
    // Closing all tabs leaves the first one, which does not hold a template, so deletion is
    // possible again.
    ASSERT_TRUE(spinUntil([&] { return tabs.state().tabs->size() == 1; }));
    auto removing = view->remove(label);
    DialogRoute* confirm = RootNavigator::instance().top();
    ASSERT_NE(confirm, nullptr);
    // A click beside the dialog does not close it, so the user has to choose one of its buttons.
    EXPECT_FALSE(confirm->barrierDismissible());
    EXPECT_EQ(confirm->barrierColor(), QColor(Qt::transparent));
    click(confirm->findChild<AppButton*>("deleteButton"));
    ASSERT_TRUE(spinUntil([&] { return removing.isReady(); }));
    EXPECT_EQ(toastText(), translate("Delete Success"));
    EXPECT_TRUE(rows().empty());
    // One reload for the successful deletion; the refused attempt before it caused none.
    EXPECT_EQ(refreshes_, 1);
}

TEST_F(TemplateCardTest, OpeningASharedTemplateTwiceOpensTwoTabsAndAnOpenLocalOneIsSelected) {
    const PatternData label = saveTemplate(QStringLiteral("Label"));
    blocs_ = std::make_unique<AppBlocs>();
    AppBlocs::setGlobal(blocs_.get());
    MainTabBloc& tabs = blocs_->mainTabBloc();

    // A shared template: its document comes from the server.
    const QByteArray document = readFile(absolute(*label.lTemplatePath));
    // The stored document of the local template is served, so the download is known to be
    // readable.
    server.route("GET", "/files/shared.json", HttpTestResponse::json(document));
    PatternData shared = row(QStringLiteral("shared"), "501");
    shared.templatePath = server.url("/files/shared.json").toString();
    shared.imagePath = server.url("/files/shared.png").toString();
    PatternListView* sharedGrid = grid({shared}, PatternDataType::listCloudShare);
    awaitSafe(sharedGrid->pushToEditScreen(shared));
    awaitSafe(sharedGrid->pushToEditScreen(shared));
    // The first tab plus two for the shared template: opening it does not look for an existing
    // tab, as each opening starts a separate label.
    ASSERT_TRUE(spinUntil([&] { return tabs.state().tabs->size() == 3; }));
    const auto opened = std::dynamic_pointer_cast<AppTabLabelData>(tabs.state().tabs->at(2));
    ASSERT_TRUE(opened);
    // The shared record's id 501 moves to commonTemplateId and the cloud id is emptied, so the new
    // label remembers where it came from without posing as the shared record.
    EXPECT_EQ(opened->patternData.commonTemplateId, "501");
    EXPECT_TRUE(opened->patternData.cloudId.isEmpty());
    EXPECT_EQ(opened->enterType, EnterEditType::sharePattern);

    PatternListView* local = grid({label});
    awaitSafe(local->pushToEditScreen(label));
    ASSERT_TRUE(spinUntil([&] { return tabs.state().tabs->size() == 4; }));
    // The first tab is selected in between; otherwise index 3 would already be current and the
    // second opening would prove nothing.
    tabs.add(MainTabTabTapped{tabs.state().tabs->at(0)});
    ASSERT_TRUE(spinUntil([&] { return tabs.state().selectedIndex == 0; }));
    awaitSafe(local->pushToEditScreen(label));
    ASSERT_TRUE(spinUntil([&] { return tabs.state().selectedIndex == 3; }));
    // Still four tabs: the open local template was selected and not opened again.
    EXPECT_EQ(tabs.state().tabs->size(), 4);

    // A row whose document is gone: "Data Error" and no tab.
    PatternData broken = label;
    // The path has the right form but no file was written there, so reading gives none and the
    // grid reports it.
    broken.lTemplatePath = QStringLiteral("template/123/pattern_data.json");
    awaitSafe(local->pushToEditScreen(broken));
    EXPECT_EQ(toastText(), translate("Data Error"));
    EXPECT_EQ(tabs.state().tabs->size(), 4);
}

TEST_F(TemplateCardTest, AnUploadedLabRecordOpensInAnEditorTabUnderTheSimulatedReader) {
    const PatternData label = saveTemplate(QStringLiteral("Label"));
    blocs_ = std::make_unique<AppBlocs>();
    AppBlocs::setGlobal(blocs_.get());
    MainTabBloc& tabs = blocs_->mainTabBloc();
    // The starting count is taken as the base, so the checks below depend only on how many tabs
    // are added.
    const qsizetype before = tabs.state().tabs->size();
    // The lab as a build whose target is test installs it.
    const QString target = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
    const QString environment = ServerConfig::compileEnvName();
    ServerConfig::setCompileTimeValues(QStringLiteral("test"), environment);
    // Any configuration left from before is removed first, then the lab is set up with the build
    // target already changed to test.
    TemplateCompatDebug::resetForTesting();
    TemplateCompatDebug::configure(PcTemplateCompatConfig::build());
    // The guard also runs when an assertion leaves the case early, so the debug policy and the
    // build target do not reach other tests.
    const auto restore = qScopeGuard([&] {
        TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
        TemplateCompatDebug::resetForTesting();
        ServerConfig::setCompileTimeValues(target, environment);
    });

    // A document that needs a 2.0.0 reader.
    TemplateJson future = TemplateJson::parse(readFile(absolute(*label.lTemplatePath)).toStdString());
    // Both fields are raised: the document states its own version and also the lowest reader that
    // may open it.
    future["version"] = "2.0.0";
    future["minReaderVersion"] = "2.0.0";
    server.route("GET", "/files/lab.json", HttpTestResponse::json(QByteArray::fromStdString(future.dump())));
    PatternData uploaded = row(QStringLiteral("lab"), "901");
    uploaded.templatePath = server.url("/files/lab.json").toString();
    uploaded.imagePath = server.url("/files/lab.png").toString();
    // An empty grid is enough, because it only serves as the context from which the record is
    // opened.
    PatternListView* context = grid({});

    // The simulated 2.0.0 reader opens it at once; the real writer keeps it read-only.
    TemplateReaderSimulator::setProfile(QStringLiteral("v2"));
    auto simulated = TemplateCompatDebug::config().openCloudRecord(context, uploaded);
    test::finish(simulated);
    ASSERT_TRUE(spinUntil([&] { return tabs.state().tabs->size() == before + 1; }));
    const auto opened = std::dynamic_pointer_cast<AppTabLabelData>(tabs.state().tabs->back());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->enterType, EnterEditType::couldMinePattern);
    EXPECT_EQ(opened->patternData.cloudId, QStringLiteral("901"));
    // Checked in this order because the lines below use the model and both of its compatibility
    // results.
    ASSERT_TRUE(opened->patternModel && opened->patternModel->compat && opened->patternModel->writeCompat);
    // Reading and writing are judged separately: the simulated reader accepts version 2.0.0, while
    // the writer's result is blocked for the same document.
    EXPECT_EQ(opened->patternModel->compat->level, TemplateCompatLevel::ok);
    EXPECT_EQ(opened->patternModel->writeCompat->level, TemplateCompatLevel::blocked);

    // The application's own reader: the gate asks first, and cancelling opens nothing.
    TemplateReaderSimulator::setProfile(QStringLiteral("current"));
    auto gated = TemplateCompatDebug::config().openCloudRecord(context, uploaded);
    // The call does not finish by itself this time. It stays pending behind the dialog although a
    // tab for record 901 is already open.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* cancel = RootNavigator::instance().top()->findChild<AppButton*>("cancelButton");
    ASSERT_NE(cancel, nullptr);
    test::click(cancel);
    // Cancelling must also complete the pending call, so finishing it here shows that no caller is
    // left waiting.
    test::finish(gated);
    EXPECT_EQ(tabs.state().tabs->size(), before + 1);

    // Anything but a template row does nothing; an unreachable document is a data error.
    awaitSafe(TemplateCompatDebug::config().openCloudRecord(context, std::any(QStringLiteral("901"))));
    // The address answers with 404, so this failure arises in the download and not in the version
    // check.
    server.route("GET", "/files/gone.json", HttpTestResponse::json("", 404));
    PatternData gone = uploaded;
    gone.cloudId = QStringLiteral("902");
    gone.templatePath = server.url("/files/gone.json").toString();
    awaitSafe(TemplateCompatDebug::config().openCloudRecord(context, gone));
    EXPECT_EQ(toastText(), translate("Data Error"));
    // Neither the wrong type nor the failed download changed the tabs: the only addition is still
    // the one made under the simulated reader.
    EXPECT_EQ(tabs.state().tabs->size(), before + 1);
}

}  // namespace
}  // namespace qp::test
