// The print start checks and the "Printing" dialog on a shown window: the warning toasts by
// priority, the loading overlay, the dialog's views for each runner state, and a whole job from the
// start checks to the dialog closing itself.
#include <QAccessible>
#include <QDir>
#include <QTest>
#include <array>

#include "../../widgets/widget_test_support.h"
#include "print_preview_fixture.h"
#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/print_progress_dialog/print_progress_dialog.h"
#include "quillet_pro_pc/printing/print_progress_util.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"

namespace qp::test {
namespace {

using Type = PrintProgressStateType;

// Puts a fake printer and a hand-driven clock beneath the real print code. SetUp scripts the
// printer's answers and installs a session over it; the tests then alternate settle(), which lets
// pending events run, with clock.advance(), which makes delays pass. Wall-clock deadlines in the
// loops are there to stop a hang and measure nothing.
class PrintStartFixture : public PrintPreviewFixture {
  protected:
    void SetUp() override {
        PrintPreviewFixture::SetUp();
        // A constant in place of random numbers makes the job take the same course on each run.
        PrintJobRunner::randomSource() = [] { return 0.5; };
        // The responder answers with a bare CR LF whatever bytes it is given, while the status
        // command gets its own one-byte reply. The tests that expect a dialog run with this 0x00,
        // so it must remain a status that lets printing start.
        printer.setResponder([](const QByteArray&) { return FakeReply{{QByteArray("\r\n")}}; });
        printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
        // The print code takes its printer from this static slot, so each test has to put its own
        // session there. The session is given the address of a fixture member and must not be used
        // once the fixture is gone.
        NorvoPrinter::printerCommands() = PrinterCommands::create(&printer, printDevice(), false);
    }
    void TearDown() override {
        // Leaves no dialog or running job behind. After the routes are popped, 40 steps of 500 ms
        // let 20 s of manual time pass, and the settle() after each step runs what the expired
        // timers woke, before the base fixture takes its part down.
        RootNavigator::instance().popUntilFirst();
        for (int i = 0; i < 40; ++i) {
            clock.advance(500);
            settle();
        }
        PrintPreviewFixture::TearDown();
    }
    // Starts the print and runs until it is decided (a toast, or the dialog open).
    void startAndSettle(std::vector<PrintTaskModel> tasks, QWidget* context = nullptr) {
        // Without an explicit caller the shown window is the context. The QPointer turns null by
        // itself if that widget is deleted during the start checks.
        QPointer<QWidget> ctx(context ? context : &window_);
        auto task = PrintProgressUtil::instance().startPrint(ctx, std::move(tasks), false);
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!task.isReady() && !deadline.hasExpired()) {
            settle();
            // The dialog is looked for after settle() and before the clock moves, so a test
            // receives the dialog with no manual time spent on the job since it was found.
            // Advancing first would let the job run ahead unseen.
            if (dialog()) {
                return;  // the job starts now
            }
            clock.advance(100);
        }
        settle();
    }
    // Searches the window's children anew on each call and gives null when there is no dialog. The
    // dialog deletes itself at the end, so a test that outlives it keeps the result in a QPointer.
    PrintProgressDialog* dialog() { return window_.findChild<PrintProgressDialog*>(); }
    std::vector<PrintTaskModel> fiveTasks() {
        std::vector<PrintTaskModel> out;
        for (int i = 0; i < 5; ++i) {
            // The last picture argument runs 4, 19, 34, 49, 64, so no two tasks are built from the
            // same values.
            out.push_back(PrintTaskModel{labelSetting(), PDirectionType::d0, pictureItem(50, 30, 4 + 15 * i)});
        }
        return out;
    }

