/*
 * Sends numbered ICMP echo requests on a timer and turns each into one result: a matching reply, a
 * timeout or a send error. The sequence number links the steps: sendOne() files a wait timer under
 * it in pending_, and whichever comes first, readReplies() or that timer, removes the entry and
 * reports. Everything runs on the event loop of the session's thread, so pending_ needs no lock.
 * stop() is final: it drops the outstanding waits without a result and closes the stream.
 */
#include "norvo_printer/connector/ipp/icmp_ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <map>

namespace qp {

namespace {

// The Internet checksum over big-endian 16-bit words; an odd last byte counts as the high half of
// a word.
uint16_t checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += uint32_t(data[i]) << 8 | data[i + 1];
    }
    if (length % 2) {
        sum += uint32_t(data[length - 1]) << 8;
    }
    // Repeated because adding the carry can carry again: 0x1FFFF gives 0x10000, then 0x0001. Bytes
    // FF FF 00 02 sum to 0x10001, fold to 0x0002 and return 0xFFFD.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return uint16_t(~sum);
}

class IcmpPingSession : public QObject, public PingSession {
  public:
    IcmpPingSession(const QHostAddress& host, std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
        : host_(host), timeout_(timeout) {
        id_ = uint16_t(QRandomGenerator::global()->bounded(1, 0xFFFF));
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0) {
            fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
            raw_ = fd_ >= 0;
        }
        if (fd_ < 0) {
            openError_ = QStringLiteral("ICMP socket not available: ") + QString::fromLocal8Bit(std::strerror(errno));
        } else {
            notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
            connect(notifier_, &QSocketNotifier::activated, this, [this] { readReplies(); });
        }
        connect(&timer_, &QTimer::timeout, this, [this] { sendOne(); });
        timer_.start(interval);
        // The interval timer first fires after a whole interval, so the first request is posted
        // separately; going through the event loop lets the caller subscribe to results() before
        // it.
        QTimer::singleShot(0, this, [this] { sendOne(); });
    }

    ~IcmpPingSession() override { closeSocket(); }

    Stream<PingResult> results() override { return results_; }

    void stop() override {
        // Set first, so that emitResult() adds nothing to a stream being closed.
        stopped_ = true;
        timer_.stop();
        for (auto& [seq, t] : pending_) {
            delete t;
        }
        pending_.clear();
        closeSocket();
        if (!results_.isClosed()) {
            results_.close();
        }
    }

  private:
    void closeSocket() {
        if (notifier_) {
            // The notifier must be off before the descriptor closes, since the system may reuse
            // its number.
            notifier_->setEnabled(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    void emitResult(PingResult r) {
        if (!stopped_) {
            results_.add(std::move(r));
        }
    }

    void sendOne() {
        if (stopped_) {
            return;
        }
        // Without a socket the timer still runs, so the open error is reported once per interval.
        if (fd_ < 0) {
            emitResult({false, openError_});
            return;
        }
        const uint16_t seq = ++seq_;
        uint8_t packet[16] = {};
        packet[0] = ICMP_ECHO;
        packet[4] = uint8_t(id_ >> 8);
        packet[5] = uint8_t(id_ & 0xFF);
        packet[6] = uint8_t(seq >> 8);
        packet[7] = uint8_t(seq & 0xFF);
        std::memcpy(packet + 8, "quillet!", 8);
        // Computed while bytes 2 and 3 are still zero, as the checksum covers its own field as
        // zero.
        const uint16_t sum = checksum(packet, sizeof(packet));
        packet[2] = uint8_t(sum >> 8);
        packet[3] = uint8_t(sum & 0xFF);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(host_.toIPv4Address());
        // A failed send gets its result here and no pending_ entry, so no timeout follows for it.
        if (::sendto(fd_, packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0) {
            emitResult({false, QStringLiteral("ICMP send failed: ") + QString::fromLocal8Bit(std::strerror(errno))});
            return;
        }
        auto* wait = new QTimer(this);
        wait->setSingleShot(true);
        connect(wait, &QTimer::timeout, this, [this, seq] {
            if (auto it = pending_.find(seq); it != pending_.end()) {
                // deleteLater() because the timer is still emitting; the entry goes before the
                // result is emitted, so a stop() from a listener can't delete the timer again.
                it->second->deleteLater();
                pending_.erase(it);
                emitResult({false, QStringLiteral("Ping timed out")});
            }
        });
        wait->start(timeout_);
        pending_[seq] = wait;
    }

    void readReplies() {
        uint8_t buffer[1500];
        // Drains all queued packets, as one activation may cover several; the non-blocking read
        // ends the loop when none is left, and fd_ is rechecked because a listener may have called
        // stop().
        while (fd_ >= 0) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof(from);
            const ssize_t n =
                ::recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0) {
                return;
            }
            const uint8_t* icmp = buffer;
            ssize_t length = n;
            if (raw_) {
                // The low four bits give the IP header length in 32-bit words: 0x45 means 5 * 4 =
                // 20 bytes, so at least 28 are needed with the ICMP header.
                const int ipHeader = (buffer[0] & 0x0F) * 4;
                if (n < ipHeader + 8) {
                    continue;
                }
                icmp += ipHeader;
                length -= ipHeader;
            }
            if (length < 8 || icmp[0] != ICMP_ECHOREPLY || ntohl(from.sin_addr.s_addr) != host_.toIPv4Address()) {
                continue;
            }
            // A datagram socket gets only its own replies (the kernel sets the id); a raw one sees all.
            if (raw_ && (uint16_t(icmp[4] << 8 | icmp[5]) != id_)) {
                continue;
            }
            const uint16_t seq = uint16_t(icmp[6] << 8 | icmp[7]);
            // A late or duplicate reply finds no entry and is ignored, which keeps it to one
            // result per request.
            if (auto it = pending_.find(seq); it != pending_.end()) {
                it->second->stop();
                it->second->deleteLater();
                pending_.erase(it);
                emitResult({true, QString()});
            }
        }
    }

    QHostAddress host_;
    std::chrono::milliseconds timeout_;
    int fd_ = -1;
    bool raw_ = false;
    uint16_t id_ = 0;
    uint16_t seq_ = 0;
    QString openError_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer timer_;
    std::map<uint16_t, QTimer*> pending_;
    Stream<PingResult> results_;
    bool stopped_ = false;
};

}  // namespace

std::unique_ptr<PingSession> IcmpPinger::start(const QHostAddress& host, std::chrono::milliseconds interval,
                                               std::chrono::milliseconds timeout) {
    return std::make_unique<IcmpPingSession>(host, interval, timeout);
}

}  // namespace qp
