// What the application knows of the machine it runs on: its model name, the operating system's
// version, the application's own version and whether a usable network connection exists.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "data_bridge/device/connectivity_kind.h"

namespace qp {

struct DeviceInfoModel {
    // The machine's model identifier.
    QString deviceModel;
    // The operating system's version as major.minor.patch.
    QString systemVersion;

    bool operator==(const DeviceInfoModel&) const = default;
    // The two fields' hashes combined by exclusive or.
    size_t hashCode() const;
    // "DeviceInfoModel{deviceModel: <model>, systemVersion: <version>, }"
    QString toString() const;
};

// "12" → "12.0.0", "14.4" → "14.4.0", "14.4.1" → "14.4.1", "22.04.3 LTS" → "22.4.3": the first three
// numbers of the text, missing ones as 0; none when the text holds no number.
std::optional<QString> normaliseSystemVersion(const QString& text);

class DeviceInfoUtil {
  public:
    // The model identifier (the DMI product name, else the CPU architecture) and the system version;
    // none when the system version cannot be read.
    static QCoro::Task<std::optional<DeviceInfoModel>> getDeviceInfo();
};

// A one-shot completion handle: completes once, and every waiter resumes then (or at once after).
class OneShotSignal : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool isCompleted() const { return completed_; }
    void complete();
    // Completes when the handle does, or after `limit`; true when the handle completed.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit);

  signals:
    void completed();

  private:
    bool completed_ = false;
};

// The application's package information and the device information, loaded once at first use.
class DevicePackageInfo : public QObject {
    Q_OBJECT
  public:
    using PackageLoader = std::function<QCoro::Task<std::optional<QString>>()>;
    using DeviceLoader = std::function<QCoro::Task<std::optional<DeviceInfoModel>>()>;

    // The registered instance; created and started on first use.
    static DevicePackageInfo& devicePackageInfo();
    // Replaces the registered instance by a new one with other loaders (tests, and the shell,
    // which knows the application's version). The instance starts loading at once.
    static void registerWith(PackageLoader packageLoader, DeviceLoader deviceLoader,
                             std::chrono::milliseconds loadLimit = std::chrono::seconds(5));

    // Waits (without blocking) until both loads are done, then the application's version; an empty
    // text when its load failed or took longer than the load limit.
    QCoro::Task<QString> appVersion();
    // Waits likewise, then the system version of the device information (empty when unknown).
    QCoro::Task<QString> systemVersion();
    // The device information once loaded.
    std::optional<DeviceInfoModel> deviceInfo() const { return deviceInfo_; }

    static PackageLoader defaultPackageLoader();
    static DeviceLoader defaultDeviceLoader();

  private:
    DevicePackageInfo(PackageLoader packageLoader, DeviceLoader deviceLoader, std::chrono::milliseconds loadLimit);
    void onInit();
    QCoro::Task<void> loadPackage();
    QCoro::Task<void> loadDevice();
    QCoro::Task<void> waitForBoth();

    PackageLoader packageLoader_;
    DeviceLoader deviceLoader_;
    std::chrono::milliseconds loadLimit_;
    std::optional<QString> version_;
    std::optional<DeviceInfoModel> deviceInfo_;
    OneShotSignal packageLoaded_;
    OneShotSignal deviceLoaded_;
};

namespace KWConnectivity {
// True when the kinds include mobile data, Wi-Fi or Ethernet; a VPN, Bluetooth or other link alone
// does not count.
bool connectedToNetwork(const QList<ConnectivityKind>& kinds);
// The kinds of the interfaces that are up, running and carry a routable address.
QList<ConnectivityKind> currentConnectivity();
// `connectedToNetwork` of the current kinds (the checker is asked on every call).
QCoro::Task<bool> isConnectedToNetwork();
// Replaces the checker (tests); an empty function restores the system one.
void setConnectivityChecker(std::function<QList<ConnectivityKind>()> checker);
}  // namespace KWConnectivity

}  // namespace qp
