/*
 * Checks which view a RefreshableAsyncBuilder shows as its cache and fetch succeed, come back
 * empty or fail. A test fills a configuration, shows the view in the fixture's host widget, which
 * starts the load, and spins the event loop until the view is no longer busy. Loads either finish
 * at once or wait on a gate that the test opens with a result or an error, so the state in between
 * can be checked too. One test goes through the network service to the fixture's local server
 * instead. A fixture counter records how often the builder ran, which shows when data must not
 * have reached it.
 */
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"

#include <QLabel>

#include "fluxon_component/async/completer.h"
#include "quillet_pro_pc/core/network/network_fixture.h"
#include "quillet_pro_pc/widgets/async/circular_progress_indicator.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/tip_pill.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"

namespace qp {
namespace {

using Rows = QStringList;
using View = RefreshableAsyncBuilder<Rows>;
using Shown = RefreshableAsyncView::Shown;

// Loads that finish when the test says so.
struct Gate {
    // Completing this resumes the fetch that waits on it, with rows, with no value or with an
    // exception. The test and the fetch share the gate through a shared_ptr, so it outlives a view
    // deleted in the middle of a load.
    Completer<std::optional<Rows>> completer;
    QCoro::Task<std::optional<Rows>> wait() { return completer.future(); }
};

// Holds the host widget and the current view, on top of the network set-up that the base class
// provides.
class AsyncViewTest : public test::NetworkFixture {
  protected:
    void SetUp() override {
        test::NetworkFixture::SetUp();
        // Comes after the base SetUp, so it replaces whatever language was in force by then.
        CurrentLanguage::set(SupportedLanguage::english);  // the texts below are the English ones
        host_.resize(600, 400);
        host_.show();
    }
    void TearDown() override {
        // Deletes the view before the base class takes its part down. If the test already deleted
        // it, the pointer is null and the delete does nothing.
        delete view_;
        test::NetworkFixture::TearDown();
    }

    // Gives a configuration without a fetch, which each test adds. The builder counts its calls
    // and joins the rows, so {"a", "b"} is read back as "a,b".
    View::Config rowsConfig() {
        View::Config c;
        c.builder = [this](const Rows& rows) {
            ++builds;
            return new QLabel(rows.join(','));
        };
        c.isEmpty = [](const Rows& rows) { return rows.isEmpty(); };
        return c;
    }
    // Takes the configuration by value, so a test can go on changing its own copy and use it
    // again. The host has no layout, so the size is set here by hand.
    View* show(View::Config c) {
        auto* view = new View(std::move(c), &host_);
        view_ = view;
        view->resize(host_.size());
        view->show();
        return view;
    }
    // Gives an empty string for null or for a widget that is not a label, so a wrong view fails
    // the comparison and does not crash the test.
    static QString shownText(QWidget* w) {
        auto* label = qobject_cast<QLabel*>(w);
        return label ? label->text() : QString();
    }
    static bool settled(View* v) { return !v->isBusy(); }

