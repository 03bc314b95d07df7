// The print job runner on the real session over a scripted TSPL printer, with the clock moved by
// hand: the task chain, progress, the waits for the printer, errors, disconnects and cancelling.
#include "norvo_picture/dithers/threshold_filters.h"
#include "print_job_fixture.h"

namespace qp::test {
namespace {

using Kind = PrintProgressState::Kind;
using Type = PrintProgressStateType;

TEST_F(PrintJobFixture, ThreeTasksRunInOrderWithRisingPercentThenDoneAndTheCloseTwoSecondsLater) {
    // Makes the fake printer report a write at 50 % and at 100 %, which gives the 83.33 % looked
    // for below.
    printer.progressSteps = {50, 100};
    auto a = pictureItem(50, 30, 4), b = pictureItem(50, 30, 40), c = pictureItem(50, 30, 80);
    start(tasksOf({a, b, c}));
    ASSERT_TRUE(runUntil([&] { return hasType(Type::done); }));
    EXPECT_EQ(printedPages(), 3);
    // Index by index, each from 0 % up to 100 %.
    int lastIndex = 0;
    // Below any real percentage, so the first update of a task passes even at 0 %.
    double lastPercent = -1;
    bool saw8333 = false;
    for (const PrintProgressState& s : states) {
        if (s.kind != Kind::update || s.stateType != Type::normal) {
            continue;
        }
        ASSERT_GE(s.currentIndex, lastIndex);
        if (s.currentIndex > lastIndex) {
            // A new task starts again from 0 %, so the percentage is only required to rise within
            // one index. Without this reset the fall from 100 % to 0 % would fail the check.
            lastIndex = s.currentIndex;
            lastPercent = -1;
        }
        EXPECT_GE(s.percent, lastPercent);
        lastPercent = s.percent;
        EXPECT_EQ(s.allTaskCount, 3);
        saw8333 = saw8333 || std::abs(s.percent - 83.33333333333334) < 1e-9;
    }
    // The index counts from zero, so the last of three tasks is 2.
    EXPECT_EQ(lastIndex, 2);
    EXPECT_TRUE(saw8333) << "a write at 50 % shows 66.67 + 16.67";
    // Versions count up by one.
    for (size_t i = 1; i < states.size(); ++i) {
        // Only updates that stand next to each other are compared; states of another kind between
        // two updates are passed over.
        if (states[i].kind == Kind::update && states[i - 1].kind == Kind::update) {
            EXPECT_EQ(states[i].version, states[i - 1].version + 1);
        }
    }
    // Distinct pages rendered once, and released once no later task uses them.
    EXPECT_FALSE(a->isDitherDone());
    const size_t before = states.size();
    // Stops 10 ms short of the two seconds. The next step reaches 2010 ms, so the close request
    // has to come between the two.
    clock.advance(1990);
    settle();
    EXPECT_EQ(count(Kind::needClose), 0);
    clock.advance(20);
    ASSERT_TRUE(spinUntil([&] { return count(Kind::needClose) == 1; }));
    EXPECT_GT(states.size(), before);
}

TEST_F(PrintJobFixture, PercentMapsEachStageToItsThird) {
    // compress p/3, dither 33.3… + p/3, write 66.6… + p/3.
    printer.progressSteps = {50, 100};
    start(tasksOf({pictureItem()}));
    ASSERT_TRUE(runUntil([&] { return hasType(Type::done); }));
    std::vector<double> percents;
    for (const PrintProgressState& s : states) {
        if (s.kind == Kind::update && s.stateType == Type::normal) {
            percents.push_back(s.percent);
        }
    }
    // The borders of the thirds come twice, as the end of one stage and the start of the next:
    // 33.33 and 66.67. The write stage then goes from 66.67 over 66.67 + 50 / 3 = 83.33 to 100.
    const std::vector<double> expected{
        0, 0, 50.0 / 3, 100.0 / 3, 33.333333333333336, 66.66666666666667, 66.66666666666667, 83.33333333333334, 100};
    // Asserted before the loop, which reads `percents` by the index of the expected list.
    ASSERT_EQ(percents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(percents[i], expected[i], 1e-9) << i;
    }
}

TEST_F(PrintJobFixture, OutOfPaperIsShownAndWaitedForThenTheNextPageGoes) {
    auto a = pictureItem(50, 30, 4), b = pictureItem(50, 30, 40);
    // Ready before the first page, out of paper from the second on.
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00, 0x04});
    start(tasksOf({a, b}));
    // `states` may still be empty at the first check, so that is tested before `back()` is read.
    ASSERT_TRUE(runUntil(
        [&] { return !states.empty() && states.back().printerStates == PrinterStateList{PrinterState::outOfPaper}; }));
    // Two seconds of manual time, in which a runner that did not wait would send the second page.
    for (int i = 0; i < 100; ++i) {
        clock.advance(20);
        settle();
    }
    EXPECT_EQ(printedPages(), 1) << "waits while out of paper";
    EXPECT_FALSE(hasType(Type::failed));
    // Paper is back: the same job goes on by itself, with no restart and no call on the runner.
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
    ASSERT_TRUE(runUntil([&] { return hasType(Type::done); }));
    EXPECT_EQ(printedPages(), 2);
}

