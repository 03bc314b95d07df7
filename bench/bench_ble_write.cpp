// A 100 x 150 mm label at 8 dots/mm (800 x 1200 dots: 120,000 bytes) written through the BLE
// connector's writeToDevice to a central that answers every write at once, at MTU 23 (20-byte
// chunks) and MTU 185 (182-byte chunks). The counter per_chunk is the connector's own time per
// chunk (goal: under 0.1 ms). The baseline writes the same chunks to the central directly.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "fluxon_component/async/event_loop_post.h"
#include "fluxon_component/timing/timer_source.h"
#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"

namespace {

// Connects a BLE connector to an in-memory central under a hand-driven clock, then times
// whole-label writes from the listen call until the completion callback. The baseline slices the
// same bytes at the same chunk size without a connector, so the two per_chunk figures can be
// subtracted. Both wait by pumping the Qt event queue, which is why main creates the application
// object before it runs the benchmarks.
constexpr int kLabelBytes = 800 / 8 * 1200;
const QString kId = QStringLiteral("BE:NC:H0:00:00:01");

// A connected printer that takes every write at once.
class ZeroLatencyCentral : public qp::BleCentral {
  public:
    int mtu = 23;
    // Sums the bytes of every write since construction. The check after the timed loop expects
    // whole labels only, so connecting must not write anything through this object.
    qint64 written = 0;
    qp::BleCharacteristic writeChar{kId, "s", qp::kDefaultBleWriteCharacteristic, {.writeWithoutResponse = true}};
    qp::BleCharacteristic notifyChar{kId, "s", qp::kDefaultBleNotifyCharacteristic, {.notify = true}};

    QCoro::Task<bool> isSupported() override { co_return true; }
    QCoro::Task<qp::BleAdapterState> adapterStateNow() override { co_return qp::BleAdapterState::on; }
    qp::BroadcastStream<qp::BleAdapterState> adapterStateChanges() override { return adapter_; }
    qp::BroadcastStream<std::vector<qp::BleScanResult>> scanResults() override { return results_; }
    QCoro::Task<void> startScan() override { co_return; }
    QCoro::Task<void> stopScan() override { co_return; }
    bool isScanningNow() const override { return false; }
    qp::BroadcastStream<bool> isScanningChanges() override { return scanning_; }
    QCoro::Task<void> connect(QString) override { co_return; }
    QCoro::Task<std::vector<qp::BleService>> discoverServices(QString) override {
        co_return std::vector<qp::BleService>{qp::BleService{"s", {writeChar, notifyChar}}};
    }
    qp::BroadcastStream<qp::BleLinkState> connectionStateChanges(const QString&) override { return link_; }
    bool isConnected(const QString&) const override { return true; }
    QCoro::Task<int> mtuNow(QString) override { co_return mtu; }
    std::vector<QString> connectedDevices() const override { return {kId}; }
    QCoro::Task<void> disconnect(QString) override { co_return; }
    QCoro::Task<void> setNotifyValue(qp::BleCharacteristic, bool) override { co_return; }
    qp::BroadcastStream<QByteArray> valueReceived(const qp::BleCharacteristic&) override { return values_; }
    // Finishes without suspending, so the measured time holds no wait for a link. It counts bytes
    // only and does not look at their content or order.
    QCoro::Task<void> write(qp::BleCharacteristic, QByteArray value, bool, bool) override {
        written += value.size();
        co_return;
    }

