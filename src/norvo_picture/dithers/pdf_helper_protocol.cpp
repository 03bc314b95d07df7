/*
 * Turns requests and replies into length-prefixed frames and back, and packs bitmaps into spans of
 * white and literal pixels. Encoding collects a payload in a writer that puts the length in front;
 * decoding goes through a reader that checks each field against the payload's end. ReplyReader
 * buffers arriving bytes, cuts out whole payloads and passes them to decodeReply, which validates
 * the spans that expandSpans later follows without checks of its own. Each encode function and its
 * decode counterpart must keep the same field order. Malformed messages are reported as
 * ProtocolError.
 */
#include "norvo_picture/dithers/pdf_helper_protocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace qp::PdfHelperProtocol {

namespace {

// Builds one payload in the order of the calls, starting with the kind byte; the length is added
// only in frame(), when it is known.
class FrameWriter {
  public:
    explicit FrameWriter(Kind kind) { bytes_.append(char(kind)); }
    void u8(quint8 v) { bytes_.append(char(v)); }
    // Shifting instead of copying memory gives the same bytes on any host: 0x01020304 is written
    // as 04 03 02 01.
    void u32(quint32 v) {
        for (int i = 0; i < 4; ++i) {
            bytes_.append(char((v >> (8 * i)) & 0xFF));
        }
    }
    void i32(qint32 v) { u32(static_cast<quint32>(v)); }
    void i64(qint64 v) {
        const auto u = static_cast<quint64>(v);
        u32(static_cast<quint32>(u & 0xFFFFFFFFu));
        u32(static_cast<quint32>(u >> 32));
    }
    void f64(double v) {
        quint64 u = 0;
        // Copies the bit pattern, so the reader gets back exactly the same double, with no
        // rounding through text.
        std::memcpy(&u, &v, sizeof u);
        i64(static_cast<qint64>(u));
    }
    void text(const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        // The length counts UTF-8 bytes, not characters: a single "é" is announced as 2.
        u32(static_cast<quint32>(utf8.size()));
        bytes_.append(utf8);
    }
    void raw(const QByteArray& v) { bytes_.append(v); }
    // The payload with its length in front.
    QByteArray frame() const {
        // The length does not count its own 4 bytes: a payload of 3 bytes becomes a frame of 7
        // that starts with 03 00 00 00.
        QByteArray out;
        const auto n = static_cast<quint32>(bytes_.size());
        for (int i = 0; i < 4; ++i) {
            out.append(char((n >> (8 * i)) & 0xFF));
        }
        return out + bytes_;
    }