TEST_F(PrintJobFixture, NoUsableAnswerShowsPrinterStatusAbnormalFromSixSecondsAndKeepsWaiting) {
    // An empty optional is a status query that gets no answer, unlike a status byte that names a
    // problem.
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {std::nullopt});
    start(tasksOf({pictureItem()}));
    // Looks for a state list that is present but empty. `printerStates` is optional, and an unset
    // one does not equal an empty list, so ordinary progress updates do not match.
    auto emptyShown = [&] {
        return std::any_of(states.begin(), states.end(),
                           [](const PrintProgressState& s) { return s.printerStates == PrinterStateList{}; });
    };
    // Stops shortly before the six seconds, to show that the abnormal status does not appear
    // early.
    ASSERT_TRUE(runUntil([&] { return clock.now() >= 5900; }));
    EXPECT_FALSE(emptyShown());
    ASSERT_TRUE(runUntil(emptyShown));
    EXPECT_GE(clock.now(), 6000);
    // Leaves room for the runner's own waits and for the 20 ms steps in which the clock moves.
    EXPECT_LT(clock.now(), 6200);
    EXPECT_FALSE(hasType(Type::failed));
    EXPECT_EQ(printedPages(), 0);
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
    ASSERT_TRUE(runUntil([&] { return hasType(Type::done); }));
}

TEST_F(PrintJobFixture, EightQueryErrorsInARowAreBorneTheNinthFailsTheJob) {
    struct Case {
        int errors;
        bool fails;
    };
    // Both sides of the limit: with 8 failed queries the page is still printed, with 9 the job
    // fails and nothing is.
    for (const Case c : {Case{8, false}, Case{9, true}}) {
        SCOPED_TRACE(c.errors);
        // States and writes add up in the fixture, so what the first case left would otherwise be
        // counted in the second.
        states.clear();
        printer.writes.clear();
        printer.failStatusQueries = c.errors;
        start(tasksOf({pictureItem()}));
        ASSERT_TRUE(runUntil([&] { return hasType(Type::done) || hasType(Type::failed); }));
        EXPECT_EQ(hasType(Type::failed), c.fails);
        EXPECT_EQ(printedPages(), c.fails ? 0 : 1);
        // `start` overwrites `runner`, and TearDown closes only the last one, so each case has to
        // close its own.
        runner->closeAndDelete();
        runner.clear();
        printer.failStatusQueries = 0;
    }
}

// Each case changes one thing in the template: an added Wi-Fi access point connection, or the
// colour instruction set in place of TSPL.
TEST_F(PrintJobFixture, WifiApAndColourModelsAreNotWaitedFor) {
    for (auto edit : std::vector<std::function<void(BasePrinterInfoTemplate&)>>{
             [](BasePrinterInfoTemplate& t) { t.connectTypes.push_back(ConnectType::wifiAp); },
             [](BasePrinterInfoTemplate& t) { t.isas = {DeviceISA::COLORPRINT}; }}) {
        printer.writes.clear();
        printer.statusQueries = 0;
        states.clear();
        // SetUp's session belongs to the unchanged model, so each case needs a session made from
        // its own template.
        connectSession(printDevice(edit));
        printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x02});  // would block a waited-for printer
        start(tasksOf({pictureItem()}));
        // Either ending will do, as the check that follows is only about whether the printer's
        // status was asked for.
        ASSERT_TRUE(runUntil([&] { return hasType(Type::done) || hasType(Type::failed); }));
        EXPECT_EQ(printer.statusQueries, 0);
        runner->closeAndDelete();
        runner.clear();
    }
}

