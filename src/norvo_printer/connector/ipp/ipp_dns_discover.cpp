/*
 * Keeps one browse for IPP printers running and turns its found and lost reports into a device
 * list and an event stream. discovery() hands out the running browse or lets initDiscovery() start
 * one under lock_, whose listener then feeds onServiceChanged(). Found services that pass the
 * checks enter devices_ and the stream; lost ones only leave devices_, without an event.
 * Coroutines and callbacks that can outlive the object hold a copy of alive_ and test it before
 * touching members.
 */
#include "norvo_printer/connector/ipp/ipp_dns_discover.h"

#include <QDebug>
#include <QHostAddress>
#include <QTimer>
#include <map>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/event_loop_post.h"

namespace qp {

namespace {
// Suspends without blocking the thread; the timer needs a running event loop to complete it.
QCoro::Task<void> sleepFor(std::chrono::milliseconds d) {
    Completer<void> done;
    QTimer::singleShot(d, [done]() mutable { done.complete(); });
    auto waiting = done.future();
    co_await std::move(waiting);
}
}  // namespace

// An IPv6 literal parses too, hence the protocol check. Returning the address's own text form
// gives found and lost services the same spelling to compare.
std::optional<QString> ippParseIPv4(const QString& text) {
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        return std::nullopt;
    }
    return address.toString();
}

IppDnsDiscover& IppDnsDiscover::instance() {
    static IppDnsDiscover discover(std::make_shared<AvahiDnsSdBrowser>());
    return discover;
}

IppDnsDiscover::IppDnsDiscover(std::shared_ptr<DnsSdBrowser> browser) : IppDnsDiscover(std::move(browser), Timings{}) {}

IppDnsDiscover::IppDnsDiscover(std::shared_ptr<DnsSdBrowser> browser, Timings timings)
    : browser_(std::move(browser)), timings_(timings) {}

// Clearing the shared flag tells suspended coroutines and posted callbacks that the object is
// gone; their copies keep the flag itself alive.
IppDnsDiscover::~IppDnsDiscover() {
    *alive_ = false;
    if (browse_) {
        browse_->removeListener();
    }
}

QCoro::Task<void> IppDnsDiscover::startDiscovery() {
    // Stopping comes first because discovery() would otherwise just return the browse already
    // running.
    auto stopping = stopDiscovery();
    co_await std::move(stopping);
    auto starting = discovery();
    co_await std::move(starting);
}

QCoro::Task<std::shared_ptr<DnsSdBrowse>> IppDnsDiscover::discovery() {
    if (browse_) {
        co_return std::shared_ptr<DnsSdBrowse>(browse_);  // a copy: QCoro moves from lvalues
    }
    auto starting = initDiscovery();
    co_return co_await std::move(starting);
}

QCoro::Task<std::shared_ptr<DnsSdBrowse>> IppDnsDiscover::initDiscovery() {
    auto alive = alive_;
    auto locking = lock_.scopedLock();
    auto guard = co_await std::move(locking);
    if (!*alive) {
        co_return std::shared_ptr<DnsSdBrowse>();
    }
    // Checked again under the lock: of two callers that both saw no browse, the second waits here
    // and gets the one the first started.
    if (browse_) {
        co_return std::shared_ptr<DnsSdBrowse>(browse_);  // a copy: QCoro moves from lvalues
    }
    std::shared_ptr<DnsSdBrowse> browse;
    QString lastError;
    for (int attempt = 1; attempt <= 3 && !browse; ++attempt) {
        try {
            auto starting = browser_->startBrowse(QStringLiteral("_ipp._tcp"));
            browse = co_await std::move(starting);
        } catch (const std::exception& e) {
            lastError = QString::fromUtf8(e.what());
            browse.reset();
        }
        if (!*alive) {
            co_return std::shared_ptr<DnsSdBrowse>();
        }
        // No pause after the last attempt: with the default delay, three failures wait 1000 ms
        // twice, then give up.
        if (!browse && attempt < 3) {
            auto waiting = sleepFor(timings_.retryDelay);
            co_await std::move(waiting);
            if (!*alive) {
                co_return std::shared_ptr<DnsSdBrowse>();
            }
        }
    }
    if (!browse) {
        qDebug().noquote() << "Error starting discovery: " + lastError + " ";
        co_return std::shared_ptr<DnsSdBrowse>();
    }
    browse_ = browse;
    browse_->setListener([this, alive](const DnsSdService& s, DnsSdServiceStatus status) {
        if (*alive) {
            onServiceChanged(s, status);
        }
    });
    co_return std::shared_ptr<DnsSdBrowse>(browse_);  // a copy: QCoro moves from lvalues
}

