/*
 * Drives the PDialog dialogs in a host window with synthetic mouse and keyboard input and checks
 * the answers they give back. A dialog call returns a task at once; the test then acts on the
 * route on top of RootNavigator and reads the answer through finish(). The helpers of DialogTest
 * look at that top route, so with several dialogs open they reach the latest one until it is gone.
 * Titles, toasts, sizes and pixels are compared along the way. One test needs no window: it
 * compares the shadow picture kept in parts with the shadow painted whole.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "widget_test_support.h"

namespace qp {
namespace {

using test::click;
using test::finish;

// Shares the host window window_ of its base class with the tests and adds lookups into the dialog
// on top. The lookups give null instead of failing, so a test can also use them to state that a
// button or bar is absent.
class DialogTest : public test::HostWindowTest {
  public:
    // Settles before reading the navigator, so a dialog opened or popped just before the call is
    // seen in its settled state. The pointer belongs to the navigator's route and must not be kept
    // past the closing of that dialog.
    DialogRoute* top() {
        settle();
        return RootNavigator::instance().top();
    }
    // Finds a descendant of the top dialog by type and object name. Null means either no open
    // dialog or no such child, so a test that expects absence should know by other means that the
    // dialog is open.
    template <typename W>
    W* find(const char* name) {
        DialogRoute* route = top();
        return route ? route->findChild<W*>(name) : nullptr;
    }
    // Null in three cases: no dialog is open, the dialog has no title bar, or its bar has no close
    // button.
    AppButton* closeButton() {
        auto* bar = top() ? top()->findChild<PDialogAppBar*>() : nullptr;
        return bar ? bar->closeButton() : nullptr;
    }
    // Texts in English through the string table, as once the root view exists.
    struct EnglishTexts {
        // The old language is saved before it is overwritten. Tests that compare texts with
        // translate() hold one of these for their whole length.
        EnglishTexts() : saved(CurrentLanguage::value()) {
            CurrentLanguage::set(SupportedLanguage::english);
            TranslationScope::setRootViewMounted(true);
        }
        // Undoes the constructor in reverse order. The saved value is an optional, so a state in
        // which no language had been chosen is restored as well.
        ~EnglishTexts() {
            TranslationScope::setRootViewMounted(false);
            CurrentLanguage::set(saved);
        }
        std::optional<SupportedLanguage> saved;
    };
    // The point (5, 5) is in the coordinates of the route, near its top left corner. It hits the
    // barrier as long as the box does not reach that corner; the tests that tap inside the box use
    // the centre instead.
    void tapBarrier() { QTest::mouseClick(top(), Qt::LeftButton, {}, QPoint(5, 5)); }
    // Counts every route on the navigator, not just the top one. The cast to int lets it be
    // compared with plain literals without a signed and unsigned mismatch.
    int openCount() { return static_cast<int>(RootNavigator::instance().routes().size()); }
};

TEST_F(DialogTest, FrameReturnsNoneOnCloseOrBarrierAndTheValueItWasClosedWith) {
    // The type argument is the type of the answer. A dialog closed without a value completes its
    // task with an empty optional, which is what the close button and the barrier lead to here.
    auto closed = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("body"); },
                                                 {.title = QString("Settings")});
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->barrierColor(), QColor(Qt::transparent));
    click(closeButton());
    EXPECT_EQ(finish(closed), std::nullopt);

    auto barrier = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("body"); });
    // A tap inside the box that its content leaves unhandled is no tap on the barrier.
    QTest::mouseClick(top(), Qt::LeftButton, {}, top()->rect().center());
    settle();
    EXPECT_FALSE(barrier.isReady());
    tapBarrier();
    EXPECT_EQ(finish(barrier), std::nullopt);

    // With barrierDismissible off, neither a tap on the barrier nor one in the box may complete
    // the task, so the test has to end the dialog itself with pop(7).
    auto sticky = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("body"); },
                                                 {.barrierDismissible = false});
    tapBarrier();
    settle();
    EXPECT_FALSE(sticky.isReady());
    // A tap inside the box never closes it.
    QTest::mouseClick(top(), Qt::LeftButton, {}, top()->rect().center());
    settle();
    EXPECT_FALSE(sticky.isReady());
    DialogContext(top()).pop(7);
    EXPECT_EQ(finish(sticky), 7);

    auto wrongType = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("x"); });
    // The value does not match the int the dialog was opened for. The task must still complete,
    // and with none rather than a converted value.
    DialogContext(top()).pop(QString("seven"));
    EXPECT_EQ(finish(wrongType), std::nullopt);
    EXPECT_EQ(openCount(), 0);
}

TEST_F(DialogTest, PagesInsideTheDialogAndTheBackArrow) {
    // Filled in by the content builder below, which captures it by reference. It is used after
    // top() has settled the dialog, when the builder has run.
    PageContext firstPage;
    auto task = PDialog::showCustomDialog<bool>(&window_,
                                                [&](const DialogContext&, const PageContext& page) {
                                                    firstPage = page;
                                                    return new QLabel("first");
                                                },
                                                {.title = QString("Printer")});
    auto* firstBar = top()->findChild<PDialogAppBar*>();
    ASSERT_NE(firstBar, nullptr);
    EXPECT_EQ(firstBar->backButton(), nullptr);  // nothing to go back to on the first page

    // Set inside the page builder, so it is null until push() has built the second page.
    PDialogAppBar* secondBar = nullptr;
    // Taken from the route so that the second page's bar and the end of the test can close the
    // whole dialog, while firstPage moves between pages inside it.
    DialogContext dialog(top());
    firstPage.push([&](const PageContext& page) {
        auto* w = new QWidget;
        auto* column = new QVBoxLayout(w);
        secondBar = new PDialogAppBar(dialog, page, {.title = QString("Details")});
        column->addWidget(secondBar);
        column->addWidget(new QLabel("second"));
        return w;
    });
    settle();
    // The depth counts the first page too: one page at the start, two after the push, and one
    // again after the back arrow.
    EXPECT_EQ(firstPage.navigator()->depth(), 2);
    ASSERT_NE(secondBar->backButton(), nullptr);
    EXPECT_TRUE(secondBar->backButton()->isVisible());
    // The back button is a wrapper here; the part that takes the click is its inner button().
    click(secondBar->backButton()->button());
    settle();
    // Back one page inside the dialog, not out of it.
    EXPECT_EQ(firstPage.navigator()->depth(), 1);
    EXPECT_EQ(openCount(), 1);
    // Ends the dialog from outside its pages. The answer true shows that going back a page had not
    // completed the task already.
    dialog.pop(true);
    EXPECT_EQ(finish(task), true);
}

TEST_F(DialogTest, ShadowSwitchesAtWidth650AndTheDividerIsAlwaysThere) {
    // Both widths round to a box 650 pixels wide, so the size check below is the same for them.
    // The shadow is chosen on the unrounded width: 650.0 gets the large shadow and 649.9 the
    // medium one.
    for (const qreal width : {650.0, 649.9}) {
        auto task = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QWidget; },
                                                   {.dialogHeight = 300, .dialogWidth = width});
        // The cast is unchecked and relies on the dialog having been opened by PDialog, whose
        // surface is a DialogSurface.
        auto* surface = static_cast<DialogSurface*>(top()->surface());
        EXPECT_EQ(surface->shadows(),
                  width >= 650 ? AppDialogTheme::largeDialogBoxShadow() : AppDialogTheme::mediumDialogBoxShadow());
        EXPECT_EQ(surface->box()->size(), QSize(qRound(width), 300));
        // No title: no bar and no close button, but the divider heads the content.
        EXPECT_EQ(top()->findChild<PDialogAppBar*>(), nullptr);
        auto* divider = top()->findChild<DialogDivider*>();
        ASSERT_NE(divider, nullptr);
        EXPECT_EQ(divider->height(), 1);
        // Mapped into the box, the divider must start at y 0, which shows that nothing stands
        // above it when there is no title.
        EXPECT_EQ(divider->mapTo(surface->box(), QPoint(0, 0)).y(), 0);
        const QImage shot = test::grabWindow(window_);
        const QPoint boxTop = surface->box()->mapTo(&window_, QPoint(surface->box()->width() / 2, 0));
        // The pixel at the middle of the box's top edge must show the divider, fully opaque, not
        // the body or the shadow.
        EXPECT_EQ(shot.pixel(boxTop), 0xFFCACCCBu);
        // The shadow darkens the window just outside the box.
        const QPoint below =
            surface->box()->mapTo(&window_, QPoint(surface->box()->width() / 2, surface->box()->height() + 8));
        // Samples 8 pixels below the bottom edge, where the shadow falls. Plain white would give
        // 255, so a value under 250 needs some darkening.
        EXPECT_LT(qGray(shot.pixel(below)), 250);
        // Closed without a value and waited for, so that top() finds the next round's dialog and
        // not this one.
        DialogContext(top()).pop();
        finish(task);
    }
}

// The shadows kept in nine parts paint exactly the pixels of the whole picture, over the window and on
// their own, for the dialog sizes, the menus' shadows, boxes too small to be cut and odd sizes.
TEST(BoxShadowPictureTest, PaintsThePixelsOfTheWholePicture) {
    struct Case {
        QSize box;
        int extent;
        qreal radius;
        std::vector<BoxShadow> shadows;
    };
    // Two layers with opposite offsets, so the shadow reaches further on one side than on the
    // other and a mix-up of the parts would show.
    const std::vector<BoxShadow> menu{{QColor(0, 0, 0, 38), QPointF(4, 4), 10, 0},
                                      {QColor(0, 0, 0, 13), QPointF(-2, -2), 6, 0}};
    const std::vector<Case> cases{
        {{920, 600}, DialogSurface::kShadowExtent, DialogSurface::kRadius, AppDialogTheme::largeDialogBoxShadow()},
        {{408, 200}, DialogSurface::kShadowExtent, DialogSurface::kRadius, AppDialogTheme::mediumDialogBoxShadow()},
        {{301, 777}, DialogSurface::kShadowExtent, DialogSurface::kRadius, AppDialogTheme::smallDialogBoxShadow()},
        {{120, 90}, DialogSurface::kShadowExtent, DialogSurface::kRadius, AppDialogTheme::largeDialogBoxShadow()},
        {{160, 37}, 24, 4, menu},
        {{37, 400}, 24, 4, menu},
    };
    for (const Case& c : cases) {
        // The canvas adds the extent on both sides of the box. For the 160x37 box with extent 24
        // it is 208x85, with the box at (24, 24).
        const QSize canvas = c.box + QSize(2 * c.extent, 2 * c.extent);
        const QRect box(QPoint(c.extent, c.extent), c.box);
        const BoxShadowPicture picture(canvas, box, c.radius, c.shadows);
        EXPECT_EQ(picture.canvasSize(), canvas);
        const QImage whole = paintBoxShadows(canvas, QRectF(box), c.radius, c.shadows);
        // The opaque format checks the blending over a window colour. The premultiplied one starts
        // out transparent and so also compares the alpha that the picture leaves behind.
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            QImage expected(canvas, format);
            expected.fill(format == QImage::Format_RGB32 ? QColor(0xF5, 0xF6, 0xF7) : QColor(Qt::transparent));
            // Copied before anything is painted, so both images start from the same fill. QImage
            // detaches on the first write, so painting one does not touch the other.
            QImage actual = expected;
            {
                // The painter lives in its own block because it has to end before the image is
                // compared.
                QPainter p(&expected);
                p.drawImage(0, 0, whole);
            }
            {
                QPainter p(&actual);
                picture.paint(p);
            }
            EXPECT_EQ(actual, expected) << c.box.width() << "x" << c.box.height() << " format " << format;
        }
        // The saving is asked of boxes over 300 pixels in both directions: 920x600 and 301x777
        // here. Their stored part must take less than a quarter of the bytes of the whole picture.
        // Small boxes may not save anything.
        if (c.box.width() > 300 && c.box.height() > 300) {
            EXPECT_LT(qint64(picture.part().sizeInBytes()) * 4, whole.sizeInBytes());
        }
    }
}

TEST_F(DialogTest, MessageWithConfirmButtonsOnlyCallTheCallbacks) {
    int confirms = 0;
    auto task = PDialog::showMessageWithConfirmDialog<QString>(
        &window_, "Message",
        [&](const DialogContext& dc, const PageContext&) {
            // The first confirm returns without popping and the second one pops, which proves that
            // closing is left to the callback and that the button stays usable in between.
            if (++confirms == 2) {
                dc.pop(QString("done"));
            }
        },
        QString("Title"));
    EXPECT_EQ(top()->barrierColor(), QColor(Qt::transparent));
    click(find<AppButton>("cancelButton"));   // no onCancel: nothing happens
    click(find<AppButton>("confirmButton"));  // the callback keeps the dialog open
    settle();
    EXPECT_EQ(openCount(), 1);
    EXPECT_EQ(confirms, 1);
    click(find<AppButton>("confirmButton"));
    EXPECT_EQ(finish(task), QString("done"));

    // Here the title is left out and the callback pops at once, so a single click answers 1.
    auto single = PDialog::showMessageWithConfirmDialog<int>(
        &window_, "Only confirm", [](const DialogContext& dc, const PageContext&) { dc.pop(1); }, std::nullopt,
        {.showCancelButton = false});
    EXPECT_EQ(find<AppButton>("cancelButton"), nullptr);
    auto* confirm = find<AppButton>("confirmButton");
    ASSERT_NE(confirm, nullptr);
    // With the cancel button gone, the confirm button takes the whole row: 408 less 32 leaves 376
    // pixels.
    EXPECT_EQ(confirm->width(), 408 - 32);
    click(confirm);
    EXPECT_EQ(finish(single), 1);
}

TEST_F(DialogTest, YesNoAndDeleteAnswerFalseUnlessConfirmed) {
    // The action takes the fixture as a parameter and looks its button up when it runs, that is,
    // on the dialog opened in the same round.
    struct Case {
        const char* name;
        std::function<void(DialogTest&)> act;
        bool expected;
    };
    const Case cases[] = {
        {"confirm", [](DialogTest& t) { click(t.find<AppButton>("confirmButton")); }, true},
        {"cancel", [](DialogTest& t) { click(t.find<AppButton>("cancelButton")); }, false},
        {"close", [](DialogTest& t) { click(t.closeButton()); }, false},
        {"barrier", [](DialogTest& t) { t.tapBarrier(); }, false},
    };
    for (const auto& c : cases) {
        // The answer is a plain bool, so the close button and the barrier cannot be told apart
        // from cancel: all three give false. The save question further down keeps them apart.
        auto task = PDialog::showCancelConfirmDialog(&window_, "Sure?");
        EXPECT_EQ(top()->barrierColor(), DialogRoute::defaultBarrier()) << c.name;
        EXPECT_EQ(top()->findChild<PDialogAppBar*>()->titleLabel()->text(), "Tip");
        c.act(*this);
        EXPECT_EQ(finish(task), c.expected) << c.name;
    }

    auto remove = PDialog::showDeleteConfirmDialog(&window_);
    EXPECT_EQ(top()->barrierColor(), DialogRoute::defaultBarrier());
    // The dimming barrier darkens the window behind.
    EXPECT_LT(qGray(test::grabWindow(window_).pixel(5, 5)), 200);
    auto* message = top()->findChild<MessageText*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Are you sure you want to delete this?");
    click(find<AppButton>("deleteButton"));
    EXPECT_TRUE(finish(remove));

    // A colour passed in the options takes the place of the default dimming one.
    auto clear = PDialog::showDeleteConfirmDialog(&window_, {.barrierColor = QColor(Qt::transparent)});
    EXPECT_EQ(top()->barrierColor(), QColor(Qt::transparent));
    click(closeButton());
    EXPECT_FALSE(finish(clear));
}

TEST_F(DialogTest, InputDialogKeepsUntrimmedTextAndWarnsOnBlank) {
    auto task = PDialog::showInputDialog(&window_, QString("Name"), {.hintText = QString("Template name")});
    EXPECT_EQ(top()->barrierColor(), QColor(Qt::transparent));
    // Unlike the yes/no dialog, a tap on the barrier does not close this one, so typed text is not
    // lost by a stray click.
    EXPECT_FALSE(top()->barrierDismissible());
    auto* field = find<AppTextField>("inputField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(find<MessageText>("dialogMessage"), nullptr);
    field->editor()->setFocus();
    // Three spaces count as blank: confirm must leave the dialog open and show a warning toast.
    QTest::keyClicks(field->lineEdit(), "   ");
    click(find<AppButton>("confirmButton"));
    settle();
    EXPECT_EQ(openCount(), 1);
    // The cast gives null both when no toast is shown and when the current one is of another kind,
    // so the assertion covers both.
    auto* warning = dynamic_cast<AppWarningToastContext*>(SmartDialog::currentToast());
    ASSERT_NE(warning, nullptr);
    // This test holds no EnglishTexts, so the message is compared with the literal words. The next
    // test compares it with translate() of the same words.
    EXPECT_EQ(warning->message(), "Please Input Template Name");

    // Typed after the three spaces still in the field, which makes "   a ". The blank check
    // ignores the spaces, but the answer keeps them at both ends.
    QTest::keyClicks(field->lineEdit(), "a ");
    click(find<AppButton>("confirmButton"));
    EXPECT_EQ(finish(task), QString("   a "));

    // The field starts with the given text, yet cancel answers none and not "kept".
    auto cancelled = PDialog::showInputDialog(&window_, QString("Name"), {.initContent = QString("kept")});
    EXPECT_EQ(find<AppTextField>("inputField")->text(), "kept");
    click(find<AppButton>("cancelButton"));
    EXPECT_EQ(finish(cancelled), std::nullopt);

    // An empty message hides the sub-message too.
    auto* sub = new QLabel("sub");
    // The dialog may delete the label instead of hiding it. The guarded pointer turns null in that
    // case, and the check below accepts either outcome.
    QPointer<QLabel> subGuard(sub);
    auto hidden = PDialog::showInputDialog(&window_, QString("Name"), {.subMessage = sub});
    settle();
    EXPECT_TRUE(!subGuard || !subGuard->isVisible());
    click(closeButton());
    EXPECT_EQ(finish(hidden), std::nullopt);
}

TEST_F(DialogTest, InputMaxLengthAndClearedInputWarning) {
    EnglishTexts english;
    auto task = PDialog::showInputDialog(&window_, QString("Name"), {.maxLength = 30});
    auto* field = find<AppTextField>("inputField");
    field->editor()->setFocus();
    // Forty characters are typed against a limit of 30: the surplus is dropped and the first 30
    // stay.
    QTest::keyClicks(field->lineEdit(), QString(40, QChar('k')));
    EXPECT_EQ(field->text().size(), 30);
    // Clearing a field that had text must lead to the same warning as a field that was never
    // filled.
    click(field->clearButton());
    EXPECT_EQ(field->text(), "");
    click(find<AppButton>("confirmButton"));
    auto* warning = dynamic_cast<AppWarningToastContext*>(SmartDialog::currentToast());
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->message(), translate("Please Input Template Name"));
    EXPECT_EQ(openCount(), 1);
    click(closeButton());
    finish(task);
}

TEST_F(DialogTest, PasswordDialogHeightsAndErrorLine) {
    // The second argument is the error text. Without one the box is 240 high; the retry below
    // passes one and gets 255, which makes room for the error line.
    auto plain = PDialog::showPasswordDialog(&window_, std::nullopt, QString("report.pdf"));
    auto* surface = static_cast<DialogSurface*>(top()->surface());
    EXPECT_EQ(surface->box()->size(), QSize(430, 240));
    EXPECT_EQ(top()->findChild<PDialogAppBar*>()->titleLabel()->text(), "The current PDF is encrypted.");
    auto* field = find<AppTextField>("inputField");
    EXPECT_TRUE(field->isMasked());
    // Confirming an empty password shows a toast and keeps the dialog open, so the same field can
    // be filled in next.
    click(find<AppButton>("confirmButton"));
    auto* warning = dynamic_cast<AppWarningToastContext*>(SmartDialog::currentToast());
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->message(), "Password cannot be empty");
    field->editor()->setFocus();
    QTest::keyClicks(field->lineEdit(), "pw");
    click(find<AppButton>("confirmButton"));
    EXPECT_EQ(finish(plain), QString("pw"));

    auto retry =
        PDialog::showPasswordDialog(&window_, QString("Wrong password, please re-enter"), QString("report.pdf"));
    // Fetched again because the first surface belonged to the dialog that has just closed.
    surface = static_cast<DialogSurface*>(top()->surface());
    EXPECT_EQ(surface->box()->size(), QSize(430, 255));
    auto* error = find<MessageText>("errorText");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    click(closeButton());
    EXPECT_EQ(finish(retry), std::nullopt);
}

TEST_F(DialogTest, SaveQuestionAnswersTrueFalseOrNone) {
    struct Case {
        const char* button;
        std::optional<bool> expected;
    };
    // An empty button name stands for the title bar's close button. It must answer none, so a
    // caller can tell leaving the question from saying no.
    for (const Case c : {Case{"confirmButton", true}, Case{"cancelButton", false}, Case{"", std::nullopt}}) {
        auto task = PDialog::showSavaTemplate(&window_);
        EXPECT_FALSE(top()->barrierDismissible());
        if (*c.button) {
            click(find<AppButton>(c.button));
        } else {
            click(closeButton());
        }
        EXPECT_EQ(finish(task), c.expected) << c.button;
    }
}

TEST_F(DialogTest, LoginExpiredNoticeIsShownOnceAndClosesOtherDialogsFirst) {
    EnglishTexts english;
    // Two open dialogs of different kinds, so that the notice has something to close.
    auto other = PDialog::showCustomDialog<int>(&window_, [](auto&, auto&) { return new QLabel("busy"); });
    auto account = PDialog::showAccountDialog([](auto&, auto&, auto&) { return new QLabel("login"); }, {}, &window_);
    EXPECT_EQ(openCount(), 2);
    // Called twice in a row on purpose. The count goes from two dialogs to one: both earlier ones
    // are completed, and the second call adds no second notice.
    PDialog::showTokenExpiredDialog(&window_);
    PDialog::showTokenExpiredDialog(&window_);
    EXPECT_EQ(finish(other), std::nullopt);
    finish(account);
    EXPECT_EQ(openCount(), 1);
    EXPECT_TRUE(PDialog::isTokenExpiredNoticeOpen());
    // The notice has no close button, no cancel button and no dismissible barrier, so the confirm
    // button is what the user has to press.
    EXPECT_EQ(closeButton(), nullptr);
    EXPECT_EQ(find<AppButton>("cancelButton"), nullptr);
    EXPECT_FALSE(top()->barrierDismissible());
    EXPECT_EQ(top()->findChild<MessageText*>()->text(), translate("Token Expired Content"));
    click(find<AppButton>("confirmButton"));
    // Waits for the flag itself instead of assuming that it has dropped when the click returns.
    // While it is set, a further call opens nothing.
    ASSERT_TRUE(test::spinUntil([] { return !PDialog::isTokenExpiredNoticeOpen(); }));
    EXPECT_EQ(openCount(), 0);
    // Once the notice has been confirmed, the guard is released and the next call shows it again.
    PDialog::showTokenExpiredDialog(&window_);
    EXPECT_EQ(openCount(), 1);
    click(find<AppButton>("confirmButton"));
    ASSERT_TRUE(test::spinUntil([] { return !PDialog::isTokenExpiredNoticeOpen(); }));
}

TEST_F(DialogTest, AccountDialogPagesAndClose) {
    // The builder gets two page contexts. This keeps the last one, whose navigator holds the pages
    // that the account bar goes back through.
    PageContext inner;
    PDialogAccountBar* firstBar = nullptr;
    bool wrapped = false;
    auto task = PDialog::showAccountDialog(
        [&](const DialogContext& dc, const PageContext&, const PageContext& page) {
            inner = page;
            auto* w = new QWidget;
            auto* column = new QVBoxLayout(w);
            firstBar = new PDialogAccountBar(dc, page);
            column->addWidget(firstBar);
            return w;
        },
        [&](const DialogContext&, QWidget* row) {
            wrapped = true;
            return row;
        },
        &window_);
    EXPECT_TRUE(wrapped);
    auto* surface = static_cast<DialogSurface*>(top()->surface());
    EXPECT_EQ(surface->box()->size(), QSize(920, 600));
    EXPECT_EQ(surface->shadows(), AppDialogTheme::largeDialogBoxShadow());
    EXPECT_FALSE(top()->barrierDismissible());
    ASSERT_NE(top()->findChild<AccountSideWidget*>(), nullptr);
    EXPECT_EQ(top()->findChild<AccountSideWidget*>()->width(), 420);
    // The account bar has a back button on the first page too, but hidden. PDialogAppBar returns
    // null there instead, so the two need different checks.
    EXPECT_FALSE(firstBar->backButton()->isVisible());

    PDialogAccountBar* secondBar = nullptr;
    DialogContext dialog(top());
    inner.push([&](const PageContext& page) {
        secondBar = new PDialogAccountBar(dialog, page);
        return secondBar;
    });
    settle();
    EXPECT_TRUE(secondBar->backButton()->isVisible());
    click(secondBar->backButton());
    settle();
    EXPECT_EQ(inner.navigator()->depth(), 1);
    EXPECT_EQ(openCount(), 1);
    // The first bar is still alive after the trip to the second page, so the page below was kept
    // and not rebuilt.
    click(firstBar->closeButton());
    finish(task);
    EXPECT_EQ(openCount(), 0);
}

TEST_F(DialogTest, TitleGivenByKeyFollowsALiveLanguageSwitch) {
    EnglishTexts english;
    const QStringList keys{QStringLiteral("Printing"), QStringLiteral("Print Preview"),
                           QStringLiteral("Excel data source")};
    // Keeps the tasks of all the dialogs until the test ends, as they stay open at the same time.
    std::vector<Completion<std::any>> open;
    for (const QString& key : keys) {
        open.push_back(PDialog::openCustomDialog(&window_, nullptr, {.titleKey = key}));
        ASSERT_EQ(PDialog::shownTitle(top()), translate(key)) << key.toStdString();
    }
    // A title given as text stays as it was given.
    open.push_back(PDialog::openCustomDialog(&window_, nullptr, {.title = QStringLiteral("As given")}));
    // A copy, so the indexes stay valid while dialogs are popped at the end. The order is that of
    // opening, so routes[i] belongs to keys[i] and the dialog with the fixed title comes last.
    const auto routes = RootNavigator::instance().routes();
    ASSERT_EQ(routes.size(), keys.size() + 1);
    // English comes last, so the titles must also find their way back after right-to-left Arabic.
    for (SupportedLanguage language :
         {SupportedLanguage::german, SupportedLanguage::arabic, SupportedLanguage::english}) {
        // The stored language is set first, then applied to the open views. Settling before the
        // comparison lets the titles catch up with translate().
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
        settle();
        for (int i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(PDialog::shownTitle(routes[i]), translate(keys[i]))
                << SupportedLanguageExt::code(language).toStdString() << " " << keys[i].toStdString();
        }
        EXPECT_EQ(PDialog::shownTitle(routes.back()), QStringLiteral("As given"));
        if (language != SupportedLanguage::english) {
            EXPECT_NE(PDialog::shownTitle(routes[0]), keys[0]);  // the language really changed
        }
    }
    // Closes from the top of the stack downwards, so the dialog popped is the topmost one each
    // time.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        DialogContext(*it).pop();
    }
    settle();
    EXPECT_EQ(openCount(), 0);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

TEST_F(DialogTest, TabStaysInsideTheDialogAndTheBarTakesLeadingAndOnClose) {
    // A focusable field in the window outside the dialog. It is where Tab could land if focus were
    // not kept inside.
    auto* behind = new QLineEdit(&window_);
    behind->setGeometry(10, 10, 100, 30);
    behind->show();
    int closes = 0;
    auto task = PDialog::showCustomDialog<int>(&window_, [&](const DialogContext& dc, const PageContext& pc) {
        auto* w = new QWidget;
        auto* column = new QVBoxLayout(w);
        // The counter is captured by reference and lives in the test body, which waits for the
        // dialog to finish before it returns.
        column->addWidget(new PDialogAppBar(
            dc, pc, {.title = QString("Own bar"), .onClose = [&] { ++closes; }, .leading = new QLabel("lead")}));
        auto* a = new QLineEdit;
        a->setObjectName("a");
        auto* b = new QLineEdit;
        b->setObjectName("b");
        column->addWidget(a);
        column->addWidget(b);
        return w;
    });
    auto* a = find<QLineEdit>("a");
    auto* b = find<QLineEdit>("b");
    a->setFocus();
    // Six presses are more than the two fields, so focus has to move on from them and still stay
    // within the dialog.
    for (int i = 0; i < 6; ++i) {
        // Sent to whichever widget has focus at that moment. The assertion below ends the test if
        // focus is lost, since the next press would have no target.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && top()->isAncestorOf(focus)) << i;
        EXPECT_NE(focus, behind);
    }
    EXPECT_TRUE(a->hasFocus() || b->hasFocus() || top()->isAncestorOf(QApplication::focusWidget()));
    auto* bar = top()->findChild<PDialogAppBar*>();
    EXPECT_EQ(bar->backButton(), nullptr);  // the leading view takes the back place
    click(bar->closeButton());
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(openCount(), 1);  // onClose replaces the default close
    // The dialog is still open after its close button was clicked, so the test ends it with a
    // value of its own.
    DialogContext(top()).pop(3);
    EXPECT_EQ(finish(task), 3);
}

}  // namespace
}  // namespace qp
