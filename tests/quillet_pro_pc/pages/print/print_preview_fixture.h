// The print preview's pieces on a shown window with settings, caches and the loopback server.
#pragma once

#include <QFile>

#include "../shell_pages_fixture.h"
#include "print_label_support.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/pages/edit_main/edit_main_screen.h"
#include "quillet_pro_pc/pages/print_preview/print_preview_bloc.h"

namespace qp::test {

// Drives PrintPreviewBloc without the dialog. A test makes a bloc with makeBloc(), adds events,
// calls drain() and then reads state(); label pages come from boxCapture.
class PrintPreviewFixture : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        // Log output is swallowed unless QP_TEST_LOGS is set to a non-empty value.
        if (qEnvironmentVariableIsEmpty("QP_TEST_LOGS")) {
            AppLogger::resetForTesting(std::nullopt, [](LogLevel, const QString&) {});
            NPLogger::setLevel(NPLogger::Level::error);
        }
        AppDebugTools::resetForTesting();
        savedCapture = IpLabelItem::capture();
        // The hook captures this, so it must be replaced before the fixture is destroyed; TearDown
        // does that first.
        IpLabelItem::capture() = [this](CaptureDataItem request) {
            ++captures;
            return boxCapture(std::move(request));
        };
    }
    void TearDown() override {
        IpLabelItem::capture() = savedCapture;
        // Background work is cancelled before the shared handle is cleared, while the commands can
        // still be reached through it.
        if (auto s = NorvoPrinter::printerCommands()) {
            s->cancelBackgroundTask();
        }
        NorvoPrinter::printerCommands().reset();
        AppDebugTools::resetForTesting();
        ShellPagesFixture::TearDown();
        AppLogger::resetForTesting();
        NPLogger::setLevel(NPLogger::Level::all);
    }

    // Returns a bloc whose first lists are already built. The counter is connected before the
    // initial event, so emitted includes the start-up changes too.
    std::shared_ptr<PrintPreviewBloc> makeBloc(std::vector<IpBaseItemPtr> items,
                                               std::optional<PrinterSettingData> row = std::nullopt) {
        auto bloc = std::make_shared<PrintPreviewBloc>(std::move(items),
                                                       [row]() -> QCoro::Task<std::optional<PrinterSettingData>> {
                                                           co_return std::optional<PrinterSettingData>(row);
                                                       });
        QObject::connect(bloc.get(), &PrintPreviewBloc::stateChanged, [this](const PrintPreviewState&) { ++emitted; });
        bloc->add(PrintPreviewInitialEvent{});
        drain(*bloc);
        return bloc;
    }
    // Waits up to 10 s for running tasks, then handles events five more times so that what the
    // last task queued is delivered. A timeout is not reported here; it shows up as a wrong state
    // in the test.
    static void drain(PrintPreviewBloc& bloc) {
        spinUntil([&] { return bloc.pendingTasks() == 0; }, std::chrono::seconds(10));
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }
    std::shared_ptr<IpLabelItem> fixtureLabel() {
        const PatternModel doc = printFixtureDocument();
        auto list = std::make_shared<QList<DrawAttributeItem>>(doc.drawInfo);
        return std::make_shared<IpLabelItem>(list,
                                             geometryOf(doc.canvasInfo.size.width(), doc.canvasInfo.size.height()));
    }

    IpLabelItem::Capture savedCapture;
    int captures = 0;
    // Adds up the changes of all blocs made in one test, so compare it with a value noted just
    // before the step under test.
    int emitted = 0;
};

}  // namespace qp::test