    QWidget host_;
    // Becomes null when the view is deleted, whether by a test or by TearDown.
    QPointer<RefreshableAsyncView> view_;
    int builds = 0;
};

// A fetch that waits for `gate`; after resuming it touches nothing but its own frame.
std::function<QCoro::Task<std::optional<Rows>>()> gated(std::shared_ptr<Gate> gate, int* calls = nullptr) {
    // The captures live in the lambda object and not in the coroutine frame, and that object may
    // be gone with its configuration when the load resumes. They are therefore used only before
    // the co_await.
    return [gate, calls]() -> QCoro::Task<std::optional<Rows>> {
        if (calls) {
            ++*calls;
        }
        // Kept in a local so that the awaited task belongs to the frame and the gate pointer is
        // not needed after the suspension.
        QCoro::Task<std::optional<Rows>> wait = gate->wait();
        std::optional<Rows> rows = co_await std::move(wait);
        co_return rows;
    };
}

std::function<QCoro::Task<std::optional<Rows>>()> ready(std::optional<Rows> rows) {
    // Has no suspension point, so the result is there as soon as the coroutine has run.
    return [rows]() -> QCoro::Task<std::optional<Rows>> { co_return rows; };
}

TEST_F(AsyncViewTest, CachedDataShowsFirstAndStaysUnderAFailingServer) {
    // Runs once with both tips off and once with both on; the cached rows must stay visible either
    // way.
    for (bool tipOverData : {false, true}) {
        auto gate = std::make_shared<Gate>();
        View::Config c = rowsConfig();
        c.fetch = gated(gate);
        c.cacheLoader = ready(Rows{"cached"});
        c.showErrorOverData = tipOverData;
        c.showRefreshingIndicator = tipOverData;
        View* v = show(c);
        // The gate is still closed here, so the rows can come only from the cache and the fetch is
        // still under way when the refreshing tip is checked.
        ASSERT_TRUE(test::spinUntil([&] { return v->shown() == Shown::dataView; }));
        EXPECT_EQ(shownText(v->content()), "cached");
        EXPECT_EQ(v->refreshingTip() != nullptr, tipOverData) << "the tip only when enabled";
        gate->completer.completeError(NetworkException(-1006, QStringLiteral("Network Connect Error")));
        ASSERT_TRUE(test::spinUntil([&] { return settled(v); }));
        EXPECT_EQ(v->shown(), Shown::dataView);
        EXPECT_EQ(shownText(v->content()), "cached");
        EXPECT_EQ(v->errorTip() != nullptr, tipOverData);
        if (tipOverData) {
            EXPECT_EQ(v->errorTip()->tip()->text(), "Network Connect Error");
            EXPECT_EQ(v->errorTip()->geometry().top(), 16);
        }
        // The next round shows a new view in the same host, so this one has to go first.
        delete view_;
    }
}

TEST_F(AsyncViewTest, EmptyCacheKeepsTheLoadingViewAndAFailureThenShowsTheErrorView) {
    auto gate = std::make_shared<Gate>();
    View::Config c = rowsConfig();
    c.fetch = gated(gate);
    // The cache does answer, but with a list that isEmpty rejects, so it counts as nothing to
    // show.
    c.cacheLoader = ready(Rows{});
    c.showErrorOverData = true;
    View* v = show(c);
    // Lets the cache result arrive; the loading view must still be there afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(v->shown(), Shown::loadingView);
    EXPECT_NE(v->content()->findChild<CircularProgressIndicator*>(), nullptr);
    gate->completer.completeError(NetworkException(-1004, QStringLiteral("Unknown Network Error")));
    ASSERT_TRUE(test::spinUntil([&] { return settled(v); }));
    // showErrorOverData is on, but there is no data to lay a tip over, so the error takes the
    // whole view.
    EXPECT_EQ(v->shown(), Shown::errorView);
    EXPECT_EQ(builds, 0);
    auto* tip = v->content()->findChild<TipPill*>();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Unknown Network Error");
}

TEST_F(AsyncViewTest, EmptyFreshDataShowsTheCentredEmptyViewAndNoneThePlainOne) {
    View::Config c = rowsConfig();
    c.fetch = ready(Rows{});
    View* v = show(c);
    // Waits for both conditions, so that a view still showing its loading state is not taken for
    // the result.
    ASSERT_TRUE(test::spinUntil([&] { return settled(v) && v->shown() != Shown::loadingView; }));
    EXPECT_EQ(v->shown(), Shown::centeredEmptyView);
    auto* empty = qobject_cast<EmptyWidget*>(v->content());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isCentered());
    EXPECT_EQ(empty->shownText(), translate(QStringLiteral("No data available")));
    EXPECT_NE(empty->shownText(), "No data available") << "the fixture's language has its own text";
    delete view_;