  private:
    QByteArray bytes_;
};

quint32 readU32(const char* p) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) {
        // Where char is signed, a byte such as 0xFF would widen to 0xFFFFFFFF and overwrite the
        // higher bytes; the cast to unsigned char prevents that.
        v |= quint32(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return v;
}

// Reads the fields of one payload; every read checks that the field lies inside it.
class FrameReader {
  public:
    // Keeps a reference, so the payload must outlive the reader, and takeRest() empties the
    // caller's array.
    explicit FrameReader(QByteArray& payload) : bytes_(payload) {
        if (bytes_.isEmpty()) {
            throw ProtocolError("empty PDF helper message");
        }
        // Any byte value is let through here; the default branches of decodeRequest and
        // decodeReply refuse the kinds they do not know.
        kind_ = static_cast<Kind>(static_cast<unsigned char>(bytes_[0]));
        pos_ = 1;
    }
    Kind kind() const { return kind_; }
    quint8 u8() { return static_cast<quint8>(*take(1)); }
    quint32 u32() { return readU32(take(4)); }
    qint32 i32() { return static_cast<qint32>(u32()); }
    qint64 i64() {
        // Two statements rather than one expression, so that the low half is certain to be read
        // first.
        const quint64 low = u32();
        const quint64 high = u32();
        return static_cast<qint64>(low | (high << 32));
    }
    double f64() {
        const auto u = static_cast<quint64>(i64());
        double v = 0;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    // The limit is checked before the bytes are taken, and the result is a copy that stays valid
    // after the payload has gone.
    QByteArray utf8(qsizetype limit) {
        const quint32 n = u32();
        if (n > static_cast<quint32>(limit)) {
            throw ProtocolError("PDF helper text too long");
        }
        const char* p = take(static_cast<qsizetype>(n));
        return QByteArray(p, static_cast<qsizetype>(n));
    }
    // The bytes after the fields read so far, taken out of the payload: dropping the front of a
    // byte array that is not shared moves its start and copies nothing.
    QByteArray takeRest() {
        QByteArray rest = std::move(bytes_);
        bytes_ = QByteArray();
        rest.remove(0, pos_);
        pos_ = 0;
        return rest;
    }
    // To be called after the last field, so that a message with trailing bytes is refused instead
    // of silently cut short.
    void end() const {
        if (pos_ != bytes_.size()) {
            throw ProtocolError("PDF helper message has bytes left over");
        }
    }

  private:
    const char* take(qsizetype n) {
        // Compares with what is left instead of adding to pos_, so a huge n cannot overflow: with
        // 10 bytes and pos_ at 8, an n of 3 is refused.
        if (n < 0 || n > bytes_.size() - pos_) {
            throw ProtocolError("PDF helper message ends inside a field");
        }
        const char* p = bytes_.constData() + pos_;
        pos_ += n;
        return p;
    }

    QByteArray& bytes_;
    Kind kind_ = Kind::open;
    qsizetype pos_ = 0;
};

// fromUtf8 puts a replacement character where the bytes are invalid, so encoding the text again
// gives different bytes: a lone FF comes back as EF BF BD and is refused.
QString strictUtf8(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        throw ProtocolError("PDF helper text is not UTF-8");
    }
    return text;
}

// The bound also keeps counts within a row small enough for the 2-byte numbers of a span.
void checkSide(int v) {
    if (v < 1 || v > kMaxBitmapSide) {
        throw ProtocolError("PDF helper bitmap side out of range");
    }
}

// All four bytes are equal, so the comparison holds whatever the host's byte order.
constexpr quint32 kWhite = 0xFFFFFFFFu;

quint16 readU16(const char* p) {
    return quint16(quint16(static_cast<unsigned char>(p[0])) | quint16(static_cast<unsigned char>(p[1])) << 8);
}

// Walks the spans of a width x height bitmap (sides already checked): every span covers at least
// one pixel and no more than is left of its row, its pixels' bytes lie inside the spans, and the
// spans end exactly with the last row.
void checkSpans(const QByteArray& spans, int width, int height) {
    const char* p = spans.constData();
    qsizetype left = spans.size();
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            if (left < 4) {
                throw ProtocolError("PDF helper bitmap ends inside its spans");
            }
            const int white = readU16(p);
            const int given = readU16(p + 2);
            p += 4;
            left -= 4;
            // A span of no pixels would leave x where it is, and one that is too long would make
            // expandSpans write past the row. In a row of 10 pixels with x at 8, a span of 1 white
            // and 2 given pixels is refused, because only 2 are left.
            if (white + given == 0 || white + given > width - x) {
                throw ProtocolError("PDF helper bitmap span does not fit its row");
            }
            const qsizetype bytes = qsizetype(given) * 4;
            if (bytes > left) {
                throw ProtocolError("PDF helper bitmap ends inside its pixels");
            }
            p += bytes;
            left -= bytes;
            x += white + given;
        }
    }
    if (left != 0) {
        throw ProtocolError("PDF helper bitmap has bytes left over");
    }
}

// Keeps the low 16 bits only, so v must not exceed 65535; runs inside a row of at most
// kMaxBitmapSide pixels stay far below that.
void appendU16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

}  // namespace

QByteArray encodeRequest(const Request& request) {
    FrameWriter w(request.kind);
    switch (request.kind) {
        case Kind::open:
            w.text(request.path);
            // The flag tells a missing password from an empty one. The text follows in both cases,
            // so the layout of the message does not depend on the flag.
            w.u8(request.password ? 1 : 0);
            w.text(request.password.value_or(QString()));
            break;
        case Kind::pageSize:
            w.i32(request.index);
            break;
        case Kind::render:
            w.i32(request.index);
            w.i32(request.width);
            w.i32(request.height);
            break;
        default:
            throw ProtocolError("not a PDF helper request");
    }
    return w.frame();
}

QByteArray encodeReply(const Reply& reply) {
    FrameWriter w(reply.kind);
    switch (reply.kind) {
        case Kind::opened:
            w.i32(reply.pageCount);
            break;
        case Kind::openFailed:
            // left() counts characters, which equals bytes for names made of plain letters, the
            // only ones decodeReply accepts.
            w.text(reply.error.left(kMaxErrorNameBytes));
            break;
        case Kind::size:
            w.f64(reply.size.width());
            w.f64(reply.size.height());
            break;
        case Kind::image:
            w.i64(reply.renderMs);
            w.i32(reply.width);
            w.i32(reply.height);
            // Written last and without a length of its own: the spans run to the end of the frame.
            w.raw(reply.spans);
            break;
        case Kind::noImage:
            w.i64(reply.renderMs);
            break;
        default:
            throw ProtocolError("not a PDF helper reply");
    }
    return w.frame();
}

