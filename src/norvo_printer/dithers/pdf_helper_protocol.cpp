/*
 * Converts PDF helper requests and replies to and from byte frames. A frame is a four-byte
 * little-endian length, then a payload made of one kind byte and that kind's fields in a fixed
 * order. The encoders build frames through FrameWriter; the decoders take a payload without its
 * length and read it through FrameReader, so each field order appears in both and must change in
 * both. ReplyReader gathers incoming bytes and cuts complete reply frames from them. Malformed
 * input ends in a ProtocolError.
 */
#include "norvo_printer/dithers/pdf_helper_protocol.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace qp::PdfHelperProtocol {

namespace {

// Collects the payload, kind byte first; the length is known only at the end, so frame() puts it
// in front.
class FrameWriter {
  public:
    explicit FrameWriter(Kind kind) { bytes_.append(char(kind)); }
    void u8(quint8 v) { bytes_.append(char(v)); }
    // Shifting fixes the byte order whatever the host uses: 0x01020304 is written as 04 03 02 01.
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
    // Sends the bit pattern of the double, so the value arrives exactly, without a detour through
    // text.
    void f64(double v) {
        quint64 u = 0;
        std::memcpy(&u, &v, sizeof u);
        i64(static_cast<qint64>(u));
    }
    // The length counts UTF-8 bytes, not QString characters: a lone "é" is written with length 2.
    void text(const QString& v) {
        const QByteArray utf8 = v.toUtf8();
        u32(static_cast<quint32>(utf8.size()));
        bytes_.append(utf8);
    }
    // Writes no length, so it can only be the last field; FrameReader::rest() is its counterpart.
    void raw(const QByteArray& v) { bytes_.append(v); }
    // The payload with its length in front.
    QByteArray frame() const {
        QByteArray out;
        // Counts the kind byte but not the length field itself: a pageSize request has n = 1 + 4 =
        // 5 and takes 9 bytes in all.
        const auto n = static_cast<quint32>(bytes_.size());
        for (int i = 0; i < 4; ++i) {
            out.append(char((n >> (8 * i)) & 0xFF));
        }
        return out + bytes_;
    }

  private:
    QByteArray bytes_;
};

// Needs four readable bytes at p, which callers check first. Without the unsigned char cast, a
// byte such as 0xFF could be sign-extended and overwrite the higher bytes.
quint32 readU32(const char* p) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= quint32(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return v;
}

// Reads the fields of one payload; every read checks that the field lies inside it.
class FrameReader {
  public:
    explicit FrameReader(const QByteArray& payload) : bytes_(payload) {
        if (bytes_.isEmpty()) {
            throw ProtocolError("empty PDF helper message");
        }
        // Any byte value gets through here; the default branches of the decoders refuse unknown
        // kinds.
        kind_ = static_cast<Kind>(static_cast<unsigned char>(bytes_[0]));
        pos_ = 1;
    }
    Kind kind() const { return kind_; }
    quint8 u8() { return static_cast<quint8>(*take(1)); }
    quint32 u32() { return readU32(take(4)); }
    qint32 i32() { return static_cast<qint32>(u32()); }
    qint64 i64() {
        // Two separate statements fix the reading order; within a single expression C++ could
        // evaluate the two u32() calls either way round.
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
    // Returns the bytes unchecked apart from their length; callers test the content themselves,
    // with strictUtf8 or letter by letter.
    QByteArray utf8(qsizetype limit) {
        const quint32 n = u32();
        if (n > static_cast<quint32>(limit)) {
            throw ProtocolError("PDF helper text too long");
        }
        const char* p = take(static_cast<qsizetype>(n));
        return QByteArray(p, static_cast<qsizetype>(n));
    }
    // Moves to the end of the payload, so a later end() passes.
    QByteArray rest() {
        QByteArray r = bytes_.mid(pos_);
        pos_ = bytes_.size();
        return r;
    }
    void end() const {
        if (pos_ != bytes_.size()) {
            throw ProtocolError("PDF helper message has bytes left over");
        }
    }

  private:
    const char* take(qsizetype n) {
        // Compares with the bytes that remain instead of adding n to pos_, which could overflow
        // for a huge n.
        if (n < 0 || n > bytes_.size() - pos_) {
            throw ProtocolError("PDF helper message ends inside a field");
        }
        const char* p = bytes_.constData() + pos_;
        pos_ += n;
        return p;
    }

    // Only a reference, so the payload must outlive the reader.
    const QByteArray& bytes_;
    Kind kind_ = Kind::open;
    qsizetype pos_ = 0;
};

// fromUtf8 replaces invalid sequences instead of failing, so encoding the text again exposes them:
// a lone FF becomes U+FFFD, which encodes as EF BF BD and no longer matches.
QString strictUtf8(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        throw ProtocolError("PDF helper text is not UTF-8");
    }
    return text;
}

void checkSide(int v) {
    if (v < 1 || v > kMaxBitmapSide) {
        throw ProtocolError("PDF helper bitmap side out of range");
    }
}

}  // namespace

