// The frames between the application and its PDF helper: what the helper may send back is read as
// outside bytes, so every malformed reply is refused, as the helper refuses malformed requests;
// requests and replies read back as written.
#include "norvo_printer/dithers/pdf_helper_protocol.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "pdf_helper_reply_fuzz_body.h"
#include "pdf_helper_request_fuzz_body.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

using namespace PdfHelperProtocol;

// Encodes a solid white image in memory. The PNG header carries the true width and height, so a
// test can pair it with matching or contradicting reply fields.
QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the least significant byte first whatever the host's byte order: 65 becomes 41 00 00 00. A
// value of 0xFFFFFFFF becomes four FF bytes, which the cases below use as -1 in a signed field.
QByteArray le32(quint32 v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
    return out;
}

// A frame around a payload that is taken as it is.
QByteArray rawFrame(const QByteArray& payload) { return le32(quint32(payload.size())) + payload; }

// Width and height are given apart from the PNG, so the caller has to keep them in step with the
// size that was encoded.
Reply imageReply(int width, int height, const QByteArray& png) {
    Reply r;
    r.kind = Kind::image;
    r.renderMs = 5;
    r.width = width;
    r.height = height;
    r.png = png;
    return r;
}

TEST(PdfHelperProtocol, FuzzCorpusReplays) {
    // The lower bounds make the test fail when too little is replayed, so an empty corpus cannot
    // pass unnoticed.
    EXPECT_GE(test::replayFuzzInputs("pdf_helper", fuzz::readPdfHelperReplies), 5);
    EXPECT_GE(test::replayFuzzInputs("pdf_helper_request", fuzz::readPdfHelperRequests), 6);
}

TEST(PdfHelperProtocol, RequestsAndRepliesReadBackAsWritten) {
    Request open;
    open.kind = Kind::open;
    open.path = QStringLiteral("/home/ana/Étiquettes/標籤.pdf");
    open.password = QStringLiteral("pässwörd 密码");
    // The open requests differ in their password: a text, none at all, and one that is present but
    // empty. The last two must stay distinct after the round trip, because an empty optional does
    // not equal one holding an empty string.
    for (const Request& r : {open, Request{Kind::open, QStringLiteral("/a.pdf"), std::nullopt, 0, 0, 0},
                             Request{Kind::open, QStringLiteral("/a.pdf"), QString(), 0, 0, 0},
                             Request{Kind::pageSize, {}, {}, 7, 0, 0}, Request{Kind::render, {}, {}, 2, 2000, 1}}) {
        const QByteArray frame = encodeRequest(r);
        // decodeRequest takes the bare payload, so the four length bytes at the front of the frame
        // are cut off first.
        const Request back = decodeRequest(frame.mid(4));
        EXPECT_EQ(back.kind, r.kind);
        EXPECT_EQ(back.path, r.path);
        EXPECT_EQ(back.password, r.password);
        EXPECT_EQ(back.index, r.index);
        EXPECT_EQ(QSize(back.width, back.height), QSize(r.width, r.height));
    }

    // Several replies in one stream, delivered a byte at a time.
    Reply opened;
    opened.kind = Kind::opened;
    opened.pageCount = 12;
    Reply size;
    size.kind = Kind::size;
    size.size = QSizeF(595.28, 841.89);
    Reply failed;
    failed.kind = Kind::openFailed;
    failed.error = QStringLiteral("IncorrectPassword");
    Reply none;
    none.kind = Kind::noImage;
    none.renderMs = 9;
    const QList<Reply> replies{opened, size, imageReply(3, 2, pngOf(3, 2)), failed, none};
    QByteArray stream;
    for (const Reply& r : replies) {
        stream += encodeReply(r);
    }
    ReplyReader reader;
    QList<Reply> got;
    for (char c : stream) {
        reader.append(QByteArray(1, c));
        // Most calls come while the length or the payload is still incomplete. next() must then
        // return nothing and keep the bytes, not throw, and the loop ends on that empty result.
        while (auto r = reader.next()) {
            got.append(*r);
        }
    }
    EXPECT_EQ(got, replies);
    // Nothing may stay buffered after the last frame. A leftover byte would be read as the start
    // of the next length.
    EXPECT_EQ(reader.pending(), 0);
}