  private:
    qp::BroadcastStream<qp::BleAdapterState> adapter_;
    qp::BroadcastStream<std::vector<qp::BleScanResult>> results_;
    qp::BroadcastStream<bool> scanning_;
    qp::BroadcastStream<qp::BleLinkState> link_;
    qp::BroadcastStream<QByteArray> values_;
};

// Takes the flag by reference because a callback run inside processEvents sets it; a copy would
// stay false and the loop would never end. processEvents returns when nothing is queued, so this
// spins instead of sleeping.
void runEvents(const bool& done) {
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Keeps the low byte of each value: i = 130 gives 4030 ^ 1 = 4031, stored as 0xBF. Without the
// shifted term the pattern would repeat every 256 bytes.
QByteArray labelBytes() {
    QByteArray bytes(kLabelBytes, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 7));
    return bytes;
}

void BM_BleWriteToDevice(benchmark::State& state) {
    qp::PrinterTemplatesUtil::init();
    qp::ManualTimerSource clock;
    // Locals are destroyed in reverse order, so the connector goes before the central it was
    // given, and this scope ends before its clock.
    qp::ScopedTimerSource useClock(clock);
    ZeroLatencyCentral central;
    central.mtu = static_cast<int>(state.range(0));
    qp::BLEConnector connector(central);
    auto model = std::make_shared<qp::PrinterDeviceModel>(qp::PrinterDeviceModel{
        .printerInfoTemplate = std::make_shared<const qp::BasePrinterInfoTemplate>(
            qp::LocalSupportPrinterExt::templateOf(qp::LocalSupportPrinter::LM02)),
        .availableConnectTypes = {qp::ConnectType::ble},
        .bluetoothDeviceModels = std::vector<qp::BluetoothDeviceModel>{qp::BluetoothDeviceModel{
            kId, QStringLiteral("LM02-BENCH"), -40, qp::BluetoothModel::ble}},
    });
    bool connected = false;
    // The lambda is named because its coroutine reaches the captures through the closure object,
    // which must outlive each suspension.
    auto connecting = [&]() -> QCoro::Task<void> { connected = co_await connector.connect(model); };
    connecting();
    // These rounds let connect reach its timed wait first; time moved forward before that wait
    // begins would not count towards it.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    clock.advance(500);  // the history drain
    for (int i = 0; i < 20 && !connected; ++i) QCoreApplication::processEvents();
    if (!connected) {
        state.SkipWithError("connect failed");
        return;
    }
    const QByteArray bytes = labelBytes();
    const int chunk = central.mtu - 3;
    // Rounds up for a short last chunk: 20-byte chunks give 6000, while 182-byte chunks give 660,
    // the last holding 62 bytes.
    const int chunks = (kLabelBytes + chunk - 1) / chunk;
    for (auto _ : state) {
        bool done = false;
        auto sub = connector.writeToDevice(bytes).listen({}, {}, [&] { done = true; });
        runEvents(done);
    }
    // A lost or doubled chunk would distort the time per label, so such a run is reported as an
    // error.
    if (central.written != static_cast<qint64>(kLabelBytes) * state.iterations())
        state.SkipWithError("not every byte was written");
    state.counters["chunks"] = chunks;
    // The rate flag scales by iterations and divides by time, and kInvert turns that into seconds
    // per chunk: 6000 chunks in a 60 ms iteration give 10 microseconds.
    state.counters["per_chunk"] = benchmark::Counter(
        static_cast<double>(chunks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BleWriteToDevice)->Arg(23)->Arg(185)->Unit(benchmark::kMillisecond);

// The same chunks handed to the central directly: what the connector adds is the difference.
void BM_BleCentralWritesOnly(benchmark::State& state) {
    ZeroLatencyCentral central;
    const int chunk = static_cast<int>(state.range(0)) - 3;
    const QByteArray bytes = labelBytes();
    const int chunks = (kLabelBytes + chunk - 1) / chunk;
    for (auto _ : state) {
        bool done = false;
        auto loop = [&]() -> QCoro::Task<void> {
            for (int offset = 0; offset < bytes.size(); offset += chunk) {
                const qp::BleCharacteristic target = central.writeChar;
                auto w = central.write(target, bytes.mid(offset, chunk), true, false);
                co_await std::move(w);
            }
            done = true;
        };
        loop();
        // The central's write never suspends, so done is already true here and no event processing
        // enters the baseline.
        runEvents(done);
    }
    state.counters["per_chunk"] = benchmark::Counter(
        static_cast<double>(chunks), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BleCentralWritesOnly)->Arg(23)->Arg(185)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
