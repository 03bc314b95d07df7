#include "feasy_ble/feasy_ble.h"

#include "fluxon_component/extensions/exception_text.h"

#include <QDebug>

namespace qp::feasy_ble {

namespace {

// The bridge's trace lines go to the console.
QDebug feasyPrint()
{
    return qInfo().noquote() << "[FeasyBle]";
}

QString describe(const Peripheral& p)
{
    return p.identifier() + QLatin1Char('(') + p.peripheral.name.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

QString stateName(ConnectState s)
{
    switch (s) {
    case ConnectState::success: return QStringLiteral("ConnectState.success");
    case ConnectState::fail: return QStringLiteral("ConnectState.fail");
    case ConnectState::disconnect: return QStringLiteral("ConnectState.disconnect");
    }
    return {};
}

QCoro::Task<void> runHostCall(QCoro::Task<void> call, QString what, std::shared_ptr<bool> alive,
                              std::function<void()> onFailure)
{
    try {
        co_await std::move(call);
    } catch (...) {
        qWarning().noquote() << "[FeasyBle] native" << what
                             << "call failed:" << exceptionText(std::current_exception());
        if (*alive && onFailure)
            onFailure();
    }
}

}  // namespace

FeasyBle& FeasyBle::instance()
{
    static FeasyBle* bridge = new FeasyBle(BleBridgeMessenger::get());
    return *bridge;
}

FeasyBle::FeasyBle(BinaryMessenger* messenger) : messenger_(messenger), hostApi_(messenger)
{
    FeasyBleCallbackApi::setUp(messenger_, this);
}

FeasyBle::~FeasyBle()
{
    *alive_ = false;
    FeasyBleCallbackApi::setUp(messenger_, nullptr);
}

void FeasyBle::fireHostCall(QCoro::Task<void> call, QString what, std::function<void()> onFailure)
{
    runHostCall(std::move(call), std::move(what), alive_, std::move(onFailure));
}

QCoro::Task<std::optional<Stream<Peripheral>>> FeasyBle::startScan()
{
    auto alive = alive_;
    Stream<Peripheral> sink;
    auto call = hostApi_.startScan();
    const bool on = co_await std::move(call);
    if (!*alive)
        co_return std::nullopt;
    feasyPrint() << "bluetooth on at scan start:" << on;
    if (!on) {
        stopScan();
        co_return std::nullopt;
    }
    scanSink_ = sink;
    scanning_.add(true);
    co_return sink;
}

QCoro::Task<void> FeasyBle::stopScan()
{
    auto alive = alive_;
    auto call = hostApi_.stopScan();
    co_await std::move(call);
    if (!*alive)
        co_return;
    if (scanSink_)
        scanSink_->close();
    scanning_.add(false);
    scanSink_.reset();
    feasyPrint() << "scanning stopped";
}

QCoro::Task<ConnectState> FeasyBle::connect(Peripheral peripheral)
{
    auto alive = alive_;
    if (current_) {
        feasyPrint() << "already connected to" << describe(*current_) << "- disconnecting first";
        auto leaving = disconnect();
        co_await std::move(leaving);
        if (!*alive)
            co_return ConnectState::fail;
    }
    // Only the bridge keeps the wait: a wait that is never answered goes away with the bridge.
    connectWait_ = Completer<ConnectState>();
    auto answer = connectWait_->future();
    fireHostCall(hostApi_.connect(std::move(peripheral)), QStringLiteral("connect"),
                 [this] { bleCompleteIfPending(connectWait_, ConnectState::fail); });
    const ConnectState state = co_await std::move(answer);
    co_return state;
}

void FeasyBle::connectResult(const Peripheral& peripheral, ConnectState state)
{
    feasyPrint() << "native connect result" << describe(peripheral) << stateName(state);
    if (state == ConnectState::success) {
        current_ = peripheral;
        connected_.add(true);
    } else {
        current_.reset();
    }
    bleCompleteIfPending(connectWait_, state);
}

QCoro::Task<void> FeasyBle::disconnect()
{
    feasyPrint() << "disconnecting";
    if (blePending(disconnectWait_) || !current_)
        co_return;
    disconnectWait_ = Completer<void>();
    auto answer = disconnectWait_->future();
    fireHostCall(hostApi_.disconnect(*current_), QStringLiteral("disconnect"), [this] { bleCompleteIfPending(disconnectWait_); });
    co_await std::move(answer);
}

void FeasyBle::disconnectResult(const Peripheral& peripheral)
{
    feasyPrint() << "native disconnect" << describe(peripheral);
    bleCompleteIfPending(connectWait_, ConnectState::disconnect);
    bleCompleteIfPending(disconnectWait_);
    connected_.add(false);
    current_.reset();
    bleCompleteIfPending(sendWait_, false);
}

QCoro::Task<bool> FeasyBle::send(QByteArray bytes)
{
    feasyPrint() << "send to" << (current_ ? describe(*current_) : QStringLiteral("null"))
                << "previous send complete:" << !blePending(sendWait_);
    if (!current_ || blePending(sendWait_))
        co_return false;
    sendWait_ = Completer<bool>();
    auto answer = sendWait_->future();
    fireHostCall(hostApi_.send(*current_, std::move(bytes)), QStringLiteral("send"), [this] { bleCompleteIfPending(sendWait_, false); });
    const bool sent = co_await std::move(answer);
    co_return sent;
}

void FeasyBle::sendResult(const Peripheral& peripheral, bool first, bool second)
{
    feasyPrint() << "native send progress" << describe(peripheral) << first << second;
    // Only a positive first flag ends the send; anything else leaves it pending.
    if (first)
        bleCompleteIfPending(sendWait_, true);
}

void FeasyBle::bleStateResult(BleState) {}

void FeasyBle::scanResult(const Peripheral& peripheral, bool)
{
    if (scanSink_ && !scanSink_->isClosed())
        scanSink_->add(peripheral);
}

void FeasyBle::receiveData(const QByteArray& bytes)
{
    feasyPrint() << "received" << bytes.toHex(' ');
    if (received_ && !received_->isClosed())
        received_->add(bytes);
}

BroadcastStream<QByteArray> FeasyBle::getReceivedDataStream()
{
    if (!received_ || received_->isClosed())
        received_ = BroadcastStream<QByteArray>();
    return *received_;
}

}  // namespace qp::feasy_ble
