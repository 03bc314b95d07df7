// The kinds of network connection the system reports.
#pragma once

namespace qp {

enum class ConnectivityKind { none, mobile, wifi, ethernet, vpn, bluetooth, other };

}  // namespace qp
