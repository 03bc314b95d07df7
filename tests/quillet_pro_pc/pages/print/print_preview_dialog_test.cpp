// The print preview dialog on the real printer state holder (scripted connectors, manual clock):
// which rows show for which job, the page indicator, the direction buttons, connecting and
// disconnecting while it is open, keyboard use, and a picture of it on an X server.
#include "quillet_pro_pc/pages/print_preview/print_preview_dialog.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <array>

#include "../device/printer_fixture.h"
#include "print_label_support.h"
#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/print_preview/canvas_page_indicator.h"
#include "quillet_pro_pc/render/canvas_size_preview.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;

// Tests here open a job with open(), drive the dialog through its widgets or through printer
// events on bloc, and call settleAll() before they read the result. Label pages are drawn by
// boxCapture instead of the editor, so no editor has to run.
class PrintPreviewDialogTest : public PrinterBlocFixture {
  protected:
    void SetUp() override {
        PrinterBlocFixture::SetUp();
        // The storage singleton outlives a test, so it is dropped before init() points it at this
        // fixture's settings.ini. A direction saved earlier in the process would otherwise be
        // preselected in the next dialog.
        StorageService::resetInstance();
        await(StorageService::instance().init(dir.filePath(QStringLiteral("settings.ini"))));
        AppSettingStorageService::resetNotifiers();
        // capture() hands out a reference to a process-wide hook. The old value is kept so that
        // TearDown can put it back for other suites.
        savedCapture = IpLabelItem::capture();
        IpLabelItem::capture() = [](CaptureDataItem request) { return boxCapture(std::move(request)); };
        start();
    }
    void TearDown() override {
        // The dialog goes first: it was given *bloc and a loader that captures this, and both must
        // still exist while it is destroyed. The settle() that follows lets leftover events run
        // before the hook, the storage and the printer fixture are taken down.
        dialog.reset();
        settle();
        IpLabelItem::capture() = savedCapture;
        StorageService::resetInstance();
        PrinterBlocFixture::TearDown();
    }
    // Shows a dialog for the given items and waits for it to come to rest. A second call builds
    // the new dialog before the assignment destroys the old one, so both exist for a moment.
    void open(std::vector<IpBaseItemPtr> items) {
        dialog = std::make_unique<PrintPreviewDialog>(DialogContext(), std::move(items), *bloc,
                                                      [this]() -> QCoro::Task<std::optional<PrinterSettingData>> {
                                                          // Reads row when the loader is called, not when the
                                                          // dialog is built, so a test may open the dialog
                                                          // first and set the printer's settings afterwards.
                                                          co_return std::optional<PrinterSettingData>(row);
                                                      });
        dialog->resize(816, 492);
        dialog->show();
        settleAll();
    }
    // Repeats because a finished preview task can post events, and handling those can start
    // further tasks. The wait of up to 2 s per round is not checked: a task still running at the
    // end does not fail here, so tests that need a picture wait for it themselves.
    void settleAll() {
        for (int i = 0; i < 10; ++i) {
            settle();
            if (dialog) {
                spinUntil([&] { return dialog->bloc()->pendingTasks() == 0; }, 2s);
            }
        }
    }
    // The item shares ownership of its own copy of the draw list, so it stays valid after the
    // local document is gone.
    std::shared_ptr<IpLabelItem> fixtureLabel() {
        const PatternModel doc = printFixtureDocument();
        return std::make_shared<IpLabelItem>(std::make_shared<QList<DrawAttributeItem>>(doc.drawInfo),
                                             geometryOf(doc.canvasInfo.size.width(), doc.canvasInfo.size.height()));
    }

    std::unique_ptr<PrintPreviewDialog> dialog;
    std::optional<PrinterSettingData> row;
    IpLabelItem::Capture savedCapture;
};

