#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

#include "norvo_printer/isa/cmd_response_helper.h"

namespace qp {

// One piece of received bytes: claimed by the recogniser that cut it out, or unclaimed.
struct ReceivedDataSegment {
    QByteArray data;
    std::optional<CMDResponseHelper> responseHelper;

    // "ReceivedDataSegment{data: <hex>, responseHelper: <recogniser or null>}"
    QString toString() const;
};

// Cuts one chunk with a language's recognisers: walks the positions from the start, and at each
// one offers the bytes from there on to the recognisers in list order; the first length claims a
// piece and the walk goes on behind it. Bytes no recogniser claims form unclaimed pieces; an empty
// chunk gives no piece.
std::vector<ReceivedDataSegment> splitDataByCmd(QByteArrayView chunk, const std::vector<CMDResponseHelper>& helpers);

// The same cutting over a stream of chunks, keeping a frame that is split over two chunks
// together: trailing bytes that can be the start of a recogniser's frame are held back and put in
// front of the next chunk. flush() hands held bytes on as an unclaimed piece (for example when a
// reply wait ends or the connection closes), so nothing is lost.
class ResponseStreamCutter {
  public:
    explicit ResponseStreamCutter(std::vector<CMDResponseHelper> helpers);

    std::vector<ReceivedDataSegment> feed(QByteArrayView chunk);
    std::vector<ReceivedDataSegment> flush();
    const QByteArray& heldBytes() const { return m_held; }

  private:
    std::vector<CMDResponseHelper> m_helpers;
    QByteArray m_held;
};

}  // namespace qp
