// The conversation between the application and its PDF helper process (the application's own
// executable started with --pdf-helper): requests on the helper's standard input, replies on its
// standard output, one at a time.
//
// Every message is a frame: its length as 4 bytes little-endian, then that many bytes, the first of
// which names the message. Integers are little-endian, texts are a 4-byte length and UTF-8, page
// sizes two IEEE doubles. The application reads the helper's replies as outside bytes: a frame
// longer than kMaxReplyBytes, a field that runs past its frame, bytes left over, an unknown kind or
// an image that is not a PNG of its stated size is refused.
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
// The longest reply: a PNG of a 2000 x 2000 page at 4 bytes a pixel, uncompressible, with room for
// the PNG's own framing.
inline constexpr quint32 kMaxReplyBytes = 2000u * 2000u * 4u + 2000u * 8u + 64u * 1024u;
// The longest error name in an open failure.
inline constexpr int kMaxErrorNameBytes = 64;
// The largest side of a rendered page.
inline constexpr int kMaxBitmapSide = 2000;

enum class Kind : quint8 {
    // requests
    open = 1,      // path, whether a password follows (1 byte), password
    pageSize = 2,  // page index
    render = 3,    // page index, width, height
    // replies
    opened = 0x81,      // page count
    openFailed = 0x82,  // error name ("IncorrectPassword", "InvalidFileFormat", ...)
    size = 0x83,        // width and height in points
    image = 0x84,       // render milliseconds, width, height, PNG bytes (the rest of the frame)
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
    QByteArray png;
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

// The reply in one frame's payload; ProtocolError when malformed.
Reply decodeReply(const QByteArray& payload);

// The width and height a PNG's header states, or nothing when the bytes do not start as a PNG.
std::optional<std::pair<int, int>> pngSize(const QByteArray& png);

}  // namespace qp::PdfHelperProtocol