QCoro::Task<void> IppDnsDiscover::stopDiscovery() {
    if (!browse_) {
        co_return;
    }
    // The member is emptied before the wait, so isBrowsing() is false at once and a second stop
    // returns early; the local pointer keeps the browse alive until its stop ends.
    std::shared_ptr<DnsSdBrowse> browse = std::move(browse_);
    browse_.reset();
    devices_.clear();
    browse->removeListener();
    try {
        auto stopping = withTimeout(browse->stop(), timings_.stopLimit);
        co_await std::move(stopping);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error stopping discovery: " + QString::fromUtf8(e.what()) + " ";
    }
}

BroadcastStream<IppDnsDevice> IppDnsDiscover::eventStream() {
    // The replay goes through the shared stream, so it is done only when nobody listens yet;
    // existing listeners would otherwise get known devices twice.
    if (deviceController_.listenerCount() == 0) {
        // The caller listens right after this call; the replay reaches it on the next turn.
        auto alive = alive_;
        // The devices known now (a browse restarted right after this call forgets them).
        postToEventLoop([this, alive, known = devices_] {
            if (!*alive) {
                return;
            }
            for (const auto& d : known) {
                deviceController_.add(d);
            }
        });
    }
    return deviceController_;
}

void IppDnsDiscover::onServiceChanged(const DnsSdService& service, DnsSdServiceStatus status) {
    if (status == DnsSdServiceStatus::found) {
        onServiceFound(service);
    } else {
        onServiceLost(service);
    }
}

void IppDnsDiscover::onServiceFound(const DnsSdService& service) {
    if (!service.txt || !service.addresses || service.addresses->isEmpty() || service.hostName.isEmpty() ||
        !service.port) {
        return;
    }
    std::map<QString, QString> txt;
    for (const auto& [key, value] : *service.txt) {
        // Only the first occurrence of a key counts (a TXT record may repeat one).
        txt.emplace(key, value ? QString::fromLatin1(*value) : QString());
    }
    // Only the presence of the keys is tested, with exact case; a key without a value passes and
    // leaves that field empty.
    if (!txt.count(QStringLiteral("UUID")) || !txt.count(QStringLiteral("ty"))) {
        qDebug().noquote() << QStringLiteral(
                                  "Network printer \"%1\" not listed: its TXT record lacks \"UUID\" or \"ty\"")
                                  .arg(service.name);
        return;
    }
    // Only an IPv4 literal may become the printer's address (it ends up in URLs).
    const auto address = ippParseIPv4(service.addresses->first());
    if (!address) {
        qDebug().noquote() << QStringLiteral("Network printer \"%1\" not listed: %2 is no IPv4 address")
                                  .arg(service.name, service.addresses->first());
        return;
    }
    IppDnsDevice device{service.name, *address, *service.port, txt[QStringLiteral("ty")], txt[QStringLiteral("UUID")]};
    // Stored before it is announced, so a listener reading devices() already finds it. Repeats
    // aren't filtered: a service reported on two interfaces is entered twice.
    devices_.push_back(device);
    deviceController_.add(device);
}

void IppDnsDiscover::onServiceLost(const DnsSdService& service) {
    if (!service.addresses || service.addresses->isEmpty()) {
        return;
    }
    // Devices are matched by address alone, so every entry at that address goes, whatever its name
    // or port. Text that is no IPv4 address is compared as it stands and matches nothing, since
    // devices_ holds only IPv4 literals.
    const QString address = ippParseIPv4(service.addresses->first()).value_or(service.addresses->first());
    std::erase_if(devices_, [&](const IppDnsDevice& d) { return d.address == address; });
}

}  // namespace qp