    // No value at all is a different case from an empty list: it gives the plain empty view, not
    // the centred one.
    c.fetch = ready(std::nullopt);
    v = show(c);
    ASSERT_TRUE(test::spinUntil([&] { return settled(v) && v->shown() != Shown::loadingView; }));
    EXPECT_EQ(v->shown(), Shown::emptyView);
    EXPECT_FALSE(qobject_cast<EmptyWidget*>(v->content())->isCentered());
    EXPECT_EQ(builds, 0);
}

TEST_F(AsyncViewTest, ReloadShowsOldDataUnderTheRefreshingTipAndIgnoresRetriesWhileBusy) {
    auto gate = std::make_shared<Gate>();
    int calls = 0;
    View::Config c = rowsConfig();
    c.fetch = gated(gate, &calls);
    c.showRefreshingIndicator = true;
    c.showErrorOverData = true;
    int hooked = 0;
    // Runs after a load that brought data; the count shows that the one completed load called it
    // once.
    c.onDataLoaded = [&](const Rows&) -> QCoro::Task<void> {
        ++hooked;
        co_return;
    };
    View* v = show(c);
    v->retry();  // ignored: the first load runs
    EXPECT_EQ(calls, 1);
    gate->completer.complete(Rows{"a", "b"});
    ASSERT_TRUE(test::spinUntil([&] { return settled(v); }));
    EXPECT_EQ(shownText(v->content()), "a,b");
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(v->refreshingTip(), nullptr);

    auto again = std::make_shared<Gate>();
    c.fetch = gated(again, &calls);
    v->setConfig(c);  // a new configuration starts no load
    EXPECT_EQ(calls, 1);
    v->retry();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(v->shown(), Shown::dataView);
    ASSERT_NE(v->refreshingTip(), nullptr);
    EXPECT_EQ(v->refreshingTip()->text(), "Refreshing...");
    // Lets mouse events through to the data beneath the tip, which stays usable during a refresh.
    EXPECT_TRUE(v->refreshingTip()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(shownText(v->content()), "a,b");
    // The second load is still waiting on its gate, so this retry is dropped and the count stays
    // at 2.
    v->retry();
    EXPECT_EQ(calls, 2);
    again->completer.complete(Rows{"c"});
    ASSERT_TRUE(test::spinUntil([&] { return settled(v); }));
    EXPECT_EQ(shownText(v->content()), "c");
    EXPECT_EQ(v->refreshingTip(), nullptr);
}

TEST_F(AsyncViewTest, ServerFailureShowsItsMessageAndTryAgainLoadsAgain) {
    using Response = ApiResponse<Json>;
    using ServerView = RefreshableAsyncBuilder<Response>;
    int hits = 0;
    // The first request is answered with a failure code in the body and later ones with data, so a
    // single retry is enough to recover. The fetch asks for "/list"; the service puts "/api" in
    // front.
    server.route("GET", "/api/list", [&](const test::RecordedRequest&) {
        ++hits;
        return hits == 1 ? test::HttpTestResponse::json(R"({"code":500,"msg":"Database offline","data":null})")
                         : test::HttpTestResponse::json(R"({"code":200,"msg":"ok","data":["x","y"]})");
    });
    ServerView::Config c;
    c.fetch = []() -> QCoro::Task<std::optional<Response>> {
        QCoro::Task<Response> request = NetworkService::instance().get(QStringLiteral("/list"));
        Response response = co_await std::move(request);
        co_return response;
    };
    // Reads the data of the successful answer. The failed one, whose data is null, leads to the
    // error view.
    c.builder = [](const Response& r) { return new QLabel(QString::fromStdString(r.data->dump())); };
    auto* v = new ServerView(c, &host_);
    view_ = v;
    v->resize(host_.size());
    v->show();
    ASSERT_TRUE(test::spinUntil([&] { return !v->isBusy() && v->shown() == Shown::errorView; }));
    auto* tip = v->content()->findChild<TipPill*>();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->text(), "Database offline");
    ASSERT_NE(tip->retryLink(), nullptr);
    EXPECT_EQ(tip->retryLink()->text(), "Try Again");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tip->retryLink())->role(), QAccessible::Link);
    // Works the link from the keyboard: with the focus on it, Return must start the load again
    // just as a click would.
    tip->retryLink()->setFocus();
    QTest::keyClick(tip->retryLink(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !v->isBusy() && v->shown() == Shown::dataView; }));
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(shownText(v->content()), R"(["x","y"])");
}

TEST_F(AsyncViewTest, ServerNotFoundInAnyLetterCaseIsShownTranslated) {
    // Pairs an error with the text shown for it. The match on "server not found" ignores case but
    // needs the whole message, so the entry with "!" comes through as it stands. An exception's
    // third argument wins over its second, and a failure without a message gets a general text.
    const struct {
        LoadError error;
        const char* shown;
    } cases[] = {
        {LoadError(LoadError::FailedResponse{500, QStringLiteral("server NOT found")}), "Server Not Found"},
        {LoadError(NetworkException(-1006, QStringLiteral("SERVER NOT FOUND"))), "Server Not Found"},
        {LoadError(NetworkException(-1003, QStringLiteral("Timeout"), QStringLiteral("Please retry"))), "Please retry"},
        {LoadError(LoadError::FailedResponse{500, std::nullopt}), "Unknown error"},
        {LoadError(QStringLiteral("disk full")), "disk full"},
        {LoadError(LoadError::FailedResponse{500, QStringLiteral("Server Not Found!")}), "Server Not Found!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultErrorTipWidget::errorMessage(c.error), QString(c.shown));
    }
    // An ordinary C++ exception is shown by its what() text.
    EXPECT_EQ(DefaultErrorTipWidget::errorMessage(
                  LoadError::fromException(std::make_exception_ptr(std::runtime_error("bad json")))),
              "bad json");
}

TEST_F(AsyncViewTest, LeavingDuringALoadShowsNothingAfterwards) {
    auto gate = std::make_shared<Gate>();
    View::Config c = rowsConfig();
    c.fetch = gated(gate);
    int hooked = 0;
    c.onDataLoaded = [&](const Rows&) -> QCoro::Task<void> {
        ++hooked;
        co_return;
    };
    show(c);
    // The fetch is suspended at this point. The test still holds the gate, so it can complete the
    // load after the view is gone.
    delete view_;
    gate->completer.complete(Rows{"late"});
    // Gives a late resumption several turns of the event loop to show itself before the counters
    // are checked.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(hooked, 0);
}

}  // namespace
}  // namespace qp
