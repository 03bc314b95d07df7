/*
 * Drives toasts and the loading overlay inside the fixture's shown window and checks their look,
 * timing, stacking and handling of clicks. Time comes from a manual clock, so a toast's time runs
 * only when a test advances it, while settle() runs the posted events that finish showing and
 * deleting widgets. Loading and dialog calls return tasks that finish once their widget is closed,
 * which the tests wait for after dismissing it. The app-wide builders and the default mask colour
 * are shared static state, put back after each test.
 */
#include <QLabel>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "widget_test_support.h"

namespace qp {
namespace {

class OverlayTest : public test::HostWindowTest {
  protected:
    // A click at the widget's place in the window, found by the window's own hit testing.
    void clickThroughWindow(QWidget* w) {
        // The event goes to the native window, not to `w`, so whatever lies on top there receives
        // it; sending it to the widget itself would bypass an overlay.
        QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, w->mapTo(&window_, w->rect().center()));
        settle();
    }
    OverlayTest() : scope_(clock_) {}
    // This body runs before scope_ and clock_ are destroyed, so the last toast is dismissed while
    // the manual clock still exists. Without the resets, a builder or colour set in one test would
    // shape the next.
    ~OverlayTest() override {
        KWSmartDialogUtils::customToastBuilder() = {};
        KWSmartDialogUtils::customLoadingBuilder() = {};
        KWSmartDialogUtils::defaultMaskColor.reset();
        SmartDialog::dismissToast();
    }
    int visibleToasts() {
        int n = 0;
        for (auto* toast : window_.findChildren<AppToastContext*>()) {
            n += toast->isVisible() ? 1 : 0;
        }
        return n;
    }

    ManualTimerSource clock_;
    ScopedTimerSource scope_;
};

TEST_F(OverlayTest, ToastKindsReplaceEachOtherAndLastTwoSeconds) {
    AppToast::warning("Careful");
    auto* warning = dynamic_cast<AppWarningToastContext*>(SmartDialog::currentToast());
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->background(), QColor::fromRgba(0xFFFFFBE6));
    EXPECT_EQ(warning->border(), QColor::fromRgba(0xFFFFE58F));
    clock_.advance(1500);
    AppToast::success("Saved");
    settle();
    auto* success = dynamic_cast<AppSuccessToastContext*>(SmartDialog::currentToast());
    ASSERT_NE(success, nullptr);
    EXPECT_EQ(visibleToasts(), 1);
    // The new toast has its own full 2 s.
    clock_.advance(1999);
    // The clock is now at 3499 ms. Had the warning's timer survived the replacement, it would have
    // fired at 2000 and closed this toast.
    EXPECT_EQ(SmartDialog::currentToast(), success);
    clock_.advance(1);
    settle();
    EXPECT_EQ(SmartDialog::currentToast(), nullptr);
    EXPECT_EQ(visibleToasts(), 0);

    AppToast::success("Quick", AppToast::kTop, 500);
    clock_.advance(500);
    EXPECT_EQ(SmartDialog::currentToast(), nullptr);
}

TEST_F(OverlayTest, ErrorToastsStayLongEnoughToReadAndAreAnnounced) {
    QStringList announced;
    const QMetaObject::Connection listening =
        QObject::connect(&AccessibleDescriptor::announcements(), &AccessibleAnnouncements::announced,
                         [&announced](QWidget*, const QString& text) { announced << text; });
    struct Case {
        QString message;
        int shownMs;
    };
    // The expected times fit 2000 ms plus 80 ms a character, held between 5000 and 10000. The 21
    // characters of the first message give 3680, raised to 5000; 60 give 6800; 400 would give
    // 34000, cut to 10000.
    const Case cases[] = {{QStringLiteral("Network Connect Error"), 5000},
                          {QString(60, u'x'), 2000 + 60 * 80},
                          {QString(400, u'x'), 10000}};
    for (const Case& c : cases) {
        announced.clear();
        AppToast::error(c.message);
        settle();
        QWidget* shown = SmartDialog::currentToast();
        ASSERT_NE(dynamic_cast<AppErrorToastContext*>(shown), nullptr) << c.shownMs;
        EXPECT_EQ(announced, QStringList{c.message});
        clock_.advance(c.shownMs - 1);
        EXPECT_EQ(SmartDialog::currentToast(), shown) << c.shownMs;
        clock_.advance(1);
        settle();
        EXPECT_EQ(SmartDialog::currentToast(), nullptr) << c.shownMs;
    }
    QObject::disconnect(listening);
}

TEST_F(OverlayTest, ToastPlacementAndWrapping) {
    AppToast::error("Failed");
    QWidget* error = SmartDialog::currentToast();
    ASSERT_NE(dynamic_cast<AppErrorToastContext*>(error), nullptr);
    EXPECT_EQ(static_cast<AppToastContext*>(error)->background(), QColor::fromRgba(0xFFFFF2F0));
    const QRect g = error->geometry();
    EXPECT_NEAR(g.center().x(), window_.width() / 2, 1);
    // The toast sits 5 % down the room left over, not down the window: at 50 px tall in 800 px
    // that is 0.05 * 750 = 37.5, rounded to 38.
    EXPECT_EQ(g.top(), qRound(0.05 * (window_.height() - g.height())));
    // The double negative asks for the attribute to be set: clicks must pass through a toast to
    // what lies below.
    EXPECT_FALSE(error->testAttribute(Qt::WA_TransparentForMouseEvents) == false);

    KWSmartDialogUtils::showToast("Centre");
    QWidget* plain = SmartDialog::currentToast();
    EXPECT_EQ(plain->objectName(), "defaultToast");  // no builder anywhere: the default look
    EXPECT_NEAR(plain->geometry().center().y(), window_.height() / 2, 1);

    AppToast::warning(QString("long message ").repeated(200));
    QWidget* wide = SmartDialog::currentToast();
    EXPECT_LE(wide->width(), window_.width());
    EXPECT_GT(wide->height(), 15 + 15 + 40);  // several lines
}