TEST_F(PrintJobFixture, UnpluggedAfterPageTwoEndsFailedWithOneDisconnectAndNeverDone) {
    std::vector<IpBaseItemPtr> items;
    for (int i = 0; i < 5; ++i) {
        // Marks at 4, 24, 44, 64 and 84 dots make five distinct pages.
        items.push_back(pictureItem(50, 30, 4 + 20 * i));
    }
    start(tasksOf(items));
    // Steps of 1 ms in place of 20, so that the job is caught close to the second page and does
    // not run far beyond it.
    ASSERT_TRUE(runUntil([&] { return printedPages() >= 2; }, 1));
    // An unplugged printer is shown in two steps: the link drops, and the SDK no longer has a
    // current session.
    printer.dropLink();
    NorvoPrinter::printerCommands().reset();
    ASSERT_TRUE(runUntil([&] { return hasType(Type::failed); }));
    EXPECT_EQ(count(Kind::disconnected), 1);
    EXPECT_FALSE(hasType(Type::done));
    ASSERT_TRUE(runUntil([&] { return count(Kind::needClose) == 1; }));
    // Another 20 seconds of manual time, so that a late timer would have its chance to report done
    // or a second disconnect.
    for (int i = 0; i < 20; ++i) {
        clock.advance(1000);
        settle();
    }
    EXPECT_FALSE(hasType(Type::done));
    EXPECT_EQ(count(Kind::disconnected), 1);
}

TEST_F(PrintJobFixture, ClosingAfterPageTwoSendsNoFurtherPageAndTheWrittenPagesAreWhole) {
    std::vector<IpBaseItemPtr> items;
    for (int i = 0; i < 5; ++i) {
        items.push_back(pictureItem(50, 30, 4 + 20 * i));
    }
    printer.writeDelayMs = 5;
    start(tasksOf(items));
    ASSERT_TRUE(runUntil([&] { return printedPages() >= 2; }, 1));
    // Taken before the close, as the later checks allow only a small rise over these two numbers.
    const size_t written = printer.writes.size();
    const int atClose = printedPages();
    runner->cancel();
    runner->closeAndDelete();
    for (int i = 0; i < 100; ++i) {
        clock.advance(20);
        settle();
    }
    EXPECT_LE(printedPages(), atClose + 1) << "at most the page already handed to the session";
    EXPECT_LE(printer.writes.size(), written + 2);
    const auto bitmaps = bitmapCommands();
    // The two numbers are counted separately, one by BITMAP commands and one by PRINT commands, so
    // a page cut off between them would make them differ.
    EXPECT_EQ(int(bitmaps.size()), printedPages()) << "every BITMAP is followed by its PRINT";
    EXPECT_FALSE(hasType(Type::done));
}

TEST_F(PrintJobFixture, CopiesShareOneRenderingAndAPageIsReleasedAfterItsLastUse) {
    auto a = pictureItem(50, 30, 4), b = pictureItem(50, 30, 40);
    // The printer holds the job after the first page.
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00, 0x04});
    start(tasksOf({a, b, a, b}));
    // A set `printerStates` in the latest state tells that the job is being held; the page count
    // alone could be met before the hold begins.
    ASSERT_TRUE(runUntil([&] { return printedPages() == 1 && !states.empty() && states.back().printerStates; }));
    // Rendering ahead runs on a worker: it finishes while the printer still holds the job.
    ASSERT_TRUE(runUntil([&] { return b->isDitherDone(); })) << "rendered ahead";
    // Page b is rendered although it has not been sent, so rendering does not wait for the
    // printer.
    EXPECT_EQ(printedPages(), 1);
    EXPECT_TRUE(a->isDitherDone()) << "kept for its later copy";
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
    ASSERT_TRUE(runUntil([&] { return hasType(Type::done); }));
    EXPECT_FALSE(a->isDitherDone());
    EXPECT_FALSE(b->isDitherDone());
    // The job holds no sent page any more: only this test keeps the two items.
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);
    // The sent tasks stay in the runner's list, but their page pointers are emptied. That is what
    // lets the use counts above fall to 1.
    for (const PrintTaskModel& task : runner->tasks()) {
        EXPECT_EQ(task.imagePrintPreviewModel, nullptr);
    }
    const auto bitmaps = bitmapCommands();
    ASSERT_EQ(bitmaps.size(), 4u);
    // The order on paper is a, b, a, b, so pages 0 and 2 carry the same bytes, as do 1 and 3.
    EXPECT_EQ(bitmaps[0], bitmaps[2]);
    EXPECT_EQ(bitmaps[1], bitmaps[3]);
    EXPECT_NE(bitmaps[0], bitmaps[1]);
}

