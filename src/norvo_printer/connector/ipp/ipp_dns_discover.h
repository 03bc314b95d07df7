// Browses the local network for "_ipp._tcp" services and keeps the resolved ones that carry the
// "UUID" and "ty" TXT keys and an IPv4 address.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "fluxon_component/async/async_mutex.h"
#include "fluxon_component/async/stream.h"
#include "norvo_printer/connector/ipp/dns_sd_browser.h"

namespace qp {

struct IppDnsDevice {
    QString name;
    QString address;  // the service's first address, an IPv4 literal in canonical form
    int port = 0;
    QString ty;
    QString uuid;
    bool operator==(const IppDnsDevice&) const = default;
};

class IppDnsDiscover {
  public:
    struct Timings {
        std::chrono::milliseconds retryDelay{1000};
        std::chrono::milliseconds stopLimit{2000};
    };

    // The process-wide discovery over Avahi.
    static IppDnsDiscover& instance();
    explicit IppDnsDiscover(std::shared_ptr<DnsSdBrowser> browser);
    IppDnsDiscover(std::shared_ptr<DnsSdBrowser> browser, Timings timings);
    ~IppDnsDiscover();

    // Stops any running browse, then starts a new one.
    QCoro::Task<void> startDiscovery();
    // The running browse, or a new one (up to 3 attempts 1 s apart); none when it cannot start.
    QCoro::Task<std::shared_ptr<DnsSdBrowse>> discovery();
    // Stops the browse (waiting at most 2 s) and forgets its devices.
    QCoro::Task<void> stopDiscovery();
    // Every service found; a new first listener also gets the devices already found.
    BroadcastStream<IppDnsDevice> eventStream();

    const std::vector<IppDnsDevice>& devices() const { return devices_; }
    bool isBrowsing() const { return browse_ != nullptr; }

  private:
    QCoro::Task<std::shared_ptr<DnsSdBrowse>> initDiscovery();
    void onServiceChanged(const DnsSdService& service, DnsSdServiceStatus status);
    void onServiceFound(const DnsSdService& service);
    void onServiceLost(const DnsSdService& service);

    std::shared_ptr<DnsSdBrowser> browser_;
    Timings timings_;
    std::shared_ptr<DnsSdBrowse> browse_;
    std::vector<IppDnsDevice> devices_;
    BroadcastStream<IppDnsDevice> deviceController_;
    AsyncMutex lock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The first address of a service as an IPv4 literal; none for anything else.
std::optional<QString> ippParseIPv4(const QString& text);

}  // namespace qp
