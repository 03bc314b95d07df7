// DNS-SD browsing behind an interface: a browse of one service type that resolves every found
// service (host name, port, TXT record, IPv4 addresses) and reports found and lost services.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qp {

struct DnsSdService {
    QString name;
    QString hostName;
    std::optional<int> port;
    // TXT record entries in order: key and value (none for a key without value); none when the
    // service has no TXT record.
    std::optional<std::vector<std::pair<QString, std::optional<QByteArray>>>> txt;
    // Addresses as text; none when the service has no address list.
    std::optional<QStringList> addresses;
};

enum class DnsSdServiceStatus { found, lost };

// One running browse. The listener runs on the UI thread.
class DnsSdBrowse {
  public:
    using Listener = std::function<void(const DnsSdService&, DnsSdServiceStatus)>;
    virtual ~DnsSdBrowse() = default;
    virtual void setListener(Listener listener) = 0;
    virtual void removeListener() = 0;
    virtual QCoro::Task<void> stop() = 0;
};

class DnsSdBrowser {
  public:
    virtual ~DnsSdBrowser() = default;
    // Starts a browse with automatic resolution and IPv4 address lookup; throws when it cannot start.
    virtual QCoro::Task<std::shared_ptr<DnsSdBrowse>> startBrowse(QString serviceType) = 0;
};

// The Avahi client library (needs a running avahi-daemon).
class AvahiDnsSdBrowser : public DnsSdBrowser {
  public:
    QCoro::Task<std::shared_ptr<DnsSdBrowse>> startBrowse(QString serviceType) override;
};

}  // namespace qp
