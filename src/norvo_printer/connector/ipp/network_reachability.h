// The kinds of network connection currently available, and their changes (Wi-Fi, Ethernet, …).
#pragma once

#include "fluxon_component/async/stream.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace qp {

enum class NetworkConnectionKind { wifi, ethernet, mobile, bluetooth, vpn, other, none };

class NetworkReachability {
public:
    virtual ~NetworkReachability() = default;
    virtual QCoro::Task<std::vector<NetworkConnectionKind>> checkConnectivity() = 0;
    virtual BroadcastStream<std::vector<NetworkConnectionKind>> onConnectivityChanged() = 0;
};

// QNetworkInformation's reachability and transport medium.
class QtNetworkReachability : public NetworkReachability {
public:
    QtNetworkReachability();
    QCoro::Task<std::vector<NetworkConnectionKind>> checkConnectivity() override;
    BroadcastStream<std::vector<NetworkConnectionKind>> onConnectivityChanged() override { return changes_; }

private:
    BroadcastStream<std::vector<NetworkConnectionKind>> changes_;
};

}  // namespace qp
