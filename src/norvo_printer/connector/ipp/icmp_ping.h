// ICMP echo ("ping") to an IPv4 host: one echo request per interval, each reply awaited a set time,
// one result per request delivered until stopped. Uses an ICMP datagram socket, or a raw socket
// where the process may open one; when neither can be opened every result is an error.
#pragma once

#include <QHostAddress>
#include <QString>
#include <chrono>
#include <memory>

#include "fluxon_component/async/stream.h"

namespace qp {

struct PingResult {
    bool hasReply = false;
    QString error;  // empty when a reply came
    bool ok() const { return hasReply && error.isEmpty(); }
};

// One running ping; stops when stopped or destroyed.
class PingSession {
  public:
    virtual ~PingSession() = default;
    virtual Stream<PingResult> results() = 0;
    virtual void stop() = 0;
};

class Pinger {
  public:
    virtual ~Pinger() = default;
    virtual std::unique_ptr<PingSession> start(const QHostAddress& host, std::chrono::milliseconds interval,
                                               std::chrono::milliseconds timeout) = 0;
};

// The system's ICMP echo.
class IcmpPinger : public Pinger {
  public:
    std::unique_ptr<PingSession> start(const QHostAddress& host, std::chrono::milliseconds interval,
                                       std::chrono::milliseconds timeout) override;
};

}  // namespace qp