    ManualTimerSource clock;
    // Takes the clock by reference and therefore has to be declared after it: members are
    // destroyed in reverse order, so this goes before the clock it refers to.
    ScopedTimerSource useClock{clock};
    FakePrinter printer{ConnectType::macLibusb};
};

TEST(PrintStartRules, TheWarningFollowsTheFirstMatchingStateAndNormalOrPrintingPasses) {
    using S = PrinterState;
    struct Case {
        std::optional<PrinterStateList> states;
        QString toast;
    };
    const QString restart =
        QStringLiteral("Printer status abnormal, please turn off the printer and turn it back on after 10 seconds");
    // The order of the states in a list does not matter: outOfVoltage stands before outOfPaper in
    // the second case, yet the paper text wins. An empty list and no list at all both give the
    // restart text. An empty text means no refusal, which normal or printing brings about even
    // beside lidOpen or outOfPaper.
    for (const Case& c :
         {Case{PrinterStateList{S::lidOpen, S::outOfPaper}, "Printer status abnormal, please close the cover"},
          Case{PrinterStateList{S::outOfVoltage, S::outOfPaper}, "Printer status abnormal, please load paper"},
          Case{PrinterStateList{S::outOfVoltage}, "Printer status abnormal, please charge"},
          Case{PrinterStateList{S::overheat}, restart}, Case{PrinterStateList{}, restart}, Case{std::nullopt, restart},
          Case{PrinterStateList{S::normal, S::lidOpen}, ""}, Case{PrinterStateList{S::printing, S::outOfPaper}, ""}}) {
        EXPECT_EQ(PrintProgressUtil::refusalText(c.states), c.toast);
    }
}

TEST_F(PrintStartFixture, ARefusedPrinterGetsOneToastAndNoDialogAndTheOverlayGoes) {
    struct Case {
        std::optional<uint8_t> status;
        QString toast;
    };
    for (const Case& c :
         {Case{0x06, "Printer status abnormal, please close the cover"},
          Case{0x04, "Printer status abnormal, please load paper"},
          Case{std::nullopt,
               "Printer status abnormal, please turn off the printer and turn it back on after 10 seconds"}}) {
        // The toast of the previous case would otherwise still be there, and a case that shows
        // none could pass on it.
        SmartDialog::dismissToast();
        // A case without a value scripts a missing status byte, which must end in the same restart
        // text as an unknown state.
        printer.answerStatus(TSPL().getPrinterStatus_CMD(), {c.status});
        startAndSettle(fiveTasks());
        EXPECT_EQ(toast(), std::pair(QStringLiteral("warning"), c.toast));
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_FALSE(SmartDialog::isLoadingShown());
    }
}

TEST_F(PrintStartFixture, AnAnswerAfterTheFiveSecondLimitCountsAsNone) {
    printer.answerStatus(QByteArray(), {});
    // The byte is the same zero that lets printing start in the other tests, so the refusal below
    // can come from its lateness alone.
    printer.on(TSPL().getPrinterStatus_CMD(), FakeReply{{QByteArray(1, '\0')}, 60000});
    auto task = PrintProgressUtil::instance().startPrint(QPointer<QWidget>(&window_), fiveTasks(), false);
    settle();
    EXPECT_TRUE(SmartDialog::isLoadingShown());
    // 4990 ms leaves the start undecided; the 20 ms further down bring the total to 5010 and cross
    // the 5000 ms limit.
    clock.advance(4990);
    settle();
    EXPECT_FALSE(task.isReady());
    clock.advance(20);
    ASSERT_TRUE(spinUntil([&] { return task.isReady(); }));
    settle();
    EXPECT_EQ(
        toast().second,
        QStringLiteral("Printer status abnormal, please turn off the printer and turn it back on after 10 seconds"));
    EXPECT_EQ(dialog(), nullptr);
    // The session gives up its own wait for the late answer (5 s) before the test ends.
    EXPECT_TRUE(spinUntil([] { return NorvoPrinter::printerCommands().use_count() == 1; }, std::chrono::seconds(15)));
}

TEST_F(PrintStartFixture, NoTasksDoNothingAndAClosedCallerGetsNoDialog) {
    // An empty list must end without even a toast, so the pair of kind and text stays empty.
    startAndSettle({});
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    EXPECT_EQ(toast(), (std::pair<QString, QString>{}));
    EXPECT_EQ(dialog(), nullptr);

    // A child widget stands in for the calling page, so it can be deleted while the window that
    // would carry the dialog lives on.
    auto* preview = new QWidget(&window_);
    QPointer<QWidget> ctx(preview);
    auto task = PrintProgressUtil::instance().startPrint(ctx, fiveTasks(), false);
    // The start is already under way here. Deleting the widget clears the QPointer, and the code
    // has to notice this when its checks finish, before it opens a dialog.
    delete preview;
    QDeadlineTimer deadline(std::chrono::seconds(10));
    // Unlike startAndSettle(), this loop does not leave when a dialog appears, because here one
    // must not.
    while (!task.isReady() && !deadline.hasExpired()) {
        settle();
        clock.advance(100);
    }
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(SmartDialog::isLoadingShown());
}

TEST_F(PrintStartFixture, AWholeJobCountsPagesEndsSendDoneAndTheDialogClosesTwoSecondsLater) {
    startAndSettle(fiveTasks());
    PrintProgressDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), QStringLiteral("Printing"));
    QPointer<PrintProgressDialog> guard(d);
    std::optional<std::int64_t> doneAt;
    QObject watching;  // the dialog outlives this test's locals: the watch goes with them
    // Notes the manual time of the first done state. The loop below moves in steps of 20 ms and
    // sees the state somewhat later, so its own time would be too inexact for the two-second
    // check.
    QObject::connect(d->bloc(), &PrintProgressBloc::stateChanged, &watching, [&](const PrintProgressState& s) {
        if (s.stateType == Type::done && !doneAt) {
            doneAt = clock.now();
        }
    });
    QDeadlineTimer deadline(std::chrono::seconds(20));
    // The guard and the bloc are tested again in each round, since the dialog may go away while
    // events run.
    while (guard && guard->bloc() && guard->bloc()->state().stateType != Type::done && !deadline.hasExpired()) {
        settle();
        clock.advance(20);
    }
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->sendTitle()->titleLabel()->text(),
              QStringLiteral("Send Done"));  // the English text of "Send done"
    EXPECT_EQ(guard->sendTitle()->counterLabel()->text(), QStringLiteral("5/5"));
    EXPECT_EQ(guard->indicator()->fill(), 1.0);
    EXPECT_TRUE(guard->doneButton()->isVisible());
    EXPECT_FALSE(guard->cancelButton()->isVisible());
    // A picture of the finished dialog for inspection.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    window_.grab().save(QStringLiteral(QP_ARTIFACT_DIR "/print_progress_done.png"));
    ASSERT_TRUE(doneAt);
    // Moves to exactly 1990 ms after the end, whatever has passed already: if the loop left 20 ms
    // after done, this advances 1970 ms. The next 20 ms reach 2010 and pass the closing time.
    clock.advance(*doneAt + 1990 - clock.now());
    settle();
    EXPECT_TRUE(guard) << "open until 2 s after the end";
    clock.advance(20);
    ASSERT_TRUE(spinUntil([&] { return !guard; }));
    EXPECT_EQ(printer.writes.empty(), false);
}

