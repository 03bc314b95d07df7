// The font download run and its dialog: progress per font, the end of a run (all done, failed,
// thrown), "Try Again" running the last task once at a time, driven by the keyboard on the real
// dialog body.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/fonts/template_font_services.h"
#include "support/event_loop.h"
#include "support/qstring_print.h"
#include "ui_kit/overlay/completion.h"

namespace qp {
namespace {

using Fonts = QList<std::pair<QString, QString>>;

// Drives the download controller through its runs, first alone and then behind its dialog. A test
// gives run() a task, which reports through complete() or fail(), or by throwing; the test then
// compares the controller's state and callbacks with the dialog's rows and buttons. Other tests
// call setProgress() directly, without a run. The dialog works on the controller's address, so the
// controller is declared first and outlives it.
QStringList shownNames(const QWidget& dialog) {
    QStringList names;
    for (const QProgressBar* bar : dialog.findChildren<QProgressBar*>()) {
        names << bar->accessibleName();
    }
    return names;
}

TEST(FontDownloadController, RunEndsWithAllDoneOnlyWhenEveryFontSucceeded) {
    FontDownloadController controller(Fonts{{QStringLiteral("a"), QStringLiteral("A")},
                                            {QStringLiteral("b"), QStringLiteral("B")},
                                            {QStringLiteral("c"), QStringLiteral("C")}});
    int allDone = 0;
    // Starts as true so that a callback that never comes fails the check as well. The state is
    // read inside the callback, because after run() has returned it would no longer show the order
    // of the two.
    bool runningAtAllDone = true;
    controller.onAllDone = [&] {
        ++allDone;
        runningAtAllDone = controller.isRunning();
    };
    test::await(controller.run([](FontDownloadController& c) -> QCoro::Task<void> {
        for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            c.complete(key);
        }
        co_return;
    }));
    EXPECT_EQ(allDone, 1);
    EXPECT_FALSE(runningAtAllDone);
    EXPECT_DOUBLE_EQ(controller.progress(QStringLiteral("b")), 1.0);