Request decodeRequest(const QByteArray& bytes) {
    // The reader wants an array it may change; this copy shares its data with `bytes`, so no bytes
    // are duplicated.
    QByteArray payload = bytes;
    FrameReader r(payload);
    Request request;
    request.kind = r.kind();
    switch (request.kind) {
        case Kind::open: {
            request.path = strictUtf8(r.utf8(kMaxRequestBytes));
            const quint8 hasPassword = r.u8();
            // Read whatever the flag says, because the writer sends the text even when there is no
            // password.
            const QString password = strictUtf8(r.utf8(kMaxRequestBytes));
            if (hasPassword > 1) {
                throw ProtocolError("PDF helper flag out of range");
            }
            if (hasPassword == 1) {
                request.password = password;
            }
            break;
        }
        case Kind::pageSize:
            request.index = r.i32();
            break;
        case Kind::render:
            request.index = r.i32();
            request.width = r.i32();
            request.height = r.i32();
            // Checked on decoding, so the renderer is never asked for a bitmap with an empty or
            // oversized side.
            checkSide(request.width);
            checkSide(request.height);
            break;
        default:
            throw ProtocolError("unknown PDF helper request");
    }
    r.end();
    return request;
}

// Takes the payload by value so that the spans of an image can be moved out of it instead of
// copied, up to 16 MB for a page.
Reply decodeReply(QByteArray payload) {
    FrameReader r(payload);
    Reply reply;
    reply.kind = r.kind();
    switch (reply.kind) {
        case Kind::opened:
            reply.pageCount = r.i32();
            if (reply.pageCount < 0) {
                throw ProtocolError("PDF helper page count below zero");
            }
            break;
        case Kind::openFailed: {
            const QByteArray name = r.utf8(kMaxErrorNameBytes);
            for (char c : name) {
                // Letters only, so the conversion from Latin-1 below is exact and the name can go
                // into messages as it is.
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
                    throw ProtocolError("PDF helper error name is not a name");
                }
            }
            if (name.isEmpty()) {
                throw ProtocolError("PDF helper error name is empty");
            }
            reply.error = QString::fromLatin1(name);
            break;
        }
        case Kind::size: {
            const double w = r.f64();
            const double h = r.f64();
            // An invalid size (a page the document cannot measure) is passed on as the adapter gives
            // it; only numbers that no page can have are refused.
            if (std::isnan(w) || std::isnan(h)) {
                throw ProtocolError("PDF helper page size is not a number");
            }
            reply.size = QSizeF(w, h);
            break;
        }
        case Kind::image: {
            reply.renderMs = r.i64();
            reply.width = r.i32();
            reply.height = r.i32();
            checkSide(reply.width);
            checkSide(reply.height);
            if (reply.renderMs < 0) {
                throw ProtocolError("PDF helper render time below zero");
            }
            // This takes whatever is left of the payload, so checkSpans does the work of end()
            // here: it refuses both missing and surplus bytes.
            reply.spans = r.takeRest();
            checkSpans(reply.spans, reply.width, reply.height);
            return reply;
        }
        case Kind::noImage:
            reply.renderMs = r.i64();
            break;
        default:
            throw ProtocolError("unknown PDF helper reply");
    }
    // Matters for noImage; the other kinds that get here keep the default of 0 and pass.
    if (reply.renderMs < 0) {
        throw ProtocolError("PDF helper render time below zero");
    }
    r.end();
    return reply;
}

void ReplyReader::append(const QByteArray& bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= 4) {
        // A long frame grows in one step to its announced length instead of doubling its way there.
        const quint32 length = readU32(buffer_.constData());
        // A length above the limit reserves nothing; next() refuses it.
        if (length <= kMaxReplyBytes && buffer_.capacity() < 4 + static_cast<qsizetype>(length)) {
            buffer_.reserve(4 + static_cast<qsizetype>(length));
        }
    }
}

// Meant to be called until it returns nothing, since one append may complete several replies. With
// 20 bytes buffered and a length of 6, the frame is 10 bytes: 6 go to decodeReply and 10 stay for
// the next call.
std::optional<Reply> ReplyReader::next() {
    if (buffer_.size() < 4) {
        return std::nullopt;
    }
    const quint32 length = readU32(buffer_.constData());
    // Judged as soon as the 4 length bytes are there, without waiting for the payload. Zero is
    // refused because a payload holds at least its kind byte.
    if (length == 0 || length > kMaxReplyBytes) {
        throw ProtocolError("PDF helper reply length out of range");
    }
    const qsizetype frame = 4 + static_cast<qsizetype>(length);
    if (buffer_.size() < frame) {
        return std::nullopt;
    }
    QByteArray payload;
    if (buffer_.size() == frame) {
        // The usual case, one reply at a time: the payload is the buffer itself.
        payload = std::move(buffer_);
        // A moved-from array has no promised content, so the buffer is set to empty before more
        // bytes are appended.
        buffer_ = QByteArray();
        payload.remove(0, 4);
    } else {
        payload = buffer_.mid(4, static_cast<qsizetype>(length));
        buffer_.remove(0, frame);
    }
    return decodeReply(std::move(payload));
}

