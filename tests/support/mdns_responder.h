// A printer that answers multicast DNS itself, as a printer on the network does: it announces one
// "_ipp._tcp" service with its host's address record on the interfaces it is given, answers the
// queries that name its records there, and withdraws them interface by interface with goodbye
// records (time to live 0), which the daemon's cache drops a second later. The daemon holds these
// records as another host's, so losing one interface's records is seen on that interface alone.
//
//     qp::test::MdnsResponder printer("Quillet LM34-0B7E", "quillet-0b7e", 8631, txt);
//     printer.announce("lo", QHostAddress::LocalHost);   // empty, or why it could not
//     printer.withdraw("lo");
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QString>
#include <QUdpSocket>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qp::test {

class MdnsResponder {
  public:
    using Txt = std::vector<std::pair<QString, std::optional<QByteArray>>>;

    MdnsResponder(QByteArray instance, QByteArray host, uint16_t port, Txt txt)
        : instance_(std::move(instance)), host_(std::move(host)), port_(port), txt_(std::move(txt)) {}
    ~MdnsResponder() {
        while (!links_.empty()) {
            withdraw(links_.begin()->first);
        }
    }
    MdnsResponder(const MdnsResponder&) = delete;
    MdnsResponder& operator=(const MdnsResponder&) = delete;

    // Announces the service on `interfaceName` with `address` as the host's address there.
    std::string announce(const QByteArray& interfaceName, const QHostAddress& address) {
        const QNetworkInterface interface = QNetworkInterface::interfaceFromName(QString::fromLatin1(interfaceName));
        if (!interface.isValid()) {
            return "no interface " + interfaceName.toStdString();
        }
        auto link = std::make_unique<Link>();
        link->interface = interface;
        link->address = address;
        QUdpSocket& socket = link->socket;
        // Beside the daemon on the mDNS port, as every responder of a host is.
        if (!socket.bind(QHostAddress::AnyIPv4, kPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
            return "bind: " + socket.errorString().toStdString();
        }
        socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 255);
        socket.setMulticastInterface(interface);
        if (!socket.joinMulticastGroup(group(), interface)) {
            return "join: " + socket.errorString().toStdString();
        }
        Link* raw = link.get();
        QObject::connect(&socket, &QUdpSocket::readyRead, [this, raw] { answerQueries(*raw); });
        links_[interfaceName] = std::move(link);
        send(*raw, kTtl);
        return {};
    }

    // Sends goodbye records on `interfaceName` and stops answering there.
    void withdraw(const QByteArray& interfaceName) {
        auto it = links_.find(interfaceName);
        if (it == links_.end()) {
            return;
        }
        send(*it->second, 0);
        links_.erase(it);
    }

  private:
    static constexpr uint16_t kPort = 5353;
    static constexpr quint32 kTtl = 120;
    static QHostAddress group() { return QHostAddress(QStringLiteral("224.0.0.251")); }

    struct Link {
        QNetworkInterface interface;
        QHostAddress address;
        QUdpSocket socket;
    };

    static void put16(QByteArray& out, quint16 v) {
        out.append(char(v >> 8));
        out.append(char(v & 0xff));
    }
    static void put32(QByteArray& out, quint32 v) {
        put16(out, quint16(v >> 16));
        put16(out, quint16(v & 0xffff));
    }
    static QByteArray name(const QList<QByteArray>& labels) {
        QByteArray out;
        for (const QByteArray& label : labels) {
            out.append(char(label.size()));
            out.append(label);
        }
        out.append('\0');
        return out;
    }
    QByteArray serviceType() const { return name({"_ipp", "_tcp", "local"}); }
    QByteArray instanceName() const { return name({instance_, "_ipp", "_tcp", "local"}); }
    QByteArray hostName() const { return name({host_, "local"}); }

