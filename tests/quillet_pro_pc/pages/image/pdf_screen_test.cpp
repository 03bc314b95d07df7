// The PDF page: the start view (tutorial banner, drop zone, file list) and its keyboard use, the
// pages of an opened file with Close, the layout dialog and the names screen readers hear.
#include "quillet_pro_pc/pages/image/pdf_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "../../../norvo_printer/pdf_test_support.h"
#include "../../persist/persist_fixture.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/pdf_history.h"
#include "quillet_pro_pc/pages/image/pdf_list_section.h"
#include "quillet_pro_pc/pages/image/pdf_operation_widget.h"
#include "quillet_pro_pc/pages/image/pdf_start_sections.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/dialog/root_navigator.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "support/event_loop.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp::test {
namespace {

class PdfScreenTest : public PersistFixture {
  protected:
    void SetUp() override {
        PersistFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        initDatabaseService();
        window.resize(1280, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        RootNavigator::instance().setHost(&window);
        KWSmartDialogUtils::builder()(&window, &window);
    }
    void TearDown() override {
        delete screen;
        await(PdfSessionManager::instance().dispose());
        PdfSessionManager::resetInstance();
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissToast();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        SmartDialog::install(nullptr, {}, {});
        RootNavigator::instance().setHost(nullptr);
        PersistFixture::TearDown();
    }

    // Files listed in the history (the first one newest), then the screen opened.
    void openScreen(const QStringList& paths = {}) {
        QList<PdfFile> files;
        for (const QString& path : paths) {
            files << PdfFile::fromPath(path);
        }
        if (!files.isEmpty()) {
            await(PdfStateHistoryManager::savePdfFiles(files));
        }
        delete screen;
        screen = new PdfScreen(&window);
        screen->resize(window.size());
        screen->show();
        ASSERT_TRUE(spinUntil(
            [&] { return screen->state()->fileCount() == paths.size() && !screen->state()->isLoadingValue(); }));
        settle();
    }
    QString emptyPdf(const QString& name) { return writeFile(dir, name, QByteArray("%PDF-1.4\n")); }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    static void press(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key);
        settle();
    }
    // Tab until the widget has the focus (at most a hundred presses).
    static bool tabTo(QWidget* target) {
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
    static QString nameOf(QWidget* widget) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    void saveShot(const QString& name) {
        QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
        EXPECT_TRUE(window.grab().save(QStringLiteral(QP_ARTIFACT_DIR "/") + name));
    }

    QTemporaryDir dir;
    QWidget window;
    PdfScreen* screen = nullptr;
};

TEST_F(PdfScreenTest, AnEmptyListShowsNoDataAndNoHeader) {
    openScreen();
    PdfListSectionWidget* list = screen->listSection();
    EXPECT_TRUE(list->emptyView()->isVisible());
    EXPECT_FALSE(list->listView()->isVisible());
    EXPECT_TRUE(screen->startView()->isVisible());
    EXPECT_EQ(PdfOperationWidget::sourceText(*screen->state()), translate(QStringLiteral("请选择PDF文件")));
    EXPECT_FALSE(screen->operationBar()->fnskuSection()->isVisible());
    saveShot(QStringLiteral("pdf_screen_empty.png"));
}

TEST_F(PdfScreenTest, TicksDeletePrintAndTheRowMenuByKeyboard) {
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
    EXPECT_TRUE(screen->state()->isEmpty());

    // The select-all box ticks everything, and a second press clears it; Delete follows the ticks.
    list->selectAllBox()->setFocus();
    press(Qt::Key_Space);
    EXPECT_TRUE(screen->state()->isAllSelectedFile());
    EXPECT_TRUE(list->deleteButton()->isVisible());
    press(Qt::Key_Space);
    EXPECT_FALSE(screen->state()->hasSelectedFiles());
    EXPECT_FALSE(list->deleteButton()->isVisible());
    ASSERT_TRUE(tabTo(list->rows()[1]->tickBox()));
    press(Qt::Key_Space);
    EXPECT_EQ(screen->state()->selectedIndexes(), QList<int>({1}));
    EXPECT_TRUE(list->deleteButton()->isVisible());

    // The row menu: Rename pre-fills the name without ".pdf"; "Invoice" is stored as Invoice.pdf.
    ASSERT_TRUE(tabTo(list->rows()[0]->menuButton()));
    press(Qt::Key_Return);
    AppContextMenuPanel* panel = list->rows()[0]->menu()->panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->items().size(), 2);
    EXPECT_EQ(panel->items()[0].title, translate(QStringLiteral("Rename")));
    EXPECT_EQ(panel->items()[1].title, translate(QStringLiteral("Delete")));
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* field = RootNavigator::instance().top()->findChild<AppTextField*>(QStringLiteral("inputField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Label"));
    field->lineEdit()->selectAll();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Invoice"));
    auto* confirm = RootNavigator::instance().top()->findChild<QWidget*>(QStringLiteral("confirmButton"));
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    ASSERT_TRUE(
        spinUntil([&] { return screen->state()->pdfFileList().at(0).displayName == QStringLiteral("Invoice.pdf"); }));
    ASSERT_TRUE(spinUntil([&] {
        return list->rows().size() == 2 && list->rows()[0]->nameLabel()->toolTip() == QStringLiteral("Invoice.pdf");
    }));
    EXPECT_EQ(screen->state()->selectedIndexes(), QList<int>({1}));  // the ticks stay
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(PdfScreenTest, OpeningAFileShowsItsPagesAndCloseReturnsToTheList) {
    const QString doc =
        writePdf(dir, QStringLiteral("doc.pdf"),
                 {{{595, 842}, [](QPainter& p) { p.fillRect(QRectF(100, 100, 300, 200), Qt::black); }}});
    openScreen({doc, emptyPdf(QStringLiteral("other.pdf"))});
    PdfListSectionWidget* list = screen->listSection();
    screen->state()->toggleSelect(1);
    list->rows()[0]->setFocus();
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return screen->pagesView()->isVisible() && !screen->state()->isLoadingValue(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(PdfOperationWidget::sourceText(*screen->state()), QStringLiteral("doc.pdf"));
    EXPECT_TRUE(screen->operationBar()->fnskuSection()->isVisible());
    EXPECT_FALSE(screen->operationBar()->fnskuSwitch()->value());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    saveShot(QStringLiteral("pdf_screen_pages.png"));

    // The tools by keyboard, then Close: the list again with its files and ticks.
    PdfPagesView* pages = screen->pagesView();
    EXPECT_TRUE(pages->cropButton()->isVisible());
    EXPECT_EQ(nameOf(pages->cropButton()), translate(QStringLiteral("PDF Editing")));
    const auto before = screen->state()->rotateOptionsValue();
    ASSERT_TRUE(tabTo(pages->rotateRightButton()));
    press(Qt::Key_Space);
    EXPECT_EQ(screen->state()->rotateOptionsValue(),
              before == RotateOptions::clockwise90 ? std::nullopt : std::optional(RotateOptions::clockwise90));
    ASSERT_TRUE(tabTo(pages->closeButton()));
    press(Qt::Key_Space);
    // The question first: Cancel keeps the pages, Confirm closes.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* cancel = RootNavigator::instance().top()->findChild<QWidget*>(QStringLiteral("cancelButton"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() == nullptr; }));
    EXPECT_FALSE(screen->state()->isEmpty());
    pages->closeButton()->setFocus();
    press(Qt::Key_Space);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    auto* confirm = RootNavigator::instance().top()->findChild<QWidget*>(QStringLiteral("confirmButton"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    ASSERT_TRUE(spinUntil([&] { return screen->state()->isEmpty(); }));
    EXPECT_TRUE(screen->startView()->isVisible());
    EXPECT_EQ(screen->state()->fileCount(), 2);
    EXPECT_EQ(screen->state()->selectedIndexes(), QList<int>({1}));
    EXPECT_FALSE(screen->state()->hasFnskuType());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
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
    EXPECT_FALSE(banner->isVisible());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    // A new page (as after a restart) keeps it hidden; the setting brings it back.
    openScreen();
    EXPECT_FALSE(screen->tutorial()->isVisible());
    AppSettingStorageService::pdfTutorialEnabledNotifier().setValue(true);
    EXPECT_TRUE(screen->tutorial()->isVisible());
}

TEST_F(PdfScreenTest, TheLayoutDialogOffersTheTwelveLayoutsAndClosingChoosesNone) {
    openScreen();
    auto asking = PdfOperationWidget::showChooseFnskuTypeDialog(&window);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    DialogRoute* route = RootNavigator::instance().top();
    auto* surface = static_cast<DialogSurface*>(route->surface());
    EXPECT_EQ(surface->box()->size(), QSize(600, 400));
    EXPECT_EQ(PDialog::shownTitle(route), translate(QStringLiteral("选择FNSKU类型")));
    const QList<FnskuTypeButton*> buttons = route->findChildren<FnskuTypeButton*>();
    ASSERT_EQ(buttons.size(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(buttons[i]->text(), FnskuTypeExt::title(FnskuTypeExt::kTable[i].value));
        EXPECT_EQ(nameOf(buttons[i]), buttons[i]->text());
    }
    QTest::keyClick(route, Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return asking.isReady(); }));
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

}  // namespace
}  // namespace qp::test