    // A task that reports failure but returns keeps the error: no all-done.
    FontDownloadController failing(Fonts{{QStringLiteral("a"), QStringLiteral("A")}});
    failing.onAllDone = [&] { ++allDone; };
    test::await(failing.run([](FontDownloadController& c) -> QCoro::Task<void> {
        // The only font is complete, yet the fail() that follows decides the outcome, so allDone
        // stays at the 1 left by the first controller.
        c.complete(QStringLiteral("a"));
        c.fail();
        co_return;
    }));
    EXPECT_EQ(failing.error(), FontDownloadController::kFailText);
    EXPECT_EQ(allDone, 1);
}

TEST(FontDownloadController, ProgressIsClampedAndKeptInOrder) {
    FontDownloadController controller(Fonts{{QStringLiteral("z"), QStringLiteral("Zed")}});
    // Pairs of given and stored value: 1.7 is cut to 1, -0.2 raised to 0 and 0.25 kept. NaN needs
    // care of its own, since it is neither below 0 nor above 1 and would slip through a plain
    // range check.
    const QList<std::pair<double, double>> cases{{1.7, 1.0}, {-0.2, 0.0}, {0.25, 0.25}, {std::nan(""), 0.0}};
    for (const auto& [given, stored] : cases) {
        controller.setProgress(QStringLiteral("z"), given);
        EXPECT_DOUBLE_EQ(controller.progress(QStringLiteral("z")), stored) << given;
    }
    // A key missing from the constructor's list is accepted and put at the end. With z at 0 from
    // the NaN case and this one at 0.5, neither counts as done.
    controller.setProgress(QStringLiteral("extra"), 0.5);
    EXPECT_EQ(controller.progressKeys(), (QStringList{QStringLiteral("z"), QStringLiteral("extra")}));
    EXPECT_FALSE(controller.allSucceeded());
}

TEST(FontDownloadProgressDialog, FailedRunOffersTryAgainByKeyboardOnceAtATime) {
    FontDownloadController controller(Fonts{{QStringLiteral("https://h/A.ttf"), QStringLiteral("A")}});
    int cancelled = 0;
    QWidget window;
    // The window owns the dialog as its Qt parent, so the test does not delete it.
    auto* dialog = new FontDownloadProgressDialog(
        &controller, [&] { ++cancelled; }, &window);
    window.resize(540, 220);
    window.show();
    // isVisible() and focusWidget() depend on a window that is really shown, so the checks below
    // must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* failure = dialog->findChild<QLabel*>(QStringLiteral("fontDownloadFailure"));
    auto* retry = dialog->findChild<QWidget*>(QStringLiteral("retryButton"));
    auto* cancel = dialog->findChild<QWidget*>(QStringLiteral("cancelButton"));
    ASSERT_TRUE(failure && retry && cancel);

    int runs = 0;
    Completion<bool> release;
    // `release` is captured by value, yet completing the test's own object later frees the waiting
    // run, so the copies share one state. From the second run on the task stops at this wait,
    // which lets the test look at the dialog in the middle of a run.
    const FontDownloadController::Task task = [&runs, release](FontDownloadController& c) -> QCoro::Task<void> {
        ++runs;
        if (runs == 1) {
            throw std::runtime_error("x");
        }
        co_await release;
        c.complete(QStringLiteral("https://h/A.ttf"));
    };
    // The exception does not come out of await(): run() catches it, keeps its message as the error
    // and ends the run.
    test::await(controller.run(task));
    EXPECT_EQ(controller.error(), "x");
    EXPECT_FALSE(controller.isRunning());
    EXPECT_TRUE(failure->isVisible());
    // The user sees the general translated text, while the raw message "x" stays in error().
    EXPECT_EQ(failure->text(), translate(FontDownloadController::kFailText));
    EXPECT_TRUE(retry->isVisible() && cancel->isVisible());
    // The failure row takes the focus; Try Again pressed twice quickly starts one run.
    EXPECT_EQ(QApplication::focusWidget(), retry);
    // The retry waits on `release`, so it cannot finish between the two presses and make room for
    // another. `runs` therefore goes from 1 to 2, not to 3.
    QTest::keyClick(retry, Qt::Key_Space);
    QTest::keyClick(retry, Qt::Key_Return);
    EXPECT_TRUE(test::spinUntil([&] { return controller.isRunning(); }));
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(failure->isVisible());
    EXPECT_TRUE(controller.error().isEmpty());
    // The failure row had the focus and is now hidden; the focus must stay within the dialog or
    // keyboard users would lose their place.
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog);
    release.complete(true);
    EXPECT_TRUE(test::spinUntil([&] { return !controller.isRunning(); }));
    EXPECT_TRUE(controller.allSucceeded());
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(failure->isVisible());

    // fail() brings the failure row back outside a run too, so Cancel can be pressed without a
    // third run.
    controller.fail();
    EXPECT_TRUE(cancel->isVisible());
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(cancelled, 1);
}

TEST(FontDownloadProgressDialog, RowsFollowTheProgressWithFontForNamelessKeys) {
    FontDownloadController controller(
        Fonts{{QStringLiteral("upload_b.ttf"), QStringLiteral("Bee")}, {QStringLiteral("https://h/a.ttf"), {}}});
    FontDownloadProgressDialog dialog(&controller, {});
    // The second font has an empty name, so its row shows the translated "Font" instead of the
    // address.
    EXPECT_EQ(shownNames(dialog), (QStringList{QStringLiteral("Bee"), translate(QStringLiteral("Font"))}));
    controller.setProgress(QStringLiteral("upload_b.ttf"), 0.5);
    controller.setProgress(QStringLiteral("late"), 1.0);
    // Looked up only after the changes, because the unknown key "late" adds a row: two fonts were
    // given, three bars are found.
    const QList<QProgressBar*> bars = dialog.findChildren<QProgressBar*>();
    ASSERT_EQ(bars.size(), 3);
    // Progress is scaled to the bar's own maximum, so 0.5 is compared with half of it and not with
    // a fixed number.
    EXPECT_EQ(bars[0]->value(), bars[0]->maximum() / 2);
    EXPECT_EQ(bars[1]->value(), 0);
    EXPECT_EQ(bars[2]->value(), bars[2]->maximum());
    // This dialog is never shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the label would appear if the dialog were.
    EXPECT_FALSE(dialog.findChild<QLabel*>(QStringLiteral("fontDownloadFailure"))->isVisibleTo(&dialog));
}

}  // namespace
}  // namespace qp
