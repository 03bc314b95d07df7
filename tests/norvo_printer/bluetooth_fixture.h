// Shared pieces of the Bluetooth connector tests: a printer device for a scripted peripheral, a
// recorder of write progress and a way to run a connector call while the test moves the clock.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>

#include "fluxon_component/extensions/exception_text.h"
#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"
#include "support/scoped_subscription.h"
#include "support/scripted_bluetooth.h"

namespace qp::test {

// Runs the events posted so far and those they post in turn (bounded): no clock is involved.
inline void flushEvents() {
    for (int i = 0; i < 64; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The outcome of a task that runs while the test goes on (and moves the clock).
template <typename T>
struct Launched {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;  // true for a finished void task
    std::exception_ptr error;
    bool done = false;
    std::string errorText() const { return error ? exceptionText(error).toStdString() : "<no error>"; }
};

template <typename T>
QCoro::Task<void> runLaunched(QCoro::Task<T> task, std::shared_ptr<Launched<T>> out) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out->value = true;
        } else {
            out->value = co_await std::move(task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
std::shared_ptr<Launched<T>> launch(QCoro::Task<T>&& task) {
    auto out = std::make_shared<Launched<T>>();
    runLaunched<T>(std::move(task), out);
    return out;
}

// Every value and error a stream delivered, until the record goes away.
template <typename T>
struct Collected {
    std::vector<T> values;
    std::vector<std::string> errors;
    qp::test::ScopedSubscription sub;
    template <typename S>
    explicit Collected(S stream) {
        sub = stream.listen([this](const T& v) { values.push_back(v); },
                            [this](std::exception_ptr e) { errors.push_back(exceptionText(e).toStdString()); });
    }
};

// Everything a progress stream delivered.
struct ProgressRecord {
    std::vector<double> values;
    std::vector<std::exception_ptr> errors;
    bool done = false;
    qp::test::ScopedSubscription sub;

    explicit ProgressRecord(Stream<double> stream) {
        sub = stream.listen([this](const double& v) { values.push_back(v); },
                            [this](std::exception_ptr e) { errors.push_back(e); }, [this] { done = true; });
    }
    std::string errorText() const {
        return errors.empty() ? "<no error>" : exceptionText(errors.front()).toStdString();
    }
};

// A printer of a built-in model found over BLE (or another link kind) at `address`.
inline PrinterDeviceModelPtr btDevice(const QString& address, const QString& name,
                                      const std::function<void(BasePrinterInfoTemplate&)>& edit = {},
                                      ConnectType type = ConnectType::ble, BluetoothModel link = BluetoothModel::ble,
                                      BluetoothDevice3rdType kind = BluetoothDevice3rdType::common) {
    BasePrinterInfoTemplate t = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM02);
    if (edit) edit(t);
    BluetoothDeviceModel device{address, name, -50, link, kind};
    return std::make_shared<PrinterDeviceModel>(PrinterDeviceModel{
        .printerInfoTemplate = std::make_shared<const BasePrinterInfoTemplate>(t),
        .availableConnectTypes = {type},
        .bluetoothDeviceModels = std::vector<BluetoothDeviceModel>{device},
    });
}

// The GATT table of a printer with the templates' default characteristics: one service whose
// write characteristic has the given write kind and whose notify characteristic notifies.
inline void givePrinterGatt(ScriptedBlePeripheral& p, bool writeWithResponse) {
    BleCharacteristicProperties write;
    write.write = writeWithResponse;
    write.writeWithoutResponse = !writeWithResponse;
    BleCharacteristicProperties notify;
    notify.notify = true;
    p.services = {
        {QStringLiteral("180a"), {{QStringLiteral("2a29"), BleCharacteristicProperties{.read = true}}}},
        {QStringLiteral("49535343-fe7d-4ae5-8fa9-9fafd205e455"),
         {{QString::fromLatin1(kDefaultBleNotifyCharacteristic), notify},
          {QString::fromLatin1(kDefaultBleWriteCharacteristic), write}}},
    };
}

// Base of the Bluetooth tests: the clock is manual and the model templates are loaded.
class BluetoothTest : public ::testing::Test {
  protected:
    void SetUp() override { PrinterTemplatesUtil::init(); }
    void TearDown() override { flushEvents(); }
    // Moves the clock and runs what falls due and what that posts.
    void advance(int ms) {
        clock.advance(ms);
        flushEvents();
    }

    ManualTimerSource clock;
    ScopedTimerSource useClock{clock};
};

}  // namespace qp::test
