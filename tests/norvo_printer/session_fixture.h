#pragma once

#include <gtest/gtest.h>

#include <string>

#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "norvo_printer/src/commands/printer_commands.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"
#include "support/fake_printer.h"
#include "support/scoped_subscription.h"

namespace qp {

// Reaches the session's input routing directly.
struct PrinterCommandsTestAccess {
    static void route(PrinterCommands& session, const ReceivedDataSegment& piece) { session.parseReadData(piece); }
};

}  // namespace qp

namespace qp::test {

// A device of a built-in model, optionally with other languages.
inline PrinterDeviceModelPtr deviceOf(LocalSupportPrinter model,
                                      std::optional<std::vector<DeviceISA>> isas = std::nullopt,
                                      std::vector<ConnectType> types = {ConnectType::macLibusb}) {
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(model);
    if (isas) t.isas = *isas;
    return std::make_shared<PrinterDeviceModel>(
        PrinterDeviceModel{.printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t),
                           .availableConnectTypes = std::move(types)});
}

// A device of a built-in model whose template is edited first.
inline PrinterDeviceModelPtr deviceWith(LocalSupportPrinter model,
                                        const std::function<void(BasePrinterInfoTemplate&)>& edit,
                                        std::vector<ConnectType> types = {ConnectType::macLibusb}) {
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(model);
    edit(t);
    return std::make_shared<PrinterDeviceModel>(
        PrinterDeviceModel{.printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t),
                           .availableConnectTypes = std::move(types)});
}

// The text of a failed task's error.
template <typename T>
std::string failureOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

// Everything one label's progress stream delivered.
struct ProgressLog {
    std::vector<ProgressInPrint> events;
    std::vector<std::exception_ptr> errors;
    bool done = false;
    qp::test::ScopedSubscription sub;

    explicit ProgressLog(Stream<ProgressInPrint> stream) {
        sub = stream.listen([this](const ProgressInPrint& p) { events.push_back(p); },
                            [this](std::exception_ptr e) { errors.push_back(e); }, [this] { done = true; });
    }
    std::string firstErrorText() const {
        if (errors.empty()) return "<no error>";
        try {
            std::rethrow_exception(errors.front());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<unknown>";
    }
};

class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override { PrinterTemplatesUtil::init(); }
    void TearDown() override {
        if (session) session->cancelBackgroundTask();
        printer.releaseStalledWrites();
        // Short windows in which the cancelled queries and then the session's own queued work end
        // (nothing tells when the last of them has).
        spinFor(std::chrono::milliseconds(30));
        session.reset();
        spinFor(std::chrono::milliseconds(10));
    }

    PrinterCommandsPtr connect(PrinterDeviceModelPtr device, bool autoType = false) {
        session = PrinterCommands::create(&printer, std::move(device), autoType);
        return session;
    }

    FakePrinter printer;
    PrinterCommandsPtr session;
};

}  // namespace qp::test