// The open dialog re-texts itself on a live language switch, and its texts stay inside their
// widgets in languages whose words run long or right to left.
TEST_F(PrintStartFixture, TheDialogTextsFitInLongerLanguages) {
    startAndSettle(fiveTasks());
    QPointer<PrintProgressDialog> d(dialog());
    ASSERT_TRUE(d);
    // The finished dialog: its last texts, with nothing sending any more.
    QDeadlineTimer deadline(std::chrono::seconds(20));
    while (d && d->bloc() && d->bloc()->state().stateType != Type::done && !deadline.hasExpired()) {
        settle();
        clock.advance(20);
    }
    ASSERT_TRUE(d);
    const QString english = d->sendTitle()->titleLabel()->text();
    // The manual clock stands still from here on, so the dialog's two-second closing delay cannot
    // run out while the five languages are tried.
    for (SupportedLanguage language : {SupportedLanguage::german, SupportedLanguage::french, SupportedLanguage::russian,
                                       SupportedLanguage::greek, SupportedLanguage::arabic}) {
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
        // Lets pending layout work finish before the labels are measured against their widgets.
        settle();
        ASSERT_TRUE(d);
        EXPECT_NE(d->sendTitle()->titleLabel()->text(), english) << SupportedLanguageExt::code(language).toStdString();
        EXPECT_EQ(test::overflowingLabels(d), QStringList()) << SupportedLanguageExt::code(language).toStdString();
    }
    // The language is shared by the whole process, so English is put back for the tests that
    // follow.
    CurrentLanguage::set(SupportedLanguage::english);
    LanguageBuilder::applyLanguage(SupportedLanguage::english);
    settle();
}

// Languages switched again and again while the pages are sent, through the end and the dialog
// closing itself: every switch re-texts the running dialog, and the job still ends and closes.
TEST_F(PrintStartFixture, LanguagesSwitchedWhileSendingKeepTheDialogRunning) {
    startAndSettle(fiveTasks());
    QPointer<PrintProgressDialog> d(dialog());
    ASSERT_TRUE(d);
    const std::array languages{SupportedLanguage::german, SupportedLanguage::arabic, SupportedLanguage::japanese,
                               SupportedLanguage::russian, SupportedLanguage::english};
    bool sawRunning = false;
    bool sawDone = false;
    QDeadlineTimer deadline(std::chrono::seconds(60));
    // Ends when the dialog has deleted itself and d turns null; the deadline covers a job that
    // hangs. The modulo walks the five languages in a circle, one per 20 ms step: n = 4 is English
    // and n = 5 is German again.
    for (size_t n = 0; d && !deadline.hasExpired(); ++n) {
        const SupportedLanguage language = languages[n % languages.size()];
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
        if (d && d->bloc()) {
            const Type type = d->bloc()->state().stateType;
            sawRunning = sawRunning || type == Type::normal;
            sawDone = sawDone || type == Type::done;
        }
        if (d && d->progressView()->isVisible()) {
            // Re-texted on the spot, before any event runs.
            QStringList titles;
            // The running, finished and failed titles are translated into the language just set. A
            // title still in the previous language is not among them, and checking before settle()
            // shows that the change did not wait for an event.
            for (const char* key : {"Printing...", "Send done", "Print failed, please retry"}) {
                titles << translate(QString::fromLatin1(key));
            }
            EXPECT_TRUE(titles.contains(d->sendTitle()->titleLabel()->text()))
                << SupportedLanguageExt::code(language).toStdString() << " "
                << d->sendTitle()->titleLabel()->text().toStdString();
        }
        settle();
        clock.advance(20);
    }
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(sawDone);
    EXPECT_FALSE(d) << "the dialog closed itself after the last page";
    CurrentLanguage::set(SupportedLanguage::english);
    LanguageBuilder::applyLanguage(SupportedLanguage::english);
    settle();
}