TEST_F(PrintJobFixture, AFailingPageFailsTheJobAfterTheFailedFlagNoDoneFollows) {
    IpImageItem::Source broken;
    // These bytes cannot be decoded as an image, so the failure comes from preparing the page and
    // not from the printer.
    broken.image = NpFileImage{QByteArray("not a picture"), 10, 10};
    broken.geometry.width = 50;
    broken.geometry.height = 30;
    broken.printParams = ImagePrintItemParams{QSizeF(50, 30), {}, 0};
    start(tasksOf({pictureItem(), std::make_shared<IpImageItem>(broken), pictureItem()}));
    ASSERT_TRUE(runUntil([&] { return hasType(Type::failed); }));
    // Five more seconds of manual time, in which the good third page would be sent if the job went
    // on.
    for (int i = 0; i < 50; ++i) {
        clock.advance(100);
        settle();
    }
    // The page before the broken one is printed; the one after it is not.
    EXPECT_EQ(printedPages(), 1);
    EXPECT_FALSE(hasType(Type::done));
}

// The pause is 400 ms doubled per attempt, times a factor from 0.75 at random 0 to 1.25 near
// random 1. Attempt 2 gives 800 ms in the middle and 600 ms at the lowest. The limit of 1000 ms is
// applied after the variation: attempt 9 at random 0 still gives 1000, not 750.
TEST(PrintJobRunnerRules, JobOpenPausesDoubleFromFourHundredMillisecondsVaryByAQuarterAndStopAtOneSecond) {
    struct Case {
        int attempt;
        double random;
        int pause;
    };
    for (const Case c : {Case{1, 0.5, 400}, Case{2, 0.5, 800}, Case{3, 0.5, 1000}, Case{1, 0.0, 300},
                         Case{1, 0.999999, 500}, Case{2, 0.0, 600}, Case{2, 0.999999, 1000}, Case{9, 0.0, 1000}}) {
        // A random value of 0.999999 gives slightly under 500 ms for attempt 1, so the expected
        // 500 also needs the result to be rounded, not cut.
        EXPECT_EQ(PrintJobRunner::jobOpenPauseMs(c.attempt, c.random), c.pause) << c.attempt << " " << c.random;
    }
}

}  // namespace
}  // namespace qp::test

namespace qp::test {

// A long job of distinct labels keeps no page's picture results once the page is sent: memory
// stays that of the pages rendered ahead, not of the job.
TEST_F(PrintJobFixture, ALabelsPictureResultsAreLetGoOnceItsPageIsSent) {
    cv::Mat grey(40, 40, CV_8UC1, cv::Scalar(100));
    const DrawAttributeItem picture =
        labelPictureItem(grey, std::make_shared<StandardDither>(128), QPointF(5, 5), QSizeF(10, 10));
    CanvasGeometry g;
    g.width = 50;
    g.height = 30;
    // Two items with equal content but nothing shared between them, so what one lets go says
    // nothing about the other.
    auto first = std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(QList{picture}), g);
    auto second = std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(QList{picture}), g);
    // The printer holds the job after the second page.
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00, 0x00, 0x04});
    // The first label comes back as the third task, so its results have to outlast its first page.
    start(tasksOf({first, second, first}));
    ASSERT_TRUE(runUntil([&] { return printedPages() == 2 && !states.empty() && states.back().printerStates; }));
    EXPECT_TRUE(first->storedPictureResults().has_value()) << "its copy is still to come";
    // Lets the held third page go. After it no task needs the first label, and its results must be
    // gone as well.
    printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
    ASSERT_TRUE(runUntil([&] { return hasType(PrintProgressStateType::done); }));
    EXPECT_FALSE(first->storedPictureResults().has_value());
    EXPECT_FALSE(second->storedPictureResults().has_value());
    EXPECT_FALSE(second->isDitherDone());
}

}  // namespace qp::test
