/*
 * Translates Qt's network information into connection kinds, as a snapshot from
 * checkConnectivity() or as a stream of changes. Both first call ensureBackend(), which loads the
 * Qt backend and connects its signals once per object.
 */
#include "norvo_printer/connector/ipp/network_reachability.h"

#include <QNetworkInformation>

namespace qp {

namespace {
std::vector<NetworkConnectionKind> currentKinds() {
    QNetworkInformation* info = QNetworkInformation::instance();
    // With no backend the answer is the same as offline. Only Disconnected counts as none;
    // local-only or unknown reachability still reports the transport medium.
    if (!info || info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {NetworkConnectionKind::none};
    }
    switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi:
            return {NetworkConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Ethernet:
            return {NetworkConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::Cellular:
            return {NetworkConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {NetworkConnectionKind::bluetooth};
        default:
            return {NetworkConnectionKind::other};
    }
}
}  // namespace

void QtNetworkReachability::ensureBackend() {
    if (backendLoaded_) {
        return;
    }
    // Set before loading, so a failed load is not tried again.
    backendLoaded_ = true;
    if (!QNetworkInformation::instance()) {
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        // The handler holds a copy of the stream instead of this, because the connections last as
        // long as info and may outlive this object.
        auto changes = changes_;
        auto emitNow = [changes]() mutable { changes.add(currentKinds()); };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, emitNow);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, emitNow);
    }
}

QCoro::Task<std::vector<NetworkConnectionKind>> QtNetworkReachability::checkConnectivity() {
    ensureBackend();
    co_return currentKinds();
}

BroadcastStream<std::vector<NetworkConnectionKind>> QtNetworkReachability::onConnectivityChanged() {
    ensureBackend();
    // Carries changes only, with no initial value, and equal values may repeat.
    return changes_;
}

}  // namespace qp