// Opens three kinds of job one after the other, since the visible rows depend on the number of
// items, the number of copies and whether the label has per-page content.
TEST_F(PrintPreviewDialogTest, RowsAndIndicatorFollowTheJob) {
    // One label without per-page content: no ranges, no indicator, no collation.
    open({pictureItem()});
    EXPECT_FALSE(dialog->pageRangeRow()->isVisible());
    EXPECT_FALSE(dialog->itemRangeRow()->isVisible());
    EXPECT_FALSE(dialog->imagePane()->indicator()->isVisible());
    EXPECT_FALSE(dialog->collateBox()->isVisible());
    EXPECT_EQ(dialog->printerButton()->nameLabel()->text(), QStringLiteral("Printer not connected"));
    EXPECT_TRUE(dialog->printerButton()->arrow()->isVisible());
    EXPECT_FALSE(dialog->printerButton()->settingsButton()->isVisible());

    // Two items and 3 copies.
    open({pictureItem(), pictureItem(50, 30, 60)});
    EXPECT_TRUE(dialog->itemRangeRow()->isVisible());
    EXPECT_EQ(dialog->itemRange()->range(), (FormNumberRangeField::Range{1, 2}));
    EXPECT_TRUE(dialog->imagePane()->indicator()->isVisible());
    EXPECT_EQ(dialog->imagePane()->indicator()->totalPages(), 2);
    QLineEdit* copies = dialog->copiesField()->lineEdit();
    copies->setFocus();
    // Selecting the old text makes the typed digit replace it; a field reading 1 would otherwise
    // end up as 13 or 31.
    copies->selectAll();
    QTest::keyClicks(copies, QStringLiteral("3"));
    settleAll();
    EXPECT_EQ(dialog->bloc()->state().printCount, 3);
    // Two items and 3 copies can be ordered in two ways, so the choice now appears, with collation
    // on by default.
    EXPECT_TRUE(dialog->collateBox()->isVisible());
    EXPECT_TRUE(dialog->collateSwitch()->value());

    // A serial label: pages 1 to 5.
    open({fixtureLabel()});
    EXPECT_TRUE(dialog->pageRangeRow()->isVisible());
    EXPECT_EQ(dialog->pageRange()->range(), (FormNumberRangeField::Range{1, 5}));
    EXPECT_EQ(dialog->imagePane()->indicator()->totalPages(), 5);
    QTest::mouseClick(dialog->imagePane()->indicator()->nextButton(), Qt::LeftButton);
    settleAll();
    // The index counts from 0, so 1 is the second of the five pages.
    EXPECT_EQ(dialog->bloc()->state().currentPreviewIndex, 1);
    // The page is rendered in the background and may arrive after settleAll() has given up
    // waiting, hence the longer wait of its own.
    ASSERT_TRUE(spinUntil([&] { return !dialog->imagePane()->picture().isNull(); }, 10s));
    // At the starting resolution of 8 dots per millimetre the 50 × 30 label gives 50 × 8 = 400 by
    // 30 × 8 = 240 pixels.
    EXPECT_EQ(dialog->imagePane()->picture().size(), QSize(400, 240));
}

TEST_F(PrintPreviewDialogTest, ADirectionButtonTurnsThePreviewAndIsRemembered) {
    open({pictureItem()});
    EXPECT_TRUE(dialog->directionButton(0)->isChecked());
    // Focus and the space bar are used instead of a click, which also shows that the direction can
    // be chosen from the keyboard.
    dialog->directionButton(1)->setFocus();
    QTest::keyClick(dialog->directionButton(1), Qt::Key_Space);
    settleAll();
    EXPECT_TRUE(dialog->directionButton(1)->isChecked());
    EXPECT_EQ(dialog->imagePane()->outline()->layoutModel().direction, 1);
    // The setting reaches storage some time after the button changes. Opening the second dialog
    // earlier could make it read the old direction.
    ASSERT_TRUE(spinUntil([] { return AppSettingStorageService::getPrintPreviewSetting().has_value(); }));
    open({pictureItem()});
    EXPECT_TRUE(dialog->directionButton(1)->isChecked());
    // Button numbers count quarter turns: 1 is 90°, 2 is 180°.
    EXPECT_EQ(dialog->directionButton(2)->accessibleName(), QStringLiteral("180°"));
}

TEST_F(PrintPreviewDialogTest, ConnectingBringsItemsToThePrinterResolutionAndDisconnectingKeepsThem) {
    auto item = pictureItem();
    open({item});
    // Set before the connection is made, because the loader hands this row out when the dialog
    // asks for the connected printer's settings.
    row = PrinterSettingData{QStringLiteral("x"), 0, 0, 8, 4, AutoDottedType::off, PaperType::blackMark};
    // 12 dots per millimetre differs from the items' initial 8, so a later dpi() of 12 can't be a
    // leftover default.
    const auto printer =
        usbPrinter(1, 4, LocalSupportPrinter::LM02, [](BasePrinterInfoTemplate& t) { t.dotsPerMM = 12; });
    bloc->add(PrinterEventConnectPrinter{printer});
    settle();
    // The clock is manual, so the pause during connecting ends only when the test moves time
    // forward. The settle() before it lets the connect event be handled first.
    advance(PrinterBloc::kConnectPauseMs);
    ASSERT_TRUE(spinUntil([&] { return NorvoPrinter::printerCommands() && !bloc->isConnectLocked(); }));
    settle();
    ASSERT_EQ(state().connectedPrinter, printer);
    settleAll();
    EXPECT_EQ(item->dpi(), 12);
    EXPECT_EQ(dialog->bloc()->state().printerSettingData, row);
    EXPECT_EQ(dialog->printerButton()->nameLabel()->text(), QStringLiteral("LP-4"));
    EXPECT_TRUE(dialog->printerButton()->settingsButton()->isVisible());
    bloc->add(PrinterEventDisconnectPrinter{});
    // Disconnecting also needs the clock to move, so each turn handles events and then adds 100 ms
    // until the printer is gone.
    ASSERT_TRUE(spinUntil([&] {
        settle();
        advance(100);
        return !state().connectedPrinter;
    }));
    settleAll();
    // Going back to 8 would throw away finished results, so the items stay at the last printer's
    // resolution.
    EXPECT_EQ(item->dpi(), 12) << "kept as they are";
    EXPECT_EQ(dialog->printerButton()->nameLabel()->text(), QStringLiteral("Printer not connected"));
}

