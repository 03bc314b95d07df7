#pragma once

#include <memory>
#include <vector>

#include "norvo_printer/isa/base_isa.h"
#include "norvo_printer/isa/print_task_result.h"
#include "norvo_printer/isa/response_stream_cutter.h"

namespace qp::test {

// Feeds received chunks to a language's recognisers the way the printer session does: each chunk
// is cut with the language's needEnsuredTypeResponseHelpers in list order; a piece claimed by a
// `notify` recogniser is a report (decoded and published), a `setPrintPageId` piece is dropped,
// and every other piece completes the one waiting request (the first piece wins).
class ReplyStreamHarness {
  public:
    // keepSplitFrames: cut over the stream with ResponseStreamCutter instead of chunk by chunk.
    explicit ReplyStreamHarness(std::shared_ptr<const BaseISA> isa, bool keepSplitFrames = false)
        : m_isa(std::move(isa)),
          m_keepSplitFrames(keepSplitFrames),
          m_cutter(m_isa->needEnsuredTypeResponseHelpers()) {}

    void waitForReply() { m_waiting = true; }

    void receive(QByteArrayView chunk) {
        const auto pieces =
            m_keepSplitFrames ? m_cutter.feed(chunk) : splitDataByCmd(chunk, m_isa->needEnsuredTypeResponseHelpers());
        for (const auto& p : pieces) route(p);
    }

    void flush() {
        for (const auto& p : m_cutter.flush()) route(p);
    }

    std::vector<ReceivedDataSegment> pieces;     // every piece, in order
    std::vector<PrintTaskResult> taskResults;    // published reports
    std::vector<QByteArray> unroutedReplyBytes;  // response pieces that found no waiting request
    std::optional<QByteArray> reply;             // the piece that completed the waiting request

  private:
    void route(const ReceivedDataSegment& piece) {
        pieces.push_back(piece);
        const auto& h = piece.responseHelper;
        if (h && h->responseType() == PrinterResponseType::notify) {
            if (h->contentType() == PrinterResponseContentType::printProgress)
                if (auto r = h->parseContentAs<PrintTaskResult>(piece.data)) taskResults.push_back(*r);
            return;
        }
        if (h && h->contentType() == PrinterResponseContentType::setPrintPageId) return;
        if (m_waiting && !reply) {
            reply = piece.data;
            m_waiting = false;
        } else {
            unroutedReplyBytes.push_back(piece.data);
        }
    }

    std::shared_ptr<const BaseISA> m_isa;
    bool m_keepSplitFrames;
    ResponseStreamCutter m_cutter;
    bool m_waiting = false;
};

}  // namespace qp::test