TEST_F(OverlayTest, AppWideToastBuilderFallsBackToTheDefault) {
    // A builder that returns null declines, and the default look is used instead, so
    // currentToast() is still set and can be read below.
    KWSmartDialogUtils::customToastBuilder() = [](QWidget*, const QString&, QWidget*) -> QWidget* { return nullptr; };
    KWSmartDialogUtils::showToast("one");
    EXPECT_EQ(SmartDialog::currentToast()->objectName(), "defaultToast");
    KWSmartDialogUtils::customToastBuilder() = [](QWidget*, const QString& m, QWidget*) -> QWidget* {
        auto* label = new QLabel(m);
        label->setObjectName("pill");
        return label;
    };
    KWSmartDialogUtils::showToast("two");
    EXPECT_EQ(SmartDialog::currentToast()->objectName(), "pill");
    // A caller's builder wins over the app-wide one.
    KWSmartDialogUtils::showToast("three", {.builder = [](QWidget*, const QString&, QWidget*) -> QWidget* {
                                      auto* w = new QLabel("mine");
                                      w->setObjectName("mine");
                                      return w;
                                  }});
    EXPECT_EQ(SmartDialog::currentToast()->objectName(), "mine");
}

TEST_F(OverlayTest, LoadingOverlayMaskInputAndDismissal) {
    int taps = 0;
    auto* button = AppButton::primary([&] { ++taps; }, "Behind");
    button->setParent(&window_);
    button->setGeometry(100, 100, 120, 46);
    button->show();

    auto loading = KWSmartDialogUtils::showLoading();
    settle();
    ASSERT_TRUE(SmartDialog::isLoadingShown());
    QWidget* overlay = SmartDialog::loadingOverlay();
    EXPECT_EQ(overlay->geometry(), window_.rect());
    EXPECT_EQ(overlay->findChild<QWidget*>("defaultLoading")->findChild<QLabel*>("loadingMessage"), nullptr);
    // Before start-up sets a default: black at 46 %.
    EXPECT_NEAR(qGray(test::grabWindow(window_).pixel(5, 5)), 138, 2);
    // The overlay takes this press, so the count stays 0. The same click after dismissal counts 1,
    // which shows that this one was blocked and not merely off target.
    clickThroughWindow(button);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(loading.isReady());

    auto dismissed = KWSmartDialogUtils::dismissLoading();
    test::finish(dismissed);
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    test::finish(loading);
    clickThroughWindow(button);
    EXPECT_EQ(taps, 1);

    // After start-up: transparent, but still taking every press.
    KWSmartDialogUtils::defaultMaskColor = QColor(Qt::transparent);
    // No mask is passed, so defaultMaskColor applies; being transparent, it leaves the window's
    // white unchanged, though the overlay still covers the button.
    auto second = KWSmartDialogUtils::showLoading(std::nullopt, QString("Working"));
    settle();
    EXPECT_EQ(test::grabWindow(window_).pixel(5, 5), 0xFFFFFFFFu);
    ASSERT_NE(SmartDialog::loadingOverlay()->findChild<QLabel*>("loadingMessage"), nullptr);
    EXPECT_EQ(SmartDialog::loadingOverlay()->findChild<QLabel*>("loadingMessage")->text(), "Working");
    clickThroughWindow(button);
    EXPECT_EQ(taps, 1);
    // An explicit mask wins over the default.
    auto third = KWSmartDialogUtils::showLoading(QColor(255, 0, 0, 255));
    settle();
    test::finish(second);  // replaced: the first overlay is closed
    EXPECT_EQ(test::grabWindow(window_).pixel(5, 5), 0xFFFF0000u);
    SmartDialog::dismissLoading();
    test::finish(third);
}

TEST_F(OverlayTest, DismissWithoutOverlayChangesNothing) {
    auto dialog = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("open"); });
    settle();
    auto dismiss = KWSmartDialogUtils::dismissLoading();
    test::finish(dismiss);
    // Only the dialog's route is there: dismissing with no overlay shown must neither pop it nor
    // leave the dismissing task pending.
    EXPECT_EQ(RootNavigator::instance().routes().size(), 1);
    // The overlay stays above a dialog opened after it.
    auto loading = KWSmartDialogUtils::showLoading();
    auto later = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("later"); });
    settle();
    const auto children = window_.children();
    // Qt keeps child widgets in stacking order with the topmost last, so a higher index means
    // drawn above.
    EXPECT_GT(children.indexOf(SmartDialog::loadingOverlay()), children.indexOf(RootNavigator::instance().top()));
    SmartDialog::dismissLoading();
    test::finish(loading);
    // Closes both dialogs so that their tasks can finish; waiting for them first would spin until
    // the time limit.
    RootNavigator::instance().popUntilFirst();
    test::finish(dialog);
    test::finish(later);
}

}  // namespace
}  // namespace qp