// Languages switched again and again while a printer connects and goes again: each switch
// re-texts the open preview at once, and the printer's news in between shows in the language in
// force.
TEST_F(PrintPreviewDialogTest, LanguagesSwitchedWhileAPrinterComesAndGoesRetextThePreview) {
    open({pictureItem(), pictureItem()});
    const std::array languages{SupportedLanguage::german, SupportedLanguage::arabic, SupportedLanguage::japanese,
                               SupportedLanguage::english};
    // Counts the switches over the whole test; n % 4 picks the next language. English is last in
    // the list, so English is in force whenever n is a multiple of 4.
    size_t n = 0;
    // Switches to the next language and checks the texts before events are handled, so a dialog
    // that re-texts itself through a queued event would fail. The settle() and 100 ms at the end
    // move the connection on, which makes the following switch land at a different stage of it.
    auto switchAndCheck = [&] {
        const SupportedLanguage language = languages[n++ % languages.size()];
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
        const std::string code = SupportedLanguageExt::code(language).toStdString();
        EXPECT_EQ(dialog->printButton()->config().text, translate(QStringLiteral("Print"))) << code;
        EXPECT_EQ(dialog->collateSwitch()->accessibleName(), translate(QStringLiteral("Collate"))) << code;
        // While a connection is locked or a printer is connected the button may show something
        // else, so its text is checked here only in the idle state.
        if (!state().connectedPrinter && !bloc->isConnectLocked()) {
            EXPECT_EQ(dialog->printerButton()->nameLabel()->text(), translate(QStringLiteral("Printer not connected")))
                << code;
        }
        settle();
        advance(100);
    };
    bloc->add(PrinterEventConnectPrinter{usbPrinter(1, 4)});
    // No separate advance by the connect pause is needed: the 100 ms steps inside switchAndCheck
    // add up to it.
    ASSERT_TRUE(spinUntil([&] {
        switchAndCheck();
        return state().connectedPrinter && !bloc->isConnectLocked();
    }));
    EXPECT_EQ(dialog->printerButton()->nameLabel()->text(), QStringLiteral("LP-4"));
    bloc->add(PrinterEventDisconnectPrinter{});
    ASSERT_TRUE(spinUntil([&] {
        switchAndCheck();
        return !state().connectedPrinter;
    }));
    // Finishes the round so that English is left in force for the literal texts below and for
    // later tests. With n at 6, for example, two more switches bring Japanese and then English,
    // and n ends at 8.
    while (n % languages.size() != 0) {
        switchAndCheck();
    }
    settleAll();
    EXPECT_EQ(dialog->printerButton()->nameLabel()->text(), QStringLiteral("Printer not connected"));
}

TEST_F(PrintPreviewDialogTest, EveryControlIsNamedAndPrintIsReachedByKeyboard) {
    open({pictureItem(), pictureItem()});
    EXPECT_FALSE(dialog->printerButton()->accessibleName().isEmpty());
    EXPECT_EQ(dialog->collateSwitch()->accessibleName(), QStringLiteral("Collate"));
    dialog->printerButton()->setFocus();
    bool reached = false;
    // The limit of 40 keeps the test from looping forever if the tab order never reaches the print
    // button.
    for (int i = 0; i < 40 && !reached; ++i) {
        // The focused widget is looked up again for each key press, since the previous Tab moved
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = QApplication::focusWidget() == dialog->printButton();
    }
    EXPECT_TRUE(reached);
}

// Adds nothing to its base; the class name becomes a suite name of its own, which lets a test
// filter run the on-screen test separately.
class PrintPreviewXvfb : public PrintPreviewDialogTest {};

TEST_F(PrintPreviewXvfb, PreviewOfTheFixtureLabelOnScreen) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.print_xvfb)";
    }
    open({fixtureLabel()});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(spinUntil([&] { return !dialog->imagePane()->picture().isNull(); }, 10s));
    const QImage shot = grabSettled(*dialog);
    ASSERT_FALSE(shot.isNull());
    // QImage::save() does not create missing folders, so the path has to exist first.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/print_preview_xvfb.png")));
    // The label's black boxes reached the screen inside the preview pane.
    const QRect pane = dialog->imagePane()->geometry();
    int black = 0;
    for (int y = pane.top(); y < pane.bottom(); ++y) {
        for (int x = pane.left(); x < pane.right(); ++x) {
            // The comparison adds 1 for each nearly black pixel. Allowing greys below 40 keeps
            // boxes counted when scaling softens them.
            black += qGray(shot.pixel(x, y)) < 40;
        }
    }
    EXPECT_GT(black, 50);
}

}  // namespace
}  // namespace qp::test