// Each row becomes spans of a white run followed by literal pixels. A row of 12 white, 3 coloured
// and 5 white pixels gives one span (12, 8): the last run is shorter than kMinWhiteSpan and goes
// with the literals, so 4 + 32 = 36 bytes stand for 80.
QByteArray bitmapSpans(const uchar* bits, int width, int height, qsizetype bytesPerLine) {
    // White pixels are found 64 at a time, compared with a row of white.
    constexpr int kBlock = 64;
    static const std::array<uchar, kBlock* 4> kWhiteBlock = [] {
        std::array<uchar, kBlock * 4> block{};
        block.fill(0xFF);
        return block;
    }();
    QByteArray out;
    for (int y = 0; y < height; ++y) {
        const uchar* row = bits + qsizetype(y) * bytesPerLine;
        const auto isWhite = [row](int x) {
            quint32 v;
            // Copied instead of read through a cast pointer, which would break the aliasing rules.
            std::memcpy(&v, row + qsizetype(x) * 4, 4);
            return v == kWhite;
        };
        // White pixels from x on, counted up to `enough`.
        const auto whiteFrom = [&](int x, int enough) {
            const int limit = std::min(width, x + enough);
            int n = x;
            // Blocks are compared only where a whole one fits below the limit; the loop after this
            // one finishes pixel by pixel. A call that asks for just kMinWhiteSpan pixels never
            // compares a block.
            while (n + kBlock <= limit && std::memcmp(row + qsizetype(n) * 4, kWhiteBlock.data(), kBlock * 4) == 0) {
                n += kBlock;
            }
            while (n < limit && isWhite(n)) {
                ++n;
            }
            return n - x;
        };
        int x = 0;
        while (x < width) {
            int white = whiteFrom(x, width);
            // A short run that reaches the end of the row stays white: a row of 5 white pixels
            // becomes the span (5, 0). Only a row's first span can be reset here, since a later
            // one starts at a run that was already found long enough.
            if (white < kMinWhiteSpan && x + white < width) {
                white = 0;  // too short a run to start a span: given as it is
            }
            const int start = x + white;
            int end = start;
            while (end < width) {
                const int run = isWhite(end) ? whiteFrom(end, kMinWhiteSpan) : 0;
                // `end` stays at the first pixel of the long run, so the next span begins there
                // and counts its full length.
                if (run >= kMinWhiteSpan) {
                    break;
                }
                // Steps over a whole short white run at once, or over one coloured pixel. As `end`
                // advances by at least one, no span is empty, which checkSpans insists on.
                end += std::max(run, 1);
            }
            appendU16(out, white);
            appendU16(out, end - start);
            out.append(reinterpret_cast<const char*>(row) + qsizetype(start) * 4, qsizetype(end - start) * 4);
            x = end;
        }
    }
    return out;
}

// Reads the counts and copies without looking at the size of the spans, so it may only be given an
// image whose spans went through checkSpans. The output rows may be wider than width x 4; the
// padding is left untouched.
void expandSpans(const Reply& image, uchar* bits, qsizetype bytesPerLine) {
    const char* p = image.spans.constData();
    for (int y = 0; y < image.height; ++y) {
        uchar* row = bits + qsizetype(y) * bytesPerLine;
        int x = 0;
        while (x < image.width) {
            const int white = readU16(p);
            const int given = readU16(p + 2);
            p += 4;
            std::memset(row + qsizetype(x) * 4, 0xFF, qsizetype(white) * 4);
            x += white;
            std::memcpy(row + qsizetype(x) * 4, p, qsizetype(given) * 4);
            p += qsizetype(given) * 4;
            x += given;
        }
    }
}

qsizetype bitmapBytes(int width, int height) {
    if (width < 1 || width > kMaxBitmapSide || height < 1 || height > kMaxBitmapSide) {
        return -1;
    }
    // Widened before multiplying; the largest result is 2000 x 2000 x 4 = 16000000.
    return static_cast<qsizetype>(width) * static_cast<qsizetype>(height) * 4;
}

}  // namespace qp::PdfHelperProtocol
