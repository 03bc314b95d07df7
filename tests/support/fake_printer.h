// A scriptable printer behind the connector interface, for session tests. It records every write,
// answers commands from a script with replies built in the languages' own reply formats, and can
// stall, split replies over chunks, push unasked reports and drop the link.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "norvo_printer/connector/base_connector.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/kpl_crc_util.h"
#include "norvo_printer/isa/kpl_struct.h"
#include "norvo_printer/isa/vxlink.h"
#include "norvo_printer/models/printer_disconnect_exception.h"

namespace qp::test {

// What the printer sends back for one command.
struct FakeReply {
    std::vector<QByteArray> chunks;
    int delayMs = 0;  // after the write ended (or after the write began, with duringWrite)
    int gapMs = 0;    // between chunks
    bool duringWrite = false;
};

// Reply bytes in the printers' own formats.
namespace FakeReplies {

inline void appendLe16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// A KPL response frame: body group, function, 2, two unread bytes, status, data length, data.
inline QByteArray kplResponse(uint8_t group, uint8_t function, bool ok, const QByteArray& data = {},
                              KPLDefine version = KPLDefine::KPLDefine) {
    QByteArray body;
    body.append(static_cast<char>(group));
    body.append(static_cast<char>(function));
    body.append(static_cast<char>(2));
    body.append(2, '\0');
    body.append(static_cast<char>(ok ? KPLResponseTypeSta::ok : KPLResponseTypeSta::err));
    appendLe16(body, static_cast<int>(data.size()));
    body.append(data);
    QByteArray frame;
    frame.append('\x1A');
    frame.append(static_cast<char>(static_cast<uint8_t>(version)));
    appendLe16(frame, static_cast<int>(body.size()));
    frame.append(body);
    const uint32_t crc = KPLCRCUtil::getKplCrc(body);
    for (int i = 0; i < 4; ++i) frame.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    frame.append('\xA1');
    return frame;
}

// The response to a written KPL request frame (same group and function).
inline QByteArray kplResponseTo(const QByteArray& request, bool ok, const QByteArray& data = {}) {
    const auto frame = KPLStruct::fromBTBytes(request);
    if (!frame) return {};
    return kplResponse(frame->group, frame->function, ok, data, frame->kplDefine);
}

// An unasked KPL report of a kind (state report: data 00 and the state bits; RFID: the payload).
inline QByteArray kplReport(PrinterResponseContentType kind, const QByteArray& data) {
    const auto [group, function] = PrinterResponseContentTypeKPLExt::kplFuncStruct(kind);
    return getRequestCMD(group, function, KPLResponseIOType::report, data, KPLDefine::KPLDefine);
}

// A VXLink frame (replies use the request layout).
inline QByteArray vxlink(uint8_t group, uint8_t command, const QByteArray& data = {}) {
    return VXLinkFuncDefinesCommon{.group = group, .command = command, .type = 1, .data = data}.requestBytes();
}

// A VXLink record: tag, 16-bit length, value.
inline QByteArray tlv(uint8_t tag, const QByteArray& value) {
    QByteArray out;
    out.append(static_cast<char>(tag));
    appendLe16(out, static_cast<int>(value.size()));
    out.append(value);
    return out;
}

inline QByteArray tsplLine(const QByteArray& text) { return text + "\r\n"; }

// The 11-byte TSPL print-task report.
inline QByteArray tsplTaskResult(uint32_t pageId, uint32_t index) {
    QByteArray out("\x1F\xF0\x00", 3);
    for (uint32_t v : {pageId, index})
        for (int shift = 24; shift >= 0; shift -= 8) out.append(static_cast<char>((v >> shift) & 0xFF));
    return out;
}

}  // namespace FakeReplies

class FakePrinter : public BaseConnector {
  public:
    using Responder = std::function<std::optional<FakeReply>(const QByteArray& written)>;

    explicit FakePrinter(ConnectType type = ConnectType::macLibusb) : m_type(type), m_context(new QObject) {}
    ~FakePrinter() override { releaseStalledWrites(); }