QByteArray encodeRequest(const Request& request) {
    FrameWriter w(request.kind);
    switch (request.kind) {
        case Kind::open:
            w.text(request.path);
            // The flag tells a missing password from an empty one. The text is written in both
            // cases, which keeps the layout the same.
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
            // left() counts characters, but for the ASCII letters decodeReply accepts, that equals
            // the byte count its limit applies to.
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
            w.raw(reply.png);
            break;
        case Kind::noImage:
            w.i64(reply.renderMs);
            break;
        default:
            throw ProtocolError("not a PDF helper reply");
    }
    return w.frame();
}

Request decodeRequest(const QByteArray& payload) {
    FrameReader r(payload);
    Request request;
    request.kind = r.kind();
    switch (request.kind) {
        case Kind::open: {
            request.path = strictUtf8(r.utf8(kMaxRequestBytes));
            const quint8 hasPassword = r.u8();
            const QString password = strictUtf8(r.utf8(kMaxRequestBytes));
            if (hasPassword > 1) {
                throw ProtocolError("PDF helper flag out of range");
            }
            // With flag 0 the text is still read, to reach the end of the payload, and then
            // ignored.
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
            checkSide(request.width);
            checkSide(request.height);
            break;
        default:
            throw ProtocolError("unknown PDF helper request");
    }
    r.end();
    return request;
}

Reply decodeReply(const QByteArray& payload) {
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
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
                    throw ProtocolError("PDF helper error name is not a name");
                }
            }
            // The loop above accepts an empty name, hence the separate test.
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
            reply.png = r.rest();
            // Compares the stated sides with those in the PNG's own header. The image data behind
            // the header is not decoded here.
            const auto stated = pngSize(reply.png);
            if (!stated || stated->first != reply.width || stated->second != reply.height) {
                throw ProtocolError("PDF helper image is not a PNG of its stated size");
            }
            break;
        }
        case Kind::noImage:
            reply.renderMs = r.i64();
            break;
        default:
            throw ProtocolError("unknown PDF helper reply");
    }
    // One check after the switch serves both image and noImage.
    if (reply.renderMs < 0) {
        throw ProtocolError("PDF helper render time below zero");
    }
    r.end();
    return reply;
}

void ReplyReader::append(const QByteArray& bytes) { buffer_.append(bytes); }

// Returns at most one reply, so call it until it gives nullopt: one append may bring several
// frames or just part of one. With 7 bytes buffered of a frame of length 5, only 3 payload bytes
// are there and it waits.
std::optional<Reply> ReplyReader::next() {
    if (buffer_.size() < 4) {
        return std::nullopt;
    }
    const quint32 length = readU32(buffer_.constData());
    // Tested before waiting for the payload, so an impossible length fails at once. The buffer
    // stays as it is, and further calls throw again.
    if (length == 0 || length > kMaxReplyBytes) {
        throw ProtocolError("PDF helper reply length out of range");
    }
    if (static_cast<quint64>(buffer_.size() - 4) < length) {
        return std::nullopt;
    }
    const QByteArray payload = buffer_.mid(4, static_cast<qsizetype>(length));
    // Removed before decoding, so a payload that decodeReply refuses is already gone from the
    // buffer.
    buffer_.remove(0, 4 + static_cast<qsizetype>(length));
    return decodeReply(payload);
}

std::optional<std::pair<int, int>> pngSize(const QByteArray& png) {
    // Signature, then the IHDR chunk: length 13, type, width, height (big-endian).
    static const char kStart[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    // Drops the terminating zero of the literal, leaving 16 bytes: 8 of signature, 4 of chunk
    // length and 4 of type. Width follows at 16 and height at 20, so at least 24 bytes are needed.
    constexpr qsizetype kStartBytes = sizeof kStart - 1;
    if (png.size() < kStartBytes + 8 || std::memcmp(png.constData(), kStart, kStartBytes) != 0) {
        return std::nullopt;
    }
    // PNG stores numbers with the high byte first, unlike the frames here: 00 00 01 00 reads as
    // 256.
    const auto be = [&png](qsizetype at) {
        quint32 v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        }
        return v;
    };
    const quint32 w = be(kStartBytes);
    const quint32 h = be(kStartBytes + 4);
    // Larger values would not fit the int pair returned below.
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<int>(w), static_cast<int>(h));
}

}  // namespace qp::PdfHelperProtocol
