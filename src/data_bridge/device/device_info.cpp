/*
 * Gathers the device model, system version and application version, and tells which kinds of
 * network link are up. registerWith creates an instance and starts its two loads; each load stores
 * its value and completes a OneShotSignal, and appVersion and systemVersion wait on both signals
 * before they read. The newest instance in the registry is the current one. Connectivity is
 * separate and keeps no result: it is worked out on each call, by the replaced checker if one is
 * set, else from the network interfaces.
 */
#include "data_bridge/device/device_info.h"

#include <qcoro/qcorosignal.h>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "fluxon_component/async/container_hook.h"

namespace qp {

// Exclusive or is symmetric, so swapping the two texts gives the same hash; equality still tells
// such models apart.
size_t DeviceInfoModel::hashCode() const { return qHash(deviceModel) ^ qHash(systemVersion); }

QString DeviceInfoModel::toString() const {
    return QStringLiteral("DeviceInfoModel{deviceModel: ") + deviceModel + QStringLiteral(", systemVersion: ") +
           systemVersion + QStringLiteral(", }");
}

std::optional<QString> normaliseSystemVersion(const QString& text) {
    // The pattern is not anchored, so text before the first number is skipped: "Ubuntu 22.04"
    // captures 22 and 04 and gives "22.4.0". The conversion to a number drops leading zeros, and a
    // number too large for it becomes 0.
    static const QRegularExpression numbers(QStringLiteral("(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto match = numbers.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    QStringList parts;
    for (int i = 1; i <= 3; ++i) {
        const QString captured = match.captured(i);
        parts << QString::number(captured.isEmpty() ? 0 : captured.toLongLong());
    }
    return parts.join(QLatin1Char('.'));
}

QCoro::Task<std::optional<DeviceInfoModel>> DeviceInfoUtil::getDeviceInfo() {
    const auto version = normaliseSystemVersion(QSysInfo::productVersion());
    if (!version) {
        co_return std::nullopt;
    }
    QString model;
    QFile product(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) {
        // The system file's text ends in a line break, which must go before the test for an empty
        // model.
        model = QString::fromUtf8(product.readAll()).trimmed();
    }
    if (model.isEmpty()) {
        model = QSysInfo::currentCpuArchitecture();
    }
    co_return DeviceInfoModel{model, *version};
}

void OneShotSignal::complete() {
    if (completed_) {
        return;
    }
    // Set before the signal goes out, so a waiter that it resumes already reads true.
    completed_ = true;
    emit completed();
}

QCoro::Task<bool> OneShotSignal::wait(std::chrono::milliseconds limit) {
    // The signal is emitted once, so a waiter arriving after it would otherwise sit out the whole
    // limit.
    if (completed_) {
        co_return true;
    }
    co_await qCoro(this, &OneShotSignal::completed, limit);
    co_return completed_;
}

namespace {
// The last element is the registered instance. The vector holds pointers, so references handed out
// stay valid when it grows.
std::vector<std::unique_ptr<DevicePackageInfo>>& registry() {
    // Replaced instances stay alive: callers may still be waiting on them.
    static std::vector<std::unique_ptr<DevicePackageInfo>> instances;
    return instances;
}
}  // namespace

DevicePackageInfo::PackageLoader DevicePackageInfo::defaultPackageLoader() {
    return []() -> QCoro::Task<std::optional<QString>> {
        const QString version = QCoreApplication::applicationVersion();
        if (version.isEmpty()) {
            co_return std::nullopt;
        }
        co_return version;
    };
}

DevicePackageInfo::DeviceLoader DevicePackageInfo::defaultDeviceLoader() {
    return []() -> QCoro::Task<std::optional<DeviceInfoModel>> { return DeviceInfoUtil::getDeviceInfo(); };
}

DevicePackageInfo& DevicePackageInfo::devicePackageInfo() {
    if (registry().empty()) {
        registerWith(defaultPackageLoader(), defaultDeviceLoader());
    }
    return *registry().back();
}

void DevicePackageInfo::registerWith(PackageLoader packageLoader, DeviceLoader deviceLoader,
                                     std::chrono::milliseconds loadLimit) {
    // The constructor is private, so std::make_unique cannot call it. The instance is registered
    // before onInit, so a loader that asks for the current instance gets this one.
    registry().push_back(std::unique_ptr<DevicePackageInfo>(
        new DevicePackageInfo(std::move(packageLoader), std::move(deviceLoader), loadLimit)));
    registry().back()->onInit();
}

DevicePackageInfo::DevicePackageInfo(PackageLoader packageLoader, DeviceLoader deviceLoader,
                                     std::chrono::milliseconds loadLimit)
    : packageLoader_(std::move(packageLoader)), deviceLoader_(std::move(deviceLoader)), loadLimit_(loadLimit) {}

void DevicePackageInfo::onInit() {
    // Neither load is awaited here; each completes its handle when done.
    QCoro::connect(loadPackage(), this, [] {});
    QCoro::connect(loadDevice(), this, [] {});
}

QCoro::Task<void> DevicePackageInfo::loadPackage() {
    try {
        version_ = co_await packageLoader_();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "DevicePackageInfo: reading the package information failed: %s\n", e.what());
    }
    // Completed after a caught failure too, with version_ left empty; otherwise callers would wait
    // out the limit for a load that has already ended. The value is stored before this, as waiters
    // read it next.
    packageLoaded_.complete();
}

QCoro::Task<void> DevicePackageInfo::loadDevice() {
    try {
        deviceInfo_ = co_await deviceLoader_();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "DevicePackageInfo: reading the device information failed: %s\n", e.what());
    }
    deviceLoaded_.complete();
}

QCoro::Task<void> DevicePackageInfo::waitForBoth() {
    // Both loads are already running, so the waits overlap with them: loads of 3 s and 4 s take 4
    // s in all. Each wait has its own limit, so with 5 s and two loads that never end, the caller
    // waits 10 s. The outcome is not passed on; callers check whether a value is there.
    co_await packageLoaded_.wait(loadLimit_);
    co_await deviceLoaded_.wait(loadLimit_);
}

QCoro::Task<QString> DevicePackageInfo::appVersion() {
    co_await waitForBoth();
    co_return version_.value_or(QString());
}

QCoro::Task<QString> DevicePackageInfo::systemVersion() {
    co_await waitForBoth();
    co_return deviceInfo_ ? deviceInfo_->systemVersion : QString();
}

namespace KWConnectivity {

namespace {
// The checker that replaces the network interfaces' answer (tests).
struct ConnectivityCheckerHook : ContainerHook<QList<ConnectivityKind>()> {};

std::function<QList<ConnectivityKind>()>& checkerSlot() { return containerHook<ConnectivityCheckerHook>(); }

bool hasRoutableAddress(const QNetworkInterface& iface) {
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        const QHostAddress ip = entry.ip();
        if (!ip.isLoopback() && !ip.isLinkLocal() && !ip.isNull()) {
            return true;
        }
    }
    return false;
}

ConnectivityKind kindOf(const QNetworkInterface& iface) {
    const QString name = iface.name();
    // The name is tested before the type, so "tun0" or "wg0" is a VPN whatever type the system
    // reports. The kinds mobile and bluetooth do not come from this function; a replaced checker
    // can supply them.
    if (name.startsWith(QLatin1String("tun")) || name.startsWith(QLatin1String("tap")) ||
        name.startsWith(QLatin1String("wg")) || name.startsWith(QLatin1String("ppp")) ||
        name.startsWith(QLatin1String("ipsec"))) {
        return ConnectivityKind::vpn;
    }
    switch (iface.type()) {
        case QNetworkInterface::Ethernet:
            return ConnectivityKind::ethernet;
        case QNetworkInterface::Wifi:
            return ConnectivityKind::wifi;
        case QNetworkInterface::Ppp:
        case QNetworkInterface::Virtual:
            return ConnectivityKind::vpn;
        default:
            return ConnectivityKind::other;
    }
}
}  // namespace

bool connectedToNetwork(const QList<ConnectivityKind>& kinds) {
    for (ConnectivityKind kind : kinds) {
        if (kind == ConnectivityKind::mobile || kind == ConnectivityKind::wifi || kind == ConnectivityKind::ethernet) {
            return true;
        }
    }
    return false;
}

QList<ConnectivityKind> currentConnectivity() {
    if (checkerSlot()) {
        return checkerSlot()();
    }
    QList<ConnectivityKind> kinds;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack) || !hasRoutableAddress(iface)) {
            continue;
        }
        const ConnectivityKind kind = kindOf(iface);
        // Keeps one entry per kind: two active Ethernet interfaces give a single ethernet.
        if (!kinds.contains(kind)) {
            kinds.append(kind);
        }
    }
    // The system's answer thus has at least one element, and none stands in it alone.
    if (kinds.isEmpty()) {
        kinds.append(ConnectivityKind::none);
    }
    return kinds;
}

QCoro::Task<bool> isConnectedToNetwork() { co_return connectedToNetwork(currentConnectivity()); }

void setConnectivityChecker(std::function<QList<ConnectivityKind>()> checker) { checkerSlot() = std::move(checker); }

}  // namespace KWConnectivity

}  // namespace qp
