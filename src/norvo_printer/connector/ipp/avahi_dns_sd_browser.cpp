#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "norvo_printer/connector/ipp/dns_sd_browser.h"

namespace qp {

namespace {

// One service as the daemon reports it: a service seen on several interfaces is one instance per
// interface, each resolved to the address it has there and each removed on its own.
using InstanceKey = std::tuple<AvahiIfIndex, AvahiProtocol, std::string, std::string, std::string>;

InstanceKey instanceKey(AvahiIfIndex interface, AvahiProtocol protocol, const char* name, const char* type,
                        const char* domain) {
    return {interface, protocol, name ? name : "", type ? type : "", domain ? domain : ""};
}

// Avahi runs its callbacks on its own poll thread; results are posted to the UI thread.
class AvahiBrowse : public QObject, public DnsSdBrowse, public std::enable_shared_from_this<AvahiBrowse> {
  public:
    AvahiBrowse() { moveToThread(QCoreApplication::instance()->thread()); }

    ~AvahiBrowse() override { shutDown(); }

    void open(const QByteArray& type) {
        poll_ = avahi_threaded_poll_new();
        if (!poll_) {
            throw std::runtime_error("avahi_threaded_poll_new failed");
        }
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!client_) {
            shutDown();
            throw std::runtime_error(std::string("Avahi client: ") + avahi_strerror(error));
        }
        browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.constData(), nullptr,
                                             AvahiLookupFlags(0), &AvahiBrowse::onBrowse, this);
        if (!browser_) {
            const std::string text = avahi_strerror(avahi_client_errno(client_));
            shutDown();
            throw std::runtime_error("Avahi browser: " + text);
        }
        if (avahi_threaded_poll_start(poll_) < 0) {
            shutDown();
            throw std::runtime_error("avahi_threaded_poll_start failed");
        }
        running_ = true;
    }

    void setListener(Listener listener) override { listener_ = std::move(listener); }
    void removeListener() override { listener_ = nullptr; }

    QCoro::Task<void> stop() override {
        shutDown();
        co_return;
    }

  private:
    void shutDown() {
        if (poll_ && running_) {
            avahi_threaded_poll_stop(poll_);
            running_ = false;
        }
        if (client_) {
            avahi_client_free(client_);  // frees the browser and resolvers too
            client_ = nullptr;
            browser_ = nullptr;
        }
        resolving_.clear();
        if (poll_) {
            avahi_threaded_poll_free(poll_);
            poll_ = nullptr;
        }
    }

