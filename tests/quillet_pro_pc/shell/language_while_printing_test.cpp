// The language switched live from the settings menu of the running application while a job prints
// through a scripted printer, with the "Printing" dialog open.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <array>

#include "../pages/print/print_job_fixture.h"
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"
#include "quillet_pro_pc/pages/main_tab/main_tab_bar.h"
#include "quillet_pro_pc/pages/print_progress_dialog/print_progress_dialog.h"
#include "quillet_pro_pc/printing/print_progress_util.h"
#include "quillet_pro_pc/widgets/context_menu/app_context_menu.h"
#include "shell_fixture.h"

namespace qp::test {
namespace {

class LanguageWhilePrintingTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        if (qEnvironmentVariableIsEmpty("QP_TEST_LOGS")) {
            AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
            NPLogger::setLevel(NPLogger::Level::error);
        }
        startApp();
        window_ = WindowManager::instance().window();
        QApplication::setActiveWindow(window_);
        ASSERT_TRUE(spinUntil([this] { return window_->isVisible(); }));
        // Every write is answered a moment later, so the pages take a while to go out.
        printer.setResponder([](const QByteArray&) { return FakeReply{{QByteArray("\r\n")}, 15}; });
        printer.answerStatus(TSPL().getPrinterStatus_CMD(), {0x00});
        NorvoPrinter::printerCommands() = PrinterCommands::create(&printer, printDevice(), false);
    }
    void TearDown() override {
        if (auto session = NorvoPrinter::printerCommands()) {
            session->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        ShellFixture::TearDown();
        AppLogger::resetForTesting();
        NPLogger::setLevel(NPLogger::Level::all);
    }

    MainTabBarSettingButton* settings() { return app_->mainScreen()->tabScreen()->tabBar()->settingButton(); }
    SupportedLanguage language() { return app_->blocs()->languageBloc().state().currentLanguage; }
    PrintProgressDialog* printing() { return window_->findChild<PrintProgressDialog*>(); }
    // A menu entry named `name` below `node` in the accessible tree.
    static QAccessibleInterface* menuItem(QAccessibleInterface* node, const QString& name, int depth = 0) {
        if (!node || depth > 12) {
            return nullptr;
        }
        if (node->role() == QAccessible::MenuItem && node->text(QAccessible::Name) == name) {
            return node;
        }
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = menuItem(node->child(i), name, depth + 1)) {
                return found;
            }
        }
        return nullptr;
    }
    static void pressAccessible(QAccessibleInterface* node) {
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
    }

    // As a screen reader does, whatever holds the keyboard: the settings button's press action opens
    // its menu, "Switch Language" opens the list, and the language's entry is pressed.
    ::testing::AssertionResult chooseLanguage(SupportedLanguage target) {
        if (!spinUntil([this] { return !settings()->menu()->closeBlocked(); })) {
            return ::testing::AssertionFailure() << "the menu stays blocked";
        }
        pressAccessible(QAccessible::queryAccessibleInterface(settings()->button()));
        AppContextMenuPanel* panel = settings()->menu()->panel();
        if (!panel) {
            return ::testing::AssertionFailure() << "the settings menu did not open";
        }
        QAccessibleInterface* languages =
            menuItem(QAccessible::queryAccessibleInterface(panel), translate(QStringLiteral("Switch Language")));
        if (!languages) {
            return ::testing::AssertionFailure() << "the menu has no language entry";
        }
        pressAccessible(languages);
        AppContextMenuPanel* list = panel->subMenu(0);
        const QString name = SupportedLanguageExt::nativeName(target);
        QAccessibleInterface* entry = list ? menuItem(QAccessible::queryAccessibleInterface(list), name) : nullptr;
        if (!entry) {
            return ::testing::AssertionFailure() << "the language list has no " << name.toStdString();
        }
        pressAccessible(entry);
        if (!spinUntil([&] { return language() == target; })) {
            return ::testing::AssertionFailure() << "the language did not change";
        }
        return ::testing::AssertionSuccess();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    FakePrinter printer{ConnectType::macLibusb};
    AppWindow* window_ = nullptr;
};

int printedPages(const FakePrinter& printer) {
    int n = 0;
    for (const QByteArray& w : printer.writes) {
        n += int(w.count("PRINT 1,1"));
    }
    return n;
}

// Languages chosen one after another while the pages go out, through the end of the job and the
// dialog closing itself: every page reaches the printer and the window follows the last choice.
TEST_F(LanguageWhilePrintingTest, LanguagesChosenFromTheMenuWhileAJobPrintsLeaveTheJobWhole) {
    std::vector<PrintTaskModel> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(PrintTaskModel{labelSetting(), PDirectionType::d0, pictureItem(50, 30, 4 + 12 * i)});
    }
    auto job = PrintProgressUtil::instance().startPrint(QPointer<QWidget>(window_), std::move(tasks), false);
    ASSERT_TRUE(spinUntil([this] { return printing() != nullptr; }, std::chrono::seconds(30)));
    QPointer<PrintProgressDialog> dialog(printing());
    const std::array languages{SupportedLanguage::german, SupportedLanguage::arabic, SupportedLanguage::japanese,
                               SupportedLanguage::english};
    size_t switches = 0;
    QDeadlineTimer deadline(std::chrono::seconds(120));
    while (dialog && !deadline.hasExpired()) {
        ASSERT_TRUE(chooseLanguage(languages[switches % languages.size()])) << switches;
        ++switches;
    }
    EXPECT_FALSE(dialog) << "the dialog closes itself after the last page";
    EXPECT_EQ(printedPages(printer), 6);
    ASSERT_TRUE(chooseLanguage(SupportedLanguage::english));
    EXPECT_EQ(window_->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(window_->isVisible());
}

}  // namespace
}  // namespace qp::test
