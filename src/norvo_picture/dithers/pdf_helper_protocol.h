// The conversation between the application and its PDF helper process (the application's own
// executable started with --pdf-helper): requests on the helper's standard input, replies on its
// standard output, one at a time.
//
// Every message is a frame: its length as 4 bytes little-endian, then that many bytes, the first of
// which names the message. Integers are little-endian, texts are a 4-byte length and UTF-8, page
// sizes two IEEE doubles. A rendered page is its bitmap (B, G, R, A bytes, rows from the top) row by
// row as spans: a span is the number of white pixels (all four bytes 255) and then the number of
// pixels given as they are (both 2 bytes), followed by those pixels' bytes; the spans of a row cover
// exactly its width. Pages are mostly white, so a page crosses the pipe in a few hundred kilobytes
// and costs neither side an encoding worth the name. The application reads the helper's replies as
// outside bytes: a frame longer than kMaxReplyBytes, a field that runs past its frame, bytes left
// over, an unknown kind, a span of no pixels or spans that do not cover their rows exactly is
// refused.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace qp::PdfHelperProtocol {

// The longest request: a path and a password.
inline constexpr quint32 kMaxRequestBytes = 256 * 1024;
// The largest side of a rendered page.
inline constexpr int kMaxBitmapSide = 2000;
// The helper starts a span of white pixels only for a run of at least this many; shorter runs go
// with the pixels given as they are. So a row never has more than width / 8 + 1 spans.
inline constexpr int kMinWhiteSpan = 8;
// What comes before an image reply's spans: the kind, the render time, the width and the height.
inline constexpr quint32 kImageHeadBytes = 1 + 8 + 4 + 4;
// The longest reply: a 2000 x 2000 page of spans as the helper writes them.
inline constexpr quint32 kMaxReplyBytes = kImageHeadBytes + quint32(kMaxBitmapSide) * quint32(kMaxBitmapSide) * 4u +
                                          quint32(kMaxBitmapSide) * 4u * quint32(kMaxBitmapSide / kMinWhiteSpan + 1);
// The longest error name in an open failure.
inline constexpr int kMaxErrorNameBytes = 64;

enum class Kind : quint8 {
    // requests
    open = 1,      // path, whether a password follows (1 byte), password
    pageSize = 2,  // page index
    render = 3,    // page index, width, height
    // replies
    opened = 0x81,      // page count
    openFailed = 0x82,  // error name ("IncorrectPassword", "InvalidFileFormat", ...)
    size = 0x83,        // width and height in points
    image = 0x84,       // render milliseconds, width, height, the bitmap's spans
    noImage = 0x85,     // render milliseconds
};

// A frame that breaks the rules above.
class ProtocolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Request {
    Kind kind = Kind::open;
    QString path;
    std::optional<QString> password;
    int index = 0;
    int width = 0;
    int height = 0;
};

struct Reply {
    Kind kind = Kind::opened;
    int pageCount = 0;
    QString error;
    QSizeF size;
    qint64 renderMs = 0;
    int width = 0;
    int height = 0;
    QByteArray spans;  // an image's bitmap as spans (see above)
    bool operator==(const Reply&) const = default;
};

QByteArray encodeRequest(const Request& request);
QByteArray encodeReply(const Reply& reply);

// The request in one frame's payload (the bytes after the length); ProtocolError when malformed.
Request decodeRequest(const QByteArray& payload);

// Collects the helper's output as it arrives and cuts it into replies.
class ReplyReader {
  public:
    void append(const QByteArray& bytes);
    // The next whole reply, or nothing while its frame is incomplete. ProtocolError when the bytes
    // break the rules; the reader is then of no further use.
    std::optional<Reply> next();
    // Bytes received that belong to no whole reply yet.
    qsizetype pending() const { return buffer_.size(); }

  private:
    QByteArray buffer_;
};

// The reply in one frame's payload; ProtocolError when malformed. An image's spans are checked to
// cover its rows exactly.
Reply decodeReply(QByteArray payload);

// The spans of a bitmap of 4-byte pixels (B, G, R, A) of 1 .. kMaxBitmapSide pixels a side.
QByteArray bitmapSpans(const uchar* bits, int width, int height, qsizetype bytesPerLine);
// The bitmap that an image reply's spans (as decodeReply accepted them) stand for, written into
// `bits` (height rows of `bytesPerLine` bytes, at least width x 4 each).
void expandSpans(const Reply& image, uchar* bits, qsizetype bytesPerLine);

// The bytes of a width x height bitmap at 4 bytes a pixel; -1 for a side outside 1 .. kMaxBitmapSide.
qsizetype bitmapBytes(int width, int height);

}  // namespace qp::PdfHelperProtocol