    // Called on the poll thread; the listener hears it on the UI thread.
    void deliver(InstanceKey key, DnsSdService service, DnsSdServiceStatus status) {
        QPointer<AvahiBrowse> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, key = std::move(key), service = std::move(service), status]() {
                if (!self) {
                    return;
                }
                DnsSdService s = service;
                if (status == DnsSdServiceStatus::found) {
                    self->known_[key] = s.addresses;
                } else {
                    auto it = self->known_.find(key);
                    if (it == self->known_.end()) {
                        return;  // never resolved: nobody heard of it
                    }
                    s.addresses = it->second;  // a removal carries no address: use the ones this instance had
                    self->known_.erase(it);
                    // The same service still seen at that address (its other IP protocol's record on the
                    // same interface) keeps the printer listed: listeners forget printers by address.
                    for (const auto& [other, addresses] : self->known_) {
                        if (std::get<2>(other) == std::get<2>(key) && addresses == s.addresses) {
                            return;
                        }
                    }
                }
                if (self->listener_) {
                    self->listener_(s, status);
                }
            },
            Qt::QueuedConnection);
    }

    static void onBrowse(AvahiServiceBrowser* b, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<AvahiBrowse*>(data);
        InstanceKey key = instanceKey(interface, protocol, name, type, domain);
        if (event == AVAHI_BROWSER_NEW) {
            if (self->resolving_.count(key)) {
                return;
            }
            self->resolveAttempts_[key] = 0;
            self->startResolving(avahi_service_browser_get_client(b), std::move(key));
        } else if (event == AVAHI_BROWSER_REMOVE) {
            self->resolveAttempts_.erase(key);
            // A removal while its resolution is still out must not be followed by a late "found".
            if (auto it = self->resolving_.find(key); it != self->resolving_.end()) {
                avahi_service_resolver_free(it->second);
                self->resolving_.erase(it);
            }
            DnsSdService service;
            service.name = QString::fromUtf8(name);
            self->deliver(std::move(key), std::move(service), DnsSdServiceStatus::lost);
        }
    }

    // Poll thread: asks the daemon for the instance's host, address, port and TXT record.
    void startResolving(AvahiClient* client, InstanceKey key) {
        const auto& [interface, protocol, name, type, domain] = key;
        if (AvahiServiceResolver* r =
                avahi_service_resolver_new(client, interface, protocol, name.c_str(), type.c_str(), domain.c_str(),
                                           AVAHI_PROTO_INET, AvahiLookupFlags(0), &AvahiBrowse::onResolve, this)) {
            resolving_.emplace(std::move(key), r);
        }
    }

    static void onResolve(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                          const char* name, const char*, const char*, const char* hostName, const AvahiAddress* address,
                          uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
        auto* self = static_cast<AvahiBrowse*>(data);
        // The instance this resolver was started for (the names in the result may be spelt otherwise).
        std::optional<InstanceKey> key;
        for (auto it = self->resolving_.begin(); it != self->resolving_.end(); ++it) {
            if (it->second == r) {
                key = it->first;
                self->resolving_.erase(it);
                break;
            }
        }
        if (key && event == AVAHI_RESOLVER_FOUND) {
            DnsSdService service;
            service.name = QString::fromUtf8(name);
            service.hostName = QString::fromUtf8(hostName ? hostName : "");
            service.port = port;
            if (address && address->proto == AVAHI_PROTO_INET) {
                char text[AVAHI_ADDRESS_STR_MAX];
                avahi_address_snprint(text, sizeof(text), address);
                service.addresses = QStringList{QString::fromLatin1(text)};
            }
            std::vector<std::pair<QString, std::optional<QByteArray>>> entries;
            for (AvahiStringList* l = txt; l; l = avahi_string_list_get_next(l)) {
                char* key = nullptr;
                char* value = nullptr;
                size_t size = 0;
                if (avahi_string_list_get_pair(l, &key, &value, &size) == 0) {
                    entries.emplace_back(QString::fromUtf8(key),
                                         value ? std::optional(QByteArray(value, qsizetype(size))) : std::nullopt);
                    avahi_free(key);
                    avahi_free(value);
                }
            }
            service.txt = std::move(entries);
            self->resolveAttempts_.erase(*key);
            self->deliver(std::move(*key), std::move(service), DnsSdServiceStatus::found);
        } else if (key) {
            // A resolution that timed out (a busy daemon, or a network that just changed) is tried
            // again while the instance is still browsed, so a listed printer is not lost for good.
            AvahiClient* client = avahi_service_resolver_get_client(r);
            auto attempts = self->resolveAttempts_.find(*key);
            if (attempts != self->resolveAttempts_.end() && ++attempts->second < kResolveAttempts) {
                avahi_service_resolver_free(r);
                self->startResolving(client, std::move(*key));
                return;
            }
            self->resolveAttempts_.erase(*key);
        }
        avahi_service_resolver_free(r);
    }

    static constexpr int kResolveAttempts = 3;

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    bool running_ = false;
    std::map<InstanceKey, AvahiServiceResolver*> resolving_;  // poll thread only
    std::map<InstanceKey, int> resolveAttempts_;              // poll thread only
    Listener listener_;
    std::map<InstanceKey, std::optional<QStringList>> known_;  // resolved instances and their addresses
};

}  // namespace

QCoro::Task<std::shared_ptr<DnsSdBrowse>> AvahiDnsSdBrowser::startBrowse(QString serviceType) {
    auto browse = std::make_shared<AvahiBrowse>();
    browse->open(serviceType.toUtf8());
    co_return browse;
}

}  // namespace qp