TEST_F(PrintStartFixture, CancelClosesTheDialogAtOnceAndNoFurtherPageIsSent) {
    startAndSettle(fiveTasks());
    QPointer<PrintProgressDialog> d(dialog());
    ASSERT_TRUE(d);
    QDeadlineTimer deadline(std::chrono::seconds(20));
    // Counts the print commands inside the writes and not the writes themselves, as one write may
    // hold none or several.
    auto pages = [&] {
        int n = 0;
        for (const QByteArray& w : printer.writes) {
            n += int(w.count("PRINT 1,1"));
        }
        return n;
    };
    // Cancelling after the second of five pages makes sure that sending has begun and that pages
    // remain to be held back.
    while (pages() < 2 && !deadline.hasExpired()) {
        settle();
        clock.advance(20);
    }
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->cancelButton()->isVisible());
    const int atCancel = pages();
    d->cancelButton()->setFocus();
    // Works the button by keyboard, which needs the focus set just before.
    QTest::keyClick(d->cancelButton(), Qt::Key_Space);
    settle();
    EXPECT_FALSE(d) << "closed at once";
    // 100 steps of 20 ms give a job that had not stopped 2 s of manual time to send more. With 2
    // pages at the cancel, at most 3 may be counted afterwards.
    for (int i = 0; i < 100; ++i) {
        clock.advance(20);
        settle();
    }
    EXPECT_LE(pages(), atCancel + 1) << "at most the page already handed to the session";
    EXPECT_LT(pages(), 5);
}

TEST(PrintProgressViews, TitleCounterBarAndStateLineFollowTheRunnerState) {
    SendProgressTitle title;
    SendProgressIndicator bar;
    struct Case {
        int index;
        int count;
        double percent;
        Type type;
        QString title;
        QString counter;
        double fill;
        QRgb fillColor;
        QRgb track;
    };
    // While pages are sent or have failed, the counter shows the zero-based index plus one: index
    // 1 of 5 reads "2/5". A percent of 40 fills 0.4 of the bar. A full bar alone does not end the
    // job, as the "3/3" case is still printing.
    for (const Case& c : {Case{1, 5, 40, Type::normal, "Printing...", "2/5", 0.4, SendProgressIndicator::kGreen,
                               SendProgressIndicator::kTrack},
                          Case{5, 5, 100, Type::done, "Send done", "Send done", 1.0, SendProgressIndicator::kGreen,
                               SendProgressIndicator::kTrack},
                          Case{2, 5, 30, Type::failed, "Print failed, please retry", "3/5", 0.3,
                               SendProgressIndicator::kRed, SendProgressIndicator::kRed},
                          Case{2, 3, 100, Type::normal, "Printing...", "3/3", 1.0, SendProgressIndicator::kGreen,
                               SendProgressIndicator::kTrack},
                          Case{0, 0, 0, Type::waitingStart, "Loading", "", 0, SendProgressIndicator::kGreen,
                               SendProgressIndicator::kTrack}}) {
        // The same two widgets serve all cases, so setValues() must replace everything from the
        // case before: the red fill and track of the failed one have to turn back to green and the
        // plain track.
        title.setValues(c.index, c.count, c.type);
        bar.setValues(c.percent, c.type);
        EXPECT_EQ(title.titleLabel()->text(), c.title);
        EXPECT_EQ(title.counterLabel()->text(), c.counter);
        EXPECT_DOUBLE_EQ(bar.fill(), c.fill);
        EXPECT_EQ(bar.fillColor().rgba(), c.fillColor);
        EXPECT_EQ(bar.trackColor().rgba(), c.track);
    }
    // The states are joined in list order, not by the priority that refusalText() uses. The two
    // also differ for a missing list: here it gives no text, there the restart warning.
    EXPECT_EQ(passivePrinterStatesText(PrinterStateList{PrinterState::outOfPaper, PrinterState::lidOpen}),
              QStringLiteral("缺纸,纸仓盖开"));
    EXPECT_EQ(passivePrinterStatesText(PrinterStateList{PrinterState::normal}), QString());
    EXPECT_EQ(passivePrinterStatesText(PrinterStateList{}), QStringLiteral("Printer status abnormal"));
    EXPECT_EQ(passivePrinterStatesText(std::nullopt), QString());
}

}  // namespace
}  // namespace qp::test
