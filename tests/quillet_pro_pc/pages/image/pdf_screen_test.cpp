// The PDF page: the start view (tutorial banner, drop zone, file list) and its keyboard use, the
// pages of an opened file with Close, the layout dialog and the names screen readers hear.
#include "quillet_pro_pc/pages/image/pdf_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <opencv2/imgcodecs.hpp>

#include "../../../norvo_picture/pdf_test_support.h"
#include "../../persist/persist_fixture.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "pdf_sheets.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/image_workspace.h"
#include "quillet_pro_pc/pages/image/pdf_history.h"
#include "quillet_pro_pc/pages/image/pdf_list_section.h"
#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"
#include "quillet_pro_pc/pages/image/pdf_start_sections.h"
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp::test {
namespace {

// Runs the PDF page inside one real, active window and drives it mostly with key events sent to
// whatever widget has the focus. SetUp makes that window the host of dialogs and toasts;
// openScreen then fills the history and builds the page as its child. Tests read results from the
// page's PdfState, the top route of RootNavigator and the current toast. Loading, dialogs and
// database writes finish later than the key press that starts them, so tests wait with spinUntil
// on a condition and use settle only for events already queued. TearDown takes the page down
// before the services it uses.
class PdfScreenTest : public PersistFixture {
  protected:
    // The window is shown and activated before any page exists, because
    // QApplication::focusWidget() stays null without an active window and every keyboard step
    // depends on it. A fatal failure here makes gtest skip the test body.
    void SetUp() override {
        PersistFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // Texts in the language of the application, as in the running window.
        mounted = TranslationScope::isRootViewMounted();
        // This flag is static and outlives the fixture, so the value read just before is restored
        // in TearDown; otherwise later tests in the process would inherit it.
        TranslationScope::setRootViewMounted(true);
        initDatabaseService();
        window.resize(1280, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        RootNavigator::instance().setHost(&window);
        KWSmartDialogUtils::builder()(&window, &window);
    }
    // The order matters: the page goes first, so none of its widgets is left when the session
    // manager is disposed, and disposal is awaited before the instance is reset. Dialogs and
    // toasts are closed while the window is still their host. Deleting a null screen is fine for a
    // test that opened none.
    void TearDown() override {
        delete screen;
        await(PdfSessionManager::instance().dispose());
        PdfSessionManager::resetInstance();
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissToast();
        // Dialogs and toasts may be released with deleteLater, and processEvents() does not run
        // deferred deletions by itself. They are flushed here so that nothing is destroyed after
        // its host has been withdrawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        SmartDialog::install(nullptr, {}, {});
        RootNavigator::instance().setHost(nullptr);
        TranslationScope::setRootViewMounted(mounted);
        PersistFixture::TearDown();
    }

    // Files listed in the history (the first one newest), then the screen opened.
    void openScreen(const QStringList& paths = {}) {
        QList<PdfFile> files;
        for (const QString& path : paths) {
            files << PdfFile::fromPath(path);
        }
        // With no paths nothing is saved, so the page shows whatever the history already holds.
        // The wait below then expects a count of 0, which means such a call needs an empty
        // history.
        if (!files.isEmpty()) {
            // Awaited before the page is constructed, so that its first load already finds the
            // files.
            await(PdfStateHistoryManager::savePdfFiles(files));
        }
        // A second call replaces the page. Every pointer taken from the earlier one (list, rows,
        // banner, buttons) dangles afterwards and must be fetched again through screen.
        delete screen;
        screen = new PdfScreen(&window);
        screen->resize(window.size());
        screen->show();
        // The count alone is not enough: for an empty list it can be 0 while loading is still
        // under way. Both conditions together mark a page that is ready for keys.
        ASSERT_TRUE(spinUntil(
            [&] { return screen->state()->fileCount() == paths.size() && !screen->state()->isLoadingValue(); }));
        settle();
    }
    // Just a PDF header without pages. That is enough for a row in the list, but a file that a
    // test opens has to come from writePdf or write24Up.
    QString emptyPdf(const QString& name) { return writeFile(dir, name, QByteArray("%PDF-1.4\n")); }
    // Handling one event can post another, such as a focus change followed by a repaint, so the
    // queue is drained five times. The rounds are bounded and wait for nothing, so work on timers
    // or other threads needs spinUntil instead.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // The focus is looked up on each call, so consecutive presses follow it into a menu or dialog
    // that the previous press opened. The return type is void because ASSERT macros require it; a
    // failure ends this helper, not the calling test.
    static void press(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key);
        settle();
    }
    // Tab until the widget has the focus (at most a hundred presses).
    static bool tabTo(QWidget* target) {
        // The check comes before the press: a target that already has the focus costs no Tab, and
        // one 99 Tabs away is the furthest that still counts. Reaching a widget this way, unlike
        // setFocus, also proves that it is in the tab order.
        for (int i = 0; i < 100; ++i) {
            if (QApplication::focusWidget() == target) {
                return true;
            }
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr) {
                return false;
            }
            QTest::keyClick(focus, Qt::Key_Tab);
            settle();
        }
        return false;
    }
    // Gives the kind and message of the current toast. A dynamic_cast of null yields null, so with
    // no toast on screen, or one of another kind, the result is a pair of empty strings and
    // comparisons fail instead of crashing.
    std::pair<QString, QString> toast() const {
        QWidget* shown = SmartDialog::currentToast();
        if (dynamic_cast<AppSuccessToastContext*>(shown)) {
            return {QStringLiteral("success"), static_cast<AppToastContext*>(shown)->message()};
        }
        if (dynamic_cast<AppWarningToastContext*>(shown)) {
            return {QStringLiteral("warning"), static_cast<AppToastContext*>(shown)->message()};
        }
        return {};
    }
    // Reads the name through the accessibility interface, so a test checks what a screen reader
    // gets rather than the visible text. A widget without an interface gives an empty string.
    static QString nameOf(QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    // grab() renders the widget tree itself, so this works without a display server. A failed save
    // is reported but does not stop the test.
    void saveShot(const QString& name) {
        QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
        EXPECT_TRUE(window.grab().save(QStringLiteral(QP_ARTIFACT_DIR "/") + name));
    }

    // Declared before the window and therefore destroyed after it: the folder with the test files
    // is removed only once no widget is left.
    QTemporaryDir dir;
    QWidget window;
    // A child of the window, yet deleted explicitly in openScreen and TearDown. Qt takes a deleted
    // child off its parent's list, so the window does not delete it a second time.
    PdfScreen* screen = nullptr;
    bool mounted = false;
};

TEST_F(PdfScreenTest, AnEmptyListShowsNoDataAndNoHeader) {
    openScreen();
    PdfListSectionWidget* list = screen->listSection();
    // isVisible() is true only when all ancestors are shown too, so these checks rely on the
    // window having been shown in SetUp.
    EXPECT_TRUE(list->emptyView()->isVisible());
    EXPECT_FALSE(list->listView()->isVisible());
    EXPECT_TRUE(screen->startView()->isVisible());
    // While no file is open the source text is a prompt; once one is open it is the file's name,
    // as the opening test checks.
    EXPECT_EQ(ImportFileSelector::sourceText(*screen->state()), translate(QStringLiteral("请选择PDF文件")));
    EXPECT_FALSE(screen->operationBar()->fnskuSection()->isVisible());
    saveShot(QStringLiteral("pdf_screen_empty.png"));
}

// One long sequence in which the ticks carry over from step to step, so moving a block changes
// what the later ones start from.
TEST_F(PdfScreenTest, TicksDeletePrintAndTheRowMenuByKeyboard) {
    // The order given is the order of the rows: Label.pdf is index 0 and b.pdf index 1. All
    // indexes below depend on it.
    openScreen({emptyPdf(QStringLiteral("Label.pdf")), emptyPdf(QStringLiteral("b.pdf"))});
    PdfListSectionWidget* list = screen->listSection();
    ASSERT_EQ(list->rows().size(), 2);
    EXPECT_EQ(nameOf(list->rows()[0]), QStringLiteral("Label.pdf"));
    EXPECT_FALSE(list->deleteButton()->isVisible());
    saveShot(QStringLiteral("pdf_screen_list.png"));

    // Print with nothing ticked warns and opens nothing.
    list->printButton()->setFocus();
    press(Qt::Key_Space);
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"), translate(QStringLiteral("请先选择要打印的文件"))));
    // isEmpty() speaks of opened pages, not of the list, which still holds two files here.
    EXPECT_TRUE(screen->state()->isEmpty());

    // The select-all box ticks everything, and a second press clears it; Delete follows the ticks.
    list->selectAllBox()->setFocus();
    press(Qt::Key_Space);
    EXPECT_TRUE(screen->state()->isAllSelectedFile());
    EXPECT_TRUE(list->deleteButton()->isVisible());
    press(Qt::Key_Space);
    EXPECT_FALSE(screen->state()->hasSelectedFiles());
    EXPECT_FALSE(list->deleteButton()->isVisible());
    // Tabbing starts from the select-all box, which kept the focus. Ticking just the second row
    // gives the index list {1}, and one tick out of two is enough to show Delete.
    ASSERT_TRUE(tabTo(list->rows()[1]->tickBox()));
    press(Qt::Key_Space);
    EXPECT_EQ(screen->state()->selectedIndexes(), QList<int>({1}));
    EXPECT_TRUE(list->deleteButton()->isVisible());

    // The row menu: Rename pre-fills the name without ".pdf"; "Invoice" is stored as Invoice.pdf.
    ASSERT_TRUE(tabTo(list->rows()[0]->menuButton()));
    press(Qt::Key_Return);
    // The panel is fetched only after Return has opened the menu. The next Return goes to the
    // focus as well and picks the first entry, Rename, which is why the order of the entries is
    // checked before it.
    AppContextMenuPanel* panel = list->rows()[0]->menu()->panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->items().size(), 2);
    EXPECT_EQ(panel->items()[0].title, translate(QStringLiteral("Rename")));
    EXPECT_EQ(panel->items()[1].title, translate(QStringLiteral("Delete")));
    press(Qt::Key_Return);
    // top() is null while no dialog is open, which makes it the signal for both opening and
    // closing throughout these tests.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* field = RootNavigator::instance().top()->findChild<AppTextField*>(QStringLiteral("inputField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Label"));
    // Without selecting the old text, the typed characters would be added to it, as in
    // "LabelInvoice".
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Invoice"));
    auto* confirm = RootNavigator::instance().top()->findChild<QWidget*>(QStringLiteral("confirmButton"));
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    ASSERT_TRUE(
        spinUntil([&] { return screen->state()->pdfFileList().at(0).displayName == QStringLiteral("Invoice.pdf"); }));
    // The state changes first and the rows follow, so they are waited for separately. rows() is
    // read anew in each poll, so the wait holds whether the row is updated or replaced.
    ASSERT_TRUE(spinUntil([&] {
        return list->rows().size() == 2 && list->rows()[0]->nameLabel()->toolTip() == QStringLiteral("Invoice.pdf");
    }));
    EXPECT_EQ(screen->state()->selectedIndexes(), QList<int>({1}));  // the ticks stay
    // After a dialog closes the focus has to land on some widget; with none, a keyboard user would
    // have nowhere to go on from.
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(PdfScreenTest, OpeningAFileShowsItsPagesAndCloseReturnsToTheList) {
    // One A4 page in points with a black block, so that the page is not blank when it is
    // processed.
    const QString doc =
        writePdf(dir, QStringLiteral("doc.pdf"),
                 {{{595, 842}, [](QPainter& p) { p.fillRect(QRectF(100, 100, 300, 200), Qt::black); }}});
    openScreen({doc, emptyPdf(QStringLiteral("other.pdf"))});
    PdfListSectionWidget* list = screen->listSection();
    // The second row is ticked while the first one is opened, which keeps "ticked" and "open"
    // apart. The tick has to survive opening and closing.
    screen->state()->toggleSelect(1);
    list->rows()[0]->setFocus();
    press(Qt::Key_Return);
    // The workspace can be visible while its pages are still loading, hence both conditions.
    // Rendering gets up to a minute because it can be slow on a busy machine.
    ASSERT_TRUE(spinUntil([&] { return screen->workspace()->isVisible() && !screen->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(ImportFileSelector::sourceText(*screen->state()), QStringLiteral("doc.pdf"));
    EXPECT_TRUE(screen->operationBar()->fnskuSection()->isVisible());
    EXPECT_FALSE(screen->operationBar()->fnskuSwitch()->value());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    saveShot(QStringLiteral("pdf_screen_pages.png"));

    // The tools by keyboard, then Close: the list again with its files and ticks.
    ToolMenu* pages = screen->workspace()->canvas()->toolMenu();
    AppButton* close = screen->workspace()->canvas()->closeMenu()->closeButton();
    EXPECT_TRUE(pages->cropButton()->isVisible());
    EXPECT_EQ(nameOf(pages->cropButton()), translate(QStringLiteral("PDF Editing")));
    // The starting turn comes from the configuration, so it is read rather than assumed. The
    // button toggles: from no turn it sets clockwise90, and from clockwise90 it goes back to no
    // turn.
    const auto before = screen->state()->rotateOptionsValue();
    ASSERT_TRUE(tabTo(pages->rotateRightButton()));
    press(Qt::Key_Space);
    EXPECT_EQ(screen->state()->rotateOptionsValue(),
              before == RotateOptions::clockwise90 ? std::nullopt : std::optional(RotateOptions::clockwise90));
    ASSERT_TRUE(tabTo(close));
    press(Qt::Key_Space);
    // The question first: Cancel keeps the pages, Confirm closes.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* cancel = RootNavigator::instance().top()->findChild<QWidget*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    // Only once the dialog has gone is it certain that Cancel was handled; checking the state
    // earlier would pass even if the pages were about to close.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() == nullptr; }));
    EXPECT_FALSE(screen->state()->isEmpty());
    close->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* confirm = RootNavigator::instance().top()->findChild<QWidget*>(QStringLiteral("confirmButton"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    ASSERT_TRUE(spinUntil([&] { return screen->state()->isEmpty(); }));
    EXPECT_TRUE(screen->startView()->isVisible());
    // Closing empties the opened pages but not the list: isEmpty() is true while both files are
    // still counted.
    EXPECT_EQ(screen->state()->fileCount(), 2);
    EXPECT_EQ(screen->state()->selectedIndexes(), QList<int>({1}));
    EXPECT_FALSE(screen->state()->hasFnskuType());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(PdfScreenTest, TheSidePanelTextsFitInLongerLanguagesWithAPageOpen) {
    // A blank page will do, since only the texts of the side panel are measured.
    const QString doc = writePdf(dir, QStringLiteral("doc.pdf"), {{{595, 842}, [](QPainter&) {}}});
    openScreen({doc});
    screen->listSection()->rows()[0]->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return screen->workspace()->isVisible() && !screen->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    QWidget* side = screen->operationBar();
    // Collects visible labels only, so sections hidden in the present state do not take part in
    // the comparison.
    auto texts = [side] {
        QStringList all;
        for (QLabel* label : side->findChildren<QLabel*>()) {
            if (label->isVisible()) all << label->text();
        }
        return all;
    };
    // Taken before the language changes. If the texts did not differ from this list later, the
    // overflow checks would be measuring the same strings again and prove nothing.
    const QStringList english = texts();
    inLongerLanguages([&](const std::string& name) {
        EXPECT_NE(texts(), english) << name;
        EXPECT_EQ(overflowingLabels(side), QStringList()) << name;
        EXPECT_EQ(overflowingButtons(side), QStringList()) << name;
    });
}

TEST_F(PdfScreenTest, TheStartViewTakesDroppedPdfFilesAndWarnsAboutOthers) {
    openScreen();
    FileDropZone* zone = screen->addSection()->dropZone();
    EXPECT_EQ(zone->firstLine(), translate(QStringLiteral("点击或拖拽PDF文件到此处")));
    EXPECT_EQ(zone->height(), 120);
    // Sends a drag-enter and then the drop, the order in which Qt delivers them. sendEvent handles
    // each event before it returns, so the mime data on the stack outlives both.
    auto drop = [&](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent event(QPointF(zone->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &event);
        settle();
    };
    // A file of another type gives a warning and leaves the list as it was, with 0 files.
    drop(writeFile(dir, QStringLiteral("notes.txt"), QByteArray("notes")));
    EXPECT_EQ(toast(), std::make_pair(QStringLiteral("warning"),
                                      translate(QStringLiteral("Please import a supported PDF format."))));
    EXPECT_EQ(screen->state()->fileCount(), 0);

    // The upper-case ending checks that the file type is recognised regardless of case. A single
    // dropped PDF is both added to the list and opened at once, with no key press in between.
    drop(writePdf(dir, QStringLiteral("A.PDF"),
                  {{{595, 842}, [](QPainter& p) { p.fillRect(QRectF(100, 100, 300, 200), Qt::black); }}}));
    ASSERT_TRUE(spinUntil([&] { return screen->workspace()->isVisible() && !screen->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(screen->state()->fileCount(), 1);
    EXPECT_EQ(screen->operationBar()->source()->sourceText(), QStringLiteral("A.PDF"));
}

TEST_F(PdfScreenTest, TheToolsAndThePanelFollowTheTrimTheTurnsAndTheLabelSheetLayout) {
    openScreen({write24Up(dir, QStringLiteral("sheet.pdf"), 1)});
    screen->listSection()->rows()[0]->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return screen->workspace()->isVisible() && !screen->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    PdfState* state = screen->state();
    ToolMenu* tools = screen->workspace()->canvas()->toolMenu();
    PdfOperationWidget* bar = screen->operationBar();
    // Reads the checked state from the accessibility interface, so the test covers what a screen
    // reader announces. The widget must have such an interface, as the result is used without a
    // null check.
    auto checked = [](QWidget* entry) { return QAccessible::queryAccessibleInterface(entry)->state().checked; };
    EXPECT_EQ(nameOf(tools->whiteBorderButton()), translate(QStringLiteral("Ai去白边")));
    EXPECT_EQ(nameOf(tools->rotateLeftButton()), translate(QStringLiteral("Rotate left")));
    EXPECT_EQ(nameOf(tools->rotateRightButton()), translate(QStringLiteral("Rotate right")));
    EXPECT_EQ(bar->source()->findChild<QLabel*>()->text(), translate(QStringLiteral("PDF来源")));

    // The trim and the turns by keyboard: the entries show what is in force.
    const bool trim = state->isAiCropValue();
    // The expectation is the opposite of the starting value. If the trim was on, the press turns
    // it off, the toast says "Turn off Ai" and the entry is no longer checked; if it was off, all
    // three are reversed.
    ASSERT_TRUE(tabTo(tools->whiteBorderButton()));
    press(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return state->isAiCropValue() != trim; }));
    EXPECT_EQ(toast().second, translate(trim ? QStringLiteral("Turn off Ai") : QStringLiteral("Ai去白边")));
    EXPECT_EQ(checked(tools->whiteBorderButton()), !trim);
    // Starts from no turn, because pressing an entry that is already in force would take it off.
    // The left turn is then set, and the right turn replaces it: the two never hold together.
    state->applyRotateOptionsValue(std::nullopt);
    ASSERT_TRUE(tabTo(tools->rotateLeftButton()));
    press(Qt::Key_Space);
    EXPECT_TRUE(state->isRotateLeft());
    EXPECT_TRUE(checked(tools->rotateLeftButton()));
    EXPECT_FALSE(checked(tools->rotateRightButton()));
    ASSERT_TRUE(tabTo(tools->rotateRightButton()));
    press(Qt::Key_Space);
    EXPECT_TRUE(state->isRotateRight());
    EXPECT_FALSE(checked(tools->rotateLeftButton()));
    // The work started by the turns has to end first, so that the loading flag awaited after the
    // layout choice belongs to that choice.
    ASSERT_TRUE(spinUntil([&] { return !state->isLoadingValue(); }, std::chrono::seconds(60)));

    // The FNSKU switch by keyboard: the sheet is cut into its 24 labels; crop and source go.
    EXPECT_TRUE(tools->cropButton()->isVisible());
    EXPECT_TRUE(bar->sourceSection()->isVisible());
    ASSERT_TRUE(tabTo(bar->fnskuSwitch()));
    press(Qt::Key_Space);
    // Switching on does not cut the sheet at once: it opens the layout dialog, and the cut follows
    // from the choice made there.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    // The buttons are in the order of FnskuTypeExt::kTable, as the layout dialog test checks, so
    // index 5 means the sixth layout of that table. Reordering the table changes what is chosen
    // here.
    FnskuTypeButton* sheet = RootNavigator::instance().top()->findChildren<FnskuTypeButton*>().at(5);
    sheet->setFocus();
    press(Qt::Key_Return);
    // One page cut into 24 labels gives 24 entries to print, and further down the same number of
    // thumbnails.
    ASSERT_TRUE(spinUntil([&] { return state->printList().size() == 24 && !state->isLoadingValue(); },
                          std::chrono::seconds(60)));
    settle();
    EXPECT_TRUE(bar->fnskuSwitch()->value());
    EXPECT_FALSE(tools->cropButton()->isVisible());
    EXPECT_FALSE(bar->sourceSection()->isVisible());
    EXPECT_TRUE(bar->sizeSection()->isVisible());
    EXPECT_EQ(screen->workspace()->thumbnails()->cells().size(), 24);
    EXPECT_NE(QApplication::focusWidget(), nullptr);

    // Reset: the uncut page again, no layout, the tools at their configured values.
    ASSERT_TRUE(tabTo(bar->resetButton()));
    press(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return state->printList().size() == 1 && !state->isLoadingValue(); },
                          std::chrono::seconds(60)));
    settle();
    EXPECT_FALSE(state->hasFnskuType());
    // Compared with the configuration rather than a fixed value. The right turn made above is what
    // the reset has to replace.
    EXPECT_EQ(state->rotateOptionsValue(), state->pdfConfig().initialSettings.rotateOptions);
    EXPECT_FALSE(bar->fnskuSwitch()->value());
    EXPECT_TRUE(tools->cropButton()->isVisible());
    EXPECT_TRUE(bar->sourceSection()->isVisible());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(PdfScreenTest, PrintRecordsTheLabelSizeAsUsedAndOpensThePreview) {
    const QString doc =
        writePdf(dir, QStringLiteral("doc.pdf"),
                 {{{595, 842}, [](QPainter& p) { p.fillRect(QRectF(100, 100, 300, 200), Qt::black); }}});
    // The print preview reads the printer from the application's blocs.
    auto* blocs = new AppBlocs(&window);
    // A process-wide pointer, so it must be cleared again before the object goes away.
    AppBlocs::setGlobal(blocs);
    // Runs on every exit, including a failed ASSERT. The preview uses the blocs, so dialogs are
    // popped and their deferred deletions flushed first; then the global pointer is cleared, and
    // only then is the object deleted. Leaving it to its parent window would keep it alive past
    // TearDown.
    const auto dropBlocs = qScopeGuard([blocs] {
        RootNavigator::instance().popUntilFirst();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppBlocs::setGlobal(nullptr);
        delete blocs;
    });
    // The user bloc must have left its initial state before the page opens, so the print steps do
    // not run against a user that is still being loaded.
    ASSERT_TRUE(spinUntil([&] { return blocs->userBloc().state().kind != UserState::Kind::UserInitial; }));
    openScreen({doc});
    screen->listSection()->rows()[0]->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return screen->workspace()->isVisible() && !screen->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    // Queries the database on each call, so it can be polled until a write has arrived.
    auto stored = [] { return await(DatabaseService::instance().canvasInfoDao().getAllCanvasInfo()); };
    // Presses Print, waits for the preview by its title and discards it without printing. The row
    // still appears, so the size is recorded when the preview is asked for, not when something is
    // printed from it.
    auto printOnce = [&] {
        ASSERT_TRUE(tabTo(screen->operationBar()->printButton()));
        press(Qt::Key_Space);
        ASSERT_TRUE(spinUntil([] {
            return RootNavigator::instance().top() &&
                   PDialog::shownTitle(RootNavigator::instance().top()) == translate(QStringLiteral("Print Preview"));
        }));
        RootNavigator::instance().popUntilFirst();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    };
    printOnce();
    ASSERT_TRUE(spinUntil([&] { return stored().size() == 1; }, std::chrono::seconds(20)));
    const CanvasInfoData first = stored().front();
    // The stored size is that of the label, 100 by 150, and not the 595 by 842 of the page.
    EXPECT_EQ(first.width, 100);
    EXPECT_EQ(first.height, 150);
    EXPECT_EQ(first.shapeType, CanvasShape::rectangle);
    EXPECT_EQ(first.type, CanvasInfoEnterType::pdf);
    // The same size again is the same row, used once more.
    printOnce();
    // Waiting for the row count would succeed at once, since one row is already there. The use
    // count is what shows the second write: from n to n + 1, with the same localId and no new row.
    ASSERT_TRUE(spinUntil([&] { return stored().front().useNum == first.useNum + 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored().front().localId, first.localId);
}

TEST_F(PdfScreenTest, TheCropEntryAppliesACropMadeAfterAQuarterTurnToEveryPage) {
    // The navigator is given the function that builds the editor. The setting is static, so the
    // guard resets it for the tests that follow.
    AppNavigator::setImageEditorContent(&ImageEditorWidget::build);
    const auto forget = qScopeGuard([] { AppNavigator::setImageEditorContent({}); });
    const auto block = [](QPainter& p) { p.fillRect(QRectF(100, 100, 300, 200), Qt::black); };
    // A portrait page and a landscape one.
    openScreen({writePdf(dir, QStringLiteral("doc.pdf"), {{{595, 842}, block}, {{842, 595}, block}})});
    screen->listSection()->rows()[0]->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(
        spinUntil([&] { return screen->state()->printList().size() == 2 && !screen->state()->isLoadingValue(); },
                  std::chrono::seconds(60)));
    AppButton* crop = screen->workspace()->canvas()->toolMenu()->cropButton();
    crop->setFocus();
    press(Qt::Key_Space);
    ImageEditorWidget* editor = nullptr;
    // The lambda also stores the editor it finds. The route is tested first because top() is null
    // until the dialog opens.
    ASSERT_TRUE(spinUntil([&] {
        DialogRoute* route = RootNavigator::instance().top();
        return route && (editor = route->findChild<ImageEditorWidget*>()) && editor->isVisible();
    }));
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), translate(QStringLiteral("PDF Editing")));
    settle();
    // A quarter turn, a square, and the whole document.
    for (const char* name : {"ImageCropRotate", "ImageCropRatio_proportion_1_1"}) {
        // Buttons are found by object name. The turn is pressed first, so the square is chosen on
        // the page as turned.
        auto* button = editor->findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }
    auto* applyAll = editor->findChild<QCheckBox*>(QStringLiteral("ImageCropApplyAll"));
    ASSERT_NE(applyAll, nullptr);
    applyAll->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(applyAll->isChecked());
    // The focus leaves the check box so that Return reaches the editor's view, which applies the
    // crop.
    editor->mainWidget()->view()->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil(
        [&] {
            // Both pages must have received a template and their images must be processed. The
            // list is read anew in each poll because the state replaces its items as work
            // proceeds.
            const QList<PDFImageContentItem> pages = screen->state()->pdfItems();
            return pages.size() == 2 && pages[0].cropTransformTemplate && pages[1].cropTransformTemplate &&
                   !screen->state()->isLoadingValue() &&
                   ImageContentItemListExt::isProcessFinish(screen->state()->imageItems().value());
        },
        std::chrono::seconds(60)));

    // The template cuts a square from the page it was made on and stays inside the other page.
    const QList<PDFImageContentItem> pages = screen->state()->pdfItems();
    EXPECT_EQ(pages[0].cropTransformTemplate, pages[1].cropTransformTemplate);
    const ImageTransformOptions options = pages[0].cropTransformTemplate->baseTransformOptions;
    // In C++ the remainder keeps the sign, so a turn to the left would give -1. Adding 4 first
    // avoids that: -1 becomes 3 and then 1, while a half turn, 2, becomes 6 and then 0. An odd
    // result means a quarter turn in either direction.
    EXPECT_EQ(((options.rotationTurns % 4) + 4) % 2, 1);
    for (int i = 0; i < 2; ++i) {
        const QByteArray& bytes = pages[i].item.image().fileBytes;
        // The matrix header only wraps the bytes without copying them, so they must stay alive
        // during decoding. The const_cast is there because the constructor takes a non-const
        // pointer; imdecode just reads.
        const cv::Mat page =
            cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())), cv::IMREAD_UNCHANGED);
        const cv::Mat cut = MatExt::applyTransformationsSync(page, options);
        // cv::Size takes width, then height; rows and columns are swapped because a quarter turn
        // exchanges them. The crop rectangle holds fractions of this turned page.
        const cv::Size turned(page.rows, page.cols);
        EXPECT_NEAR(cut.cols, (options.cropRect.right - options.cropRect.left) * turned.width, 1) << i;
        EXPECT_NEAR(cut.rows, (options.cropRect.bottom - options.cropRect.top) * turned.height, 1) << i;
        // Only the first page gives a square. Turned, it has proportions 842 by 595, so a square
        // of side 595 is about 0.707 of the width and the full height. The same fractions on the
        // other page, 595 by 842 once turned, cut about 420 by 842.
        if (i == 0) {
            EXPECT_NEAR(cut.cols, cut.rows, 2);
            EXPECT_NEAR(cut.cols, std::min(page.cols, page.rows), 2);
        }
    }
    EXPECT_GE(options.cropRect.left, 0);
    EXPECT_LE(options.cropRect.right, 1);
    EXPECT_LE(options.cropRect.bottom, 1);
    // When the editor closes, the focus is back on the button that opened it.
    EXPECT_EQ(QApplication::focusWidget(), crop);
}

TEST_F(PdfScreenTest, TheTutorialBannerStaysClosedUntilTheSettingShowsIt) {
    AppSettingStorageService::pdfTutorialEnabledNotifier().setValue(true);
    openScreen();
    TutorialSectionWidget* banner = screen->tutorial();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(nameOf(banner->closeButton()), translate(QStringLiteral("Close")));
    EXPECT_EQ(nameOf(banner->viewButton()), translate(QStringLiteral("查看教程")));
    banner->closeButton()->setFocus();
    press(Qt::Key_Space);
    // The press also has to be remembered outside this page object, which the newly built page
    // further down depends on.
    EXPECT_FALSE(banner->isVisible());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    // A new page (as after a restart) keeps it hidden; the setting brings it back.
    openScreen();
    // Asked from screen again, since banner pointed into the page that openScreen has just
    // deleted.
    EXPECT_FALSE(screen->tutorial()->isVisible());
    // No waiting is needed after this: the notifier tells the open page directly, and the banner
    // is visible by the next line.
    AppSettingStorageService::pdfTutorialEnabledNotifier().setValue(true);
    EXPECT_TRUE(screen->tutorial()->isVisible());
}

TEST_F(PdfScreenTest, TheLayoutDialogOffersTheTwelveLayoutsAndClosingChoosesNone) {
    openScreen();
    // The result arrives later, when the dialog is closed, so the call returns at once and the
    // test can operate the dialog in between.
    auto asking = PdfOperationWidget::showChooseFnskuTypeDialog(&window);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    DialogRoute* route = RootNavigator::instance().top();
    auto* surface = static_cast<DialogSurface*>(route->surface());
    EXPECT_EQ(surface->box()->size(), QSize(600, 400));
    EXPECT_EQ(PDialog::shownTitle(route), translate(QStringLiteral("选择FNSKU类型")));
    const QList<FnskuTypeButton*> buttons = route->findChildren<FnskuTypeButton*>();
    ASSERT_EQ(buttons.size(), 12);
    // Ties the order of the buttons to the order of the table, on which tests that pick a layout
    // by index rely.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(buttons[i]->text(), FnskuTypeExt::title(FnskuTypeExt::kTable[i].value));
        EXPECT_EQ(nameOf(buttons[i]), buttons[i]->text());
    }
    QTest::keyClick(route, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return asking.isReady(); }));
    // The answer is moved out and can be taken only once. An empty optional stands for a dialog
    // closed without a choice.
    EXPECT_EQ(await(std::move(asking)), std::nullopt);

    // A choice by keyboard is the answer.
    auto choosing = PdfOperationWidget::showChooseFnskuTypeDialog(&window);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    FnskuTypeButton* third = RootNavigator::instance().top()->findChildren<FnskuTypeButton*>().at(2);
    third->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return choosing.isReady(); }));
    EXPECT_EQ(await(std::move(choosing)), FnskuType::fnsku_24_up_labels_64_6_x_33_8_mm_on_A4);
}

// ---- on an X server ---------------------------------------------------------------------------------------

class PdfScreenXvfb : public PdfScreenTest {};

TEST_F(PdfScreenXvfb, PdfWorkspaceOnScreen) {
    // Other platforms, such as offscreen, have no real screen to photograph, so the test is
    // skipped there rather than failed.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
    }
    // Until the window is exposed, the X server may hold nothing drawn for it and the capture
    // could be blank.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openScreen({write24Up(dir, QStringLiteral("sheet.pdf"), 2)});
    screen->listSection()->rows()[0]->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil(
        [&] {
            // The images are also required to be processed, so the picture does not show pages
            // that are still being prepared.
            return screen->workspace()->isVisible() && !screen->state()->isLoadingValue() &&
                   ImageContentItemListExt::isProcessFinish(screen->state()->imageItems().value());
        },
        std::chrono::seconds(60)));
    settle();
    // Takes the pixels from the screen itself, unlike saveShot, which has the widgets paint into
    // an image.
    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/pdf_screen_xvfb.png")));
}

}  // namespace
}  // namespace qp::test
