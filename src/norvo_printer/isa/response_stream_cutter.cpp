/*
 * Cuts received bytes into claimed and unclaimed pieces that, joined in order, give back the
 * input. walk does the claiming for both entry points and leaves them the tail after the last
 * claim: splitDataByCmd hands it out at once, while ResponseStreamCutter may keep part of it in
 * m_held for the next feed. Calls to feed must therefore follow the order in which the chunks
 * arrived.
 */
#include "norvo_printer/isa/response_stream_cutter.h"

#include "norvo_printer/isa/uint8_list_ext.h"

namespace qp {

QString ReceivedDataSegment::toString() const {
    return QStringLiteral("ReceivedDataSegment{data: ") + Uint8ListExt::toHexString(data) +
           QStringLiteral(", responseHelper: ") +
           (responseHelper ? responseHelper->toString() : QStringLiteral("null")) + QLatin1Char('}');
}

namespace {

// The walk of one buffer; returns the start of the final unclaimed stretch (n when none).
qsizetype walk(QByteArrayView bytes, const std::vector<CMDResponseHelper>& helpers,
               std::vector<ReceivedDataSegment>& out) {
    const qsizetype n = bytes.size();
    qsizetype a = 0;
    qsizetype i = 0;
    while (i < n) {
        const QByteArrayView rest = bytes.sliced(i);
        const CMDResponseHelper* winner = nullptr;
        qsizetype q = 0;
        // The first recogniser to give a usable length wins, even when a later one would claim
        // more bytes.
        for (const auto& h : helpers) {
            const auto len = h.hasThisCommandEnsure(rest);
            // A length beyond the bytes present or of no bytes cannot be claimed.
            if (len && *len > 0 && *len <= rest.size()) {
                winner = &h;
                q = *len;
                break;
            }
        }
        if (!winner) {
            ++i;
            continue;
        }
        // Bytes passed over since the last claim go out first, which keeps the pieces in stream
        // order.
        if (i != a) out.push_back({bytes.sliced(a, i - a).toByteArray(), std::nullopt});
        out.push_back({rest.first(q).toByteArray(), *winner});
        a = i + q;
        i = a;
    }
    return a;
}

}  // namespace

std::vector<ReceivedDataSegment> splitDataByCmd(QByteArrayView chunk, const std::vector<CMDResponseHelper>& helpers) {
    std::vector<ReceivedDataSegment> out;
    const qsizetype a = walk(chunk, helpers, out);
    if (a != chunk.size()) out.push_back({chunk.sliced(a).toByteArray(), std::nullopt});
    return out;
}

ResponseStreamCutter::ResponseStreamCutter(std::vector<CMDResponseHelper> helpers) : m_helpers(std::move(helpers)) {}

std::vector<ReceivedDataSegment> ResponseStreamCutter::feed(QByteArrayView chunk) {
    const QByteArray bytes = m_held + chunk.toByteArray();
    m_held.clear();
    std::vector<ReceivedDataSegment> out;
    const qsizetype a = walk(bytes, m_helpers, out);
    const qsizetype n = bytes.size();
    // hold == n means nothing is kept. The earliest position that may begin a frame wins, and
    // everything from there on is held, since later bytes could belong to that frame.
    qsizetype hold = n;
    for (qsizetype i = a; i < n && hold == n; ++i) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(i);
        for (const auto& h : m_helpers) {
            if (h.frameLengthIfPrefix(rest)) {
                hold = i;
                break;
            }
        }
    }
    if (hold != a) out.push_back({bytes.sliced(a, hold - a), std::nullopt});
    m_held = bytes.sliced(hold);
    return out;
}

std::vector<ReceivedDataSegment> ResponseStreamCutter::flush() {
    std::vector<ReceivedDataSegment> out;
    if (!m_held.isEmpty()) out.push_back({m_held, std::nullopt});
    m_held.clear();
    return out;
}

}  // namespace qp
