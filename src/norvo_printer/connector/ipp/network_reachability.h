// The kinds of network connection currently available, and their changes (Wi-Fi, Ethernet, …).
#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

#include "fluxon_component/async/stream.h"

namespace qp {

enum class NetworkConnectionKind { wifi, ethernet, mobile, bluetooth, vpn, other, none };

class NetworkReachability {
  public:
    virtual ~NetworkReachability() = default;
    virtual QCoro::Task<std::vector<NetworkConnectionKind>> checkConnectivity() = 0;
    virtual BroadcastStream<std::vector<NetworkConnectionKind>> onConnectivityChanged() = 0;
};

// QNetworkInformation's reachability and transport medium. The backend (GLib's network monitor, the system
// bus) loads when the state is first asked for or first listened to, not when the object is made.
class QtNetworkReachability : public NetworkReachability {
  public:
    QCoro::Task<std::vector<NetworkConnectionKind>> checkConnectivity() override;
    BroadcastStream<std::vector<NetworkConnectionKind>> onConnectivityChanged() override;

  private:
    void ensureBackend();

    BroadcastStream<std::vector<NetworkConnectionKind>> changes_;
    bool backendLoaded_ = false;
};

}  // namespace qp