    static void record(QByteArray& out, const QByteArray& owner, quint16 type, bool unique, quint32 ttl,
                       const QByteArray& data) {
        out.append(owner);
        put16(out, type);
        put16(out, quint16(unique ? 0x8001 : 0x0001));  // class IN, with the cache-flush bit for unique records
        put32(out, ttl);
        put16(out, quint16(data.size()));
        out.append(data);
    }

    // The whole set: the service's pointer, location and text, and the host's address on this link.
    void send(Link& link, quint32 ttl) {
        QByteArray packet;
        put16(packet, 0);       // id
        put16(packet, 0x8400);  // an authoritative response
        put16(packet, 0);
        put16(packet, 4);
        put16(packet, 0);
        put16(packet, 0);
        record(packet, serviceType(), 12, false, ttl, instanceName());
        QByteArray srv;
        put16(srv, 0);
        put16(srv, 0);
        put16(srv, port_);
        srv.append(hostName());
        record(packet, instanceName(), 33, true, ttl, srv);
        QByteArray txt;
        for (const auto& [key, value] : txt_) {
            const QByteArray entry = value ? key.toUtf8() + '=' + *value : key.toUtf8();
            txt.append(char(entry.size()));
            txt.append(entry);
        }
        record(packet, instanceName(), 16, true, ttl, txt);
        QByteArray a;
        put32(a, link.address.toIPv4Address());
        record(packet, hostName(), 1, true, ttl, a);
        link.socket.writeDatagram(packet, group(), kPort);
    }

    // A query that asks for one of this printer's names on this link gets the whole set again.
    void answerQueries(Link& link) {
        bool asked = false;
        while (link.socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = link.socket.receiveDatagram();
            if (datagram.interfaceIndex() != 0 && datagram.interfaceIndex() != uint(link.interface.index())) {
                continue;  // the socket hears every link's traffic
            }
            asked = asked || asksForUs(datagram.data());
        }
        if (asked) {
            send(link, kTtl);
        }
    }

    bool asksForUs(const QByteArray& packet) const {
        if (packet.size() < 12 || (quint8(packet[2]) & 0x80) != 0) {
            return false;  // too short, or a response
        }
        const int questions = (quint8(packet[4]) << 8) | quint8(packet[5]);
        qsizetype at = 12;
        for (int q = 0; q < questions; ++q) {
            const std::optional<QByteArray> asked = readName(packet, at);
            if (!asked || at + 4 > packet.size()) {
                return false;
            }
            at += 4;  // type and class
            for (const QByteArray& ours : {serviceType(), instanceName(), hostName()}) {
                if (asked->toLower() == ours.toLower()) {
                    return true;
                }
            }
        }
        return false;
    }

    // The name at `at` in uncompressed form; `at` moves past it. None when the packet is malformed.
    static std::optional<QByteArray> readName(const QByteArray& packet, qsizetype& at) {
        QByteArray out;
        qsizetype pos = at;
        bool jumped = false;
        for (int hops = 0; hops < 64; ++hops) {
            if (pos >= packet.size()) {
                return std::nullopt;
            }
            const quint8 length = quint8(packet[pos]);
            if ((length & 0xc0) == 0xc0) {
                if (pos + 1 >= packet.size()) {
                    return std::nullopt;
                }
                if (!jumped) {
                    at = pos + 2;
                }
                jumped = true;
                pos = ((length & 0x3f) << 8) | quint8(packet[pos + 1]);
                continue;
            }
            if (length == 0) {
                out.append('\0');
                if (!jumped) {
                    at = pos + 1;
                }
                return out;
            }
            if (pos + 1 + length > packet.size()) {
                return std::nullopt;
            }
            out.append(packet.mid(pos, 1 + length));
            pos += 1 + length;
        }
        return std::nullopt;
    }

    QByteArray instance_;
    QByteArray host_;
    uint16_t port_;
    Txt txt_;
    std::map<QByteArray, std::unique_ptr<Link>> links_;
};

}  // namespace qp::test
