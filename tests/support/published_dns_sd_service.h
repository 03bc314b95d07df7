// A "_ipp._tcp" service published through a real avahi-daemon with libavahi-client's entry groups,
// on one interface, until withdrawn or destroyed (tests that run next to a private daemon).
#pragma once

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/event_loop.h"

namespace qp::test {

using TxtEntries = std::vector<std::pair<QString, std::optional<QByteArray>>>;

// One "_ipp._tcp" service published through the daemon on one interface until withdrawn or destroyed.
class PublishedService {
  public:
    // Nothing here takes the poll lock, because the Avahi thread starts only as the last step,
    // once client, group and service are in place. A failure is kept in `failure_` for
    // waitUntilEstablished(), and the destructor copes with whatever was created up to then.
    PublishedService(const QByteArray& name, uint16_t port, const TxtEntries& txt, const char* interface = "lo") {
        poll_ = avahi_threaded_poll_new();
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!client_) {
            failure_ = std::string("client: ") + avahi_strerror(error);
            return;
        }
        // The callback gets `this`, so the object must stay at its address while the group exists.
        // It is registered before the commit so that no state change is missed.
        group_ = avahi_entry_group_new(client_, &PublishedService::onGroup, this);
        if (!group_) {
            failure_ = std::string("entry group: ") + avahi_strerror(avahi_client_errno(client_));
            return;
        }
        AvahiStringList* list = nullptr;
        // An entry without a value is sent as the bare key, one with an empty value as "key=". The
        // value's size is passed along, so it may contain zero bytes.
        for (const auto& [key, value] : txt) {
            // The daemon sends the strings in the order they were added.
            list = value ? avahi_string_list_add_pair_arbitrary(list, key.toUtf8().constData(),
                                                                reinterpret_cast<const uint8_t*>(value->constData()),
                                                                size_t(value->size()))
                         : avahi_string_list_add(list, key.toUtf8().constData());
        }
        // The null domain, host and subtype arguments leave the daemon's defaults: its own domain
        // and host name.
        const int added = avahi_entry_group_add_service_strlst(group_, AvahiIfIndex(if_nametoindex(interface)),
                                                               AVAHI_PROTO_INET, AvahiPublishFlags(0), name.constData(),
                                                               "_ipp._tcp", nullptr, nullptr, port, list);
        avahi_string_list_free(list);
        if (added < 0 || avahi_entry_group_commit(group_) < 0 || avahi_threaded_poll_start(poll_) < 0) {
            failure_ = std::string("publish: ") + avahi_strerror(added < 0 ? added : avahi_client_errno(client_));
        }
    }

    // The order matters: stopping the thread first ensures no callback runs during the teardown,
    // freeing the client also frees its entry group, and the poll goes last because the client is
    // attached to it.
    ~PublishedService() {
        if (poll_) {
            avahi_threaded_poll_stop(poll_);
        }
        if (client_) {
            avahi_client_free(client_);
        }
        if (poll_) {
            avahi_threaded_poll_free(poll_);
        }
    }

    // Empty once the daemon has announced the service; the reason otherwise.
    std::string waitUntilEstablished() {
        // Any state past registering ends the wait, so a name collision is reported at once as
        // "entry group state 3" instead of using up the ten seconds. A constructor failure skips
        // the wait.
        if (failure_.empty() &&
            !spinUntil(
                [&] { return state_ != AVAHI_ENTRY_GROUP_UNCOMMITED && state_ != AVAHI_ENTRY_GROUP_REGISTERING; },
                std::chrono::seconds(10))) {
            return "the daemon did not establish the service";
        }
        if (!failure_.empty()) {
            return failure_;
        }
        return state_ == AVAHI_ENTRY_GROUP_ESTABLISHED ? std::string() : "entry group state " + std::to_string(state_);
    }

    // The Avahi thread may be running, so the group is touched only under the poll lock. The reset
    // takes the service back but keeps the group, which the destructor releases with the client.
    void withdraw() {
        if (!group_) {
            return;
        }
        avahi_threaded_poll_lock(poll_);
        avahi_entry_group_reset(group_);
        avahi_threaded_poll_unlock(poll_);
    }

  private:
    static void onGroup(AvahiEntryGroup*, AvahiEntryGroupState state, void* data) {
        static_cast<PublishedService*>(data)->state_ = state;
    }

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    // Written by onGroup() on the Avahi thread and read by the waiting test thread, hence atomic.
    std::atomic<int> state_{AVAHI_ENTRY_GROUP_UNCOMMITED};
    std::string failure_;
};

}  // namespace qp::test
