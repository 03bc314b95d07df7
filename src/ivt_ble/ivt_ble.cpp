/*
 * Takes a module peripheral from scan to working data service and reports its loss. connect() only
 * fires the native request and waits on connectWait_; the native connectResult callback starts
 * handleConnectSuccess, which discovers services, starts the main one and then ends that wait.
 * Each stage has its own completer, set before its host call and completed by the matching
 * callback. current_ is set only once the service has started, so the base's send() refuses until
 * then. Coroutines that touch members after a wait keep a copy of alive_ to notice that the bridge
 * is gone.
 */
#include "ivt_ble/ivt_ble.h"

#include <QLoggingCategory>

namespace qp {

namespace {

Q_LOGGING_CATEGORY(ivtLog, "qp.ivt_ble")

}  // namespace

// Gives "dev1(Pump)" for identifier dev1 with name Pump, and "dev1(null)" without a name.
QString IvtBle::describe(const IvtCBPeripheral& p) {
    return p.identifier + QLatin1Char('(') + p.name.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

// Unlike with qCDebug, what is streamed here is evaluated even when the category is off.
QDebug IvtBle::trace() { return QMessageLogger().debug(ivtLog()).noquote(); }

QDebug IvtBle::warn() { return QMessageLogger().warning(ivtLog()).noquote(); }

QCoro::Task<Stream<IvtCBPeripheral>> IvtBle::startScan() {
    qCDebug(ivtLog).noquote() << QStringLiteral("开始扫描：当前实体类：")
                              << QString::number(reinterpret_cast<quintptr>(this), 16);
    Stream<IvtCBPeripheral> sink;
    // If the host call throws, the caller gets the exception, and scanSink_ and the scanning state
    // stay as they were.
    auto call = hostApi_.startScan();
    co_await std::move(call);
    // An earlier sink is dropped without being closed.
    scanSink_ = sink;
    scanning_.add(true);
    co_return sink;
}

QCoro::Task<bool> IvtBle::connect(IvtCBPeripheral peripheral, std::optional<QString> mainServiceUuid) {
    auto alive = alive_;
    qCDebug(ivtLog).noquote() << QStringLiteral("原生sdk开始连接") << describe(peripheral);
    // Kept in a member because connectResult doesn't carry it; handleConnectSuccess reads it
    // later.
    mainService_ = std::move(mainServiceUuid);
    if (current_) {
        qCDebug(ivtLog).noquote() << "already connected to" << describe(*current_) << "- disconnecting first";
        // Must finish before the new connectWait_ is made: disconnectResult ends a pending connect
        // wait with false.
        auto leaving = disconnect();
        co_await std::move(leaving);
        if (!*alive) co_return false;
    }
    // Only the bridge keeps the wait: a wait that is never answered goes away with the bridge.
    connectWait_ = Completer<bool>();
    auto answer = connectWait_->future();
    fireHostCall(hostApi_.connect(peripheral), QStringLiteral("connect"),
                 [this] { bleCompleteIfPending(connectWait_, false); });
    const bool connected = co_await std::move(answer);
    co_return connected;
}

void IvtBle::connectResult(const IvtCBPeripheral& peripheral, bool success) {
    qCDebug(ivtLog).noquote() << "native connect result" << describe(peripheral) << success;
    if (!success) {
        current_.reset();
        bleCompleteIfPending(connectWait_, false);
        return;
    }
    // Not awaited. The coroutine takes the peripheral by value, so it may outlive the callback's
    // reference.
    handleConnectSuccess(peripheral);
}

QCoro::Task<void> IvtBle::handleConnectSuccess(IvtCBPeripheral peripheral) {
    auto alive = alive_;
    try {
        // Set before the host call, since the result callback may come before that call's own
        // reply.
        discoveryWait_ = Completer<QStringList>();
        auto listing = discoveryWait_->future();
        auto discovering = hostApi_.discoverServices(peripheral);
        co_await std::move(discovering);
        if (!*alive) co_return;
        const QStringList services = co_await std::move(listing);
        if (!*alive) co_return;
        qCDebug(ivtLog).noquote() << "discovered services" << services.join(QStringLiteral(", "));
        // The comparison is case-sensitive: a requested "ff00" doesn't match a reported "FF00" and
        // ends as a failed connect.
        const QString main = mainService_.value_or(QString::fromLatin1(kDefaultMainService));
        if (!services.contains(main)) {
            auto failing = connectFailedAndDisconnect(peripheral);
            co_await std::move(failing);
            co_return;
        }
        serviceStartWait_ = Completer<bool>();
        auto result = serviceStartWait_->future();
        auto starting = hostApi_.startService(peripheral, main);
        co_await std::move(starting);
        if (!*alive) co_return;
        const bool ok = co_await std::move(result);
        if (!*alive) co_return;
        if (ok) {
            // Set before the listeners and the waiting connect() are told, so that they can send
            // at once.
            current_ = peripheral;
            connected_.add(true);
            bleCompleteIfPending(connectWait_, true);
            co_return;
        }
        qCWarning(ivtLog).noquote() << "service start failed" << main;
    } catch (...) {
        // A failed host call or a wait replaced by a newer request.
        qCWarning(ivtLog).noquote() << "connect failed:" << exceptionText(std::current_exception());
        if (!*alive) co_return;
    }
    // Reached when the service start reports false or something threw. It stands after the try
    // block because C++ allows no co_await inside a catch handler.
    auto failing = connectFailedAndDisconnect(peripheral);
    co_await std::move(failing);
}

QCoro::Task<void> IvtBle::connectFailedAndDisconnect(IvtCBPeripheral peripheral) {
    auto alive = alive_;
    // The caller of connect() gets its false here, without waiting for the disconnect. The
    // peripheral is passed on explicitly because current_ isn't set by a connect that failed.
    bleCompleteIfPending(connectWait_, false);
    auto leaving = disconnect(peripheral);
    co_await std::move(leaving);
    if (*alive) current_.reset();
}

void IvtBle::discoverServicesResult(const IvtCBPeripheral& peripheral,
                                    const QList<std::optional<QString>>& serviceUuids) {
    qCDebug(ivtLog).noquote() << "native service discovery" << describe(peripheral);
    // Missing and empty entries are dropped: "FF00", none, "180A" becomes "FF00", "180A".
    QStringList services;
    for (const auto& uuid : serviceUuids)
        if (uuid && !uuid->isEmpty()) services << *uuid;
    bleCompleteIfPending(discoveryWait_, services);
}

void IvtBle::startServiceResult(const IvtCBPeripheral& peripheral, const QString& serviceUuid, bool success) {
    qCDebug(ivtLog).noquote() << "native service start" << describe(peripheral) << serviceUuid << success;
    bleCompleteIfPending(serviceStartWait_, success);
}

QCoro::Task<void> IvtBle::disconnect(std::optional<IvtCBPeripheral> tmpPeripheral) {
    qCDebug(ivtLog) << "disconnecting";
    // An explicit target wins over current_; with neither, the base returns at once.
    return disconnectPeripheral(tmpPeripheral ? tmpPeripheral : current_);
}

void IvtBle::disconnectResult(const IvtCBPeripheral& peripheral) {
    qCDebug(ivtLog).noquote() << "native disconnect" << describe(peripheral);
    // A link lost in the middle of connecting ends connect() with false.
    bleCompleteIfPending(connectWait_, false);
    connectionLost();
}

void IvtBle::sendState(bool flowControl, qint64 mtu) {
    qCDebug(ivtLog) << "native flow control" << flowControl << "mtu" << mtu;
}

// The flag becomes the result of the send() in flight.
void IvtBle::sendResult(bool success) { bleCompleteIfPending(sendWait_, success); }

void IvtBle::bleStateResult(IvtBleState) {}

void IvtBle::scanResult(const IvtCBPeripheral& peripheral) { addScanned(peripheral); }

}  // namespace qp