TEST(PdfHelperProtocol, MalformedRepliesAreRefused) {
    const QByteArray png = pngOf(3, 2);
    // Builds an image payload without checking it: the kind byte, the render time as two 32-bit
    // halves with the low half first, width, height, then the image bytes. A time of 1 is written
    // as 01 followed by seven zero bytes.
    const auto image = [](qint64 ms, qint32 w, qint32 h, const QByteArray& bytes) {
        QByteArray p(1, char(Kind::image));
        for (quint32 v : {quint32(ms), quint32(quint64(ms) >> 32), quint32(w), quint32(h)}) {
            p += le32(v);
        }
        return rawFrame(p + bytes);
    };
    // The first eight bytes are the little-endian double 0x7FF8000000000000, a quiet NaN. The
    // other eight are 0.0.
    QByteArray nanSize(1, char(Kind::size));
    nanSize += QByteArray::fromHex("000000000000f87f") + QByteArray(8, '\0');
    // The overlong frame announces kMaxReplyBytes + 1 bytes but delivers one, so the refusal must
    // come from the length alone, without waiting for the rest. The other frames are complete, and
    // their fault lies in the payload.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty frame", le32(0)},
        {"frame longer than any reply", le32(kMaxReplyBytes + 1) + char(Kind::noImage)},
        {"unknown kind", rawFrame(QByteArray(1, '\x7f'))},
        {"a request kind", rawFrame(QByteArray(1, char(Kind::open)) + le32(0) + '\0' + le32(0))},
        {"field past the frame", rawFrame(QByteArray(1, char(Kind::opened)) + "\x01\x00")},
        {"bytes left over", rawFrame(QByteArray(1, char(Kind::opened)) + le32(1) + 'x')},
        {"negative page count", rawFrame(QByteArray(1, char(Kind::opened)) + le32(0xFFFFFFFF))},
        {"error name too long", rawFrame(QByteArray(1, char(Kind::openFailed)) + le32(65) + QByteArray(65, 'A'))},
        {"error name of other characters", rawFrame(QByteArray(1, char(Kind::openFailed)) + le32(4) + "a\nb;")},
        {"empty error name", rawFrame(QByteArray(1, char(Kind::openFailed)) + le32(0))},
        {"page size not a number", rawFrame(nanSize)},
        {"negative render time", rawFrame(QByteArray(1, char(Kind::noImage)) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF))},
        {"image of no width", image(1, 0, 2, png)},
        {"image wider than a page", image(1, 2001, 2, png)},
        {"image not a PNG", image(1, 3, 2, QByteArray("GIF89a") + QByteArray(30, '\0'))},
        {"PNG of another size", image(1, 2, 3, png)},
        {"PNG header cut short", image(1, 3, 2, png.left(20))},
    };
    for (const auto& c : cases) {
        // A new reader for each case keeps the bytes of a refused frame out of the next one.
        ReplyReader reader;
        reader.append(c.bytes);
        EXPECT_THROW(reader.next(), ProtocolError) << c.name;
    }
}

TEST(PdfHelperProtocol, MalformedRequestsAreRefused) {
    // These are payloads without a length prefix, as decodeRequest expects. An open request is the
    // kind byte, a 4-byte path length, the path, one flag byte and a 4-byte password length. The
    // last case announces 100 path bytes and supplies three.
    const struct {
        const char* name;
        QByteArray payload;
    } cases[] = {
        {"empty", {}},
        {"a reply kind", QByteArray(1, char(Kind::opened)) + le32(1)},
        {"password flag out of range", QByteArray(1, char(Kind::open)) + le32(0) + '\x02' + le32(0)},
        {"path not UTF-8", QByteArray(1, char(Kind::open)) + le32(1) + '\xff' + '\0' + le32(0)},
        {"render of no height", QByteArray(1, char(Kind::render)) + le32(0) + le32(10) + le32(0)},
        {"render too wide", QByteArray(1, char(Kind::render)) + le32(0) + le32(2001) + le32(10)},
        {"path longer than its frame", QByteArray(1, char(Kind::open)) + le32(100) + "abc"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(decodeRequest(c.payload), ProtocolError) << c.name;
    }
}

}  // namespace
}  // namespace qp
