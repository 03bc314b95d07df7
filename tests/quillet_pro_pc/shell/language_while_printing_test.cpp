// The language switched live from the settings menu of the running application while a job prints
// through a scripted printer, with the "Printing" dialog open.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>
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
    static QString focusedName() {
        QWidget* focus = QApplication::focusWidget();
        QAccessibleInterface* iface = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    static void key(Qt::Key k) {
        if (QWidget* focus = QApplication::focusWidget()) {
            QTest::keyClick(focus, k);
        }
        settle();
    }

    // As a screen reader does: the settings button's press action opens its menu with the focus on
    // "Switch Language"; Right opens the list, Down walks it, Return chooses.
    ::testing::AssertionResult chooseLanguage(SupportedLanguage target) {
        if (!spinUntil([this] { return !settings()->menu()->closeBlocked(); })) {
            return ::testing::AssertionFailure() << "the menu stays blocked";
        }
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(settings()->button());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
        if (!settings()->menu()->panel()) {
            return ::testing::AssertionFailure() << "the settings menu did not open";
        }
        key(Qt::Key_Right);
        // In a right-to-left language the list opens with Left.
        if (!settings()->menu()->panel() || !settings()->menu()->panel()->subMenu(0)) {
            key(Qt::Key_Left);
        }
        const QString name = SupportedLanguageExt::nativeName(target);
        for (int i = 0; i < 40 && focusedName() != name; ++i) {
            key(Qt::Key_Down);
        }
        if (focusedName() != name) {
            return ::testing::AssertionFailure() << "the language list has no " << name.toStdString();
        }
        key(Qt::Key_Return);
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