    // --- script ---
    // Answers a command equal to `command`; `once` rules are used up by their first match.
    void on(const QByteArray& command, FakeReply reply, bool once = false) {
        m_rules.push_back({command, std::move(reply), once});
    }
    // Asked for every write no rule matched.
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Answers each status query equal to `query` with the next scripted status byte (none: a reply
    // that reads as no state); the last entry answers every later query.
    void answerStatus(QByteArray query, std::vector<std::optional<uint8_t>> script) {
        m_statusQuery = std::move(query);
        m_statusScript = std::move(script);
    }
    // The next `count` status queries fail with a transport error (not a disconnect).
    int failStatusQueries = 0;
    int statusQueries = 0;

    // --- behaviour ---
    bool stallWrites = false;                  // writes never end (until releaseStalledWrites)
    int writeDelayMs = 0;                      // time a write takes
    std::vector<double> progressSteps{100.0};  // progress events of a write
    int failWriteAfterSteps = -1;              // >= 0: error (printer disconnect) after that many steps
    bool connectResult = true;
    bool failConnect = false;
    bool failDisconnect = false;
    std::vector<PrinterDeviceModelPtr> scanResults;

    // Sends bytes the printer reports unasked, as one chunk each, gapMs apart.
    void push(std::vector<QByteArray> chunks, int delayMs = 0, int gapMs = 0) {
        sendLater(std::move(chunks), delayMs, gapMs);
    }
    void push(const QByteArray& chunk) { push(std::vector<QByteArray>{chunk}); }

    // The link goes away: the connection stream says so and pending writes fail.
    void dropLink() {
        m_connected = false;
        m_connection.add(ConnectionState::disconnected);
        releaseStalledWrites();
    }

    // Ends every stalled write with a disconnect error.
    void releaseStalledWrites() {
        auto stalled = std::move(m_stalled);
        m_stalled.clear();
        for (auto& s : stalled) {
            if (!s.isClosed()) {
                s.addError(PrinterDisconnectException());
                s.close();
            }
        }
    }

    void setScanning(bool scanning) { m_scanning.add(scanning); }

    std::vector<QByteArray> writes;
    int initCalls = 0;
    int connectCalls = 0;
    int disconnectCalls = 0;
    int scanCalls = 0;
    int stopScanCalls = 0;
    bool connected() const { return m_connected; }

    // --- BaseConnector ---
    QCoro::Task<void> init() override {
        ++initCalls;
        co_return;
    }
    Stream<PrinterDeviceModelPtr> startScan() override {
        ++scanCalls;
        Stream<PrinterDeviceModelPtr> s;
        for (const auto& d : scanResults) s.add(d);
        s.close();
        return s;
    }
    QCoro::Task<void> stopScan() override {
        ++stopScanCalls;
        co_return;
    }
    BroadcastStream<bool> isScanning() override { return m_scanning; }
    QCoro::Task<bool> connect(PrinterDeviceModelPtr) override {
        ++connectCalls;
        if (failConnect) throw std::runtime_error("connect failed");
        m_connected = connectResult;
        if (m_connected) m_connection.add(ConnectionState::connected);
        co_return connectResult;
    }
    QCoro::Task<void> disconnect() override {
        ++disconnectCalls;
        if (failDisconnect) throw std::runtime_error("disconnect failed");
        m_connected = false;
        m_connection.add(ConnectionState::disconnected);
        co_return;
    }
    Stream<double> writeToDevice(QByteArray bytes) override {
        writes.push_back(bytes);
        Stream<double> s;
        if (!m_statusQuery.isEmpty() && bytes == m_statusQuery) {
            ++statusQueries;
            if (failStatusQueries > 0) {
                --failStatusQueries;
                QTimer::singleShot(0, m_context.get(), [s]() mutable {
                    s.addError(std::make_exception_ptr(std::runtime_error("status write failed")));
                    s.close();
                });
                return s;
            }
        }
        const std::optional<FakeReply> reply = match(bytes);
        if (reply && reply->duringWrite) sendLater(reply->chunks, reply->delayMs, reply->gapMs);
        if (stallWrites) {
            m_stalled.push_back(s);
            return s;
        }
        const auto steps = progressSteps;
        const int failAfter = failWriteAfterSteps;
        QTimer::singleShot(writeDelayMs, m_context.get(), [this, s, steps, failAfter, reply]() mutable {
            for (size_t i = 0; i < steps.size(); ++i) {
                if (failAfter >= 0 && static_cast<int>(i) == failAfter) break;
                s.add(steps[i]);
            }
            if (failAfter >= 0) {
                s.addError(PrinterDisconnectException());
                s.close();
                return;
            }
            s.close();
            if (reply && !reply->duringWrite) sendLater(reply->chunks, reply->delayMs, reply->gapMs);
        });
        return s;
    }
    BroadcastStream<QByteArray> readFromDeviceStream() override { return m_read; }
    BroadcastStream<ConnectionState> connectionStateStream() override { return m_connection; }
    ConnectType connectorType() const override { return m_type; }

  private:
    struct Rule {
        QByteArray command;
        FakeReply reply;
        bool once;
    };

    std::optional<FakeReply> match(const QByteArray& bytes) {
        if (!m_statusScript.empty() && bytes == m_statusQuery) {
            const std::optional<uint8_t> next = m_statusScript.front();
            if (m_statusScript.size() > 1) m_statusScript.erase(m_statusScript.begin());
            if (!next) return FakeReply{{QByteArray("??")}};
            return FakeReply{{QByteArray(1, static_cast<char>(*next))}};
        }
        for (auto it = m_rules.begin(); it != m_rules.end(); ++it) {
            if (it->command == bytes) {
                FakeReply r = it->reply;
                if (it->once) m_rules.erase(it);
                return r;
            }
        }
        if (m_responder) return m_responder(bytes);
        return std::nullopt;
    }

    void sendLater(std::vector<QByteArray> chunks, int delayMs, int gapMs) {
        int at = delayMs;
        for (auto& c : chunks) {
            QTimer::singleShot(at, m_context.get(), [this, c] { m_read.add(c); });
            at += gapMs;
        }
    }

    ConnectType m_type;
    std::unique_ptr<QObject> m_context;
    std::vector<Rule> m_rules;
    Responder m_responder;
    QByteArray m_statusQuery;
    std::vector<std::optional<uint8_t>> m_statusScript;
    std::vector<Stream<double>> m_stalled;
    BroadcastStream<QByteArray> m_read;
    BroadcastStream<ConnectionState> m_connection;
    BroadcastStream<bool> m_scanning;
    bool m_connected = false;
};

}  // namespace qp::test
