// The frames between the application and its PDF helper: what the helper may send back is read as
// outside bytes, so every malformed reply is refused, as the helper refuses malformed requests;
// requests and replies read back as written.
#include "norvo_picture/dithers/pdf_helper_protocol.h"

#include <gtest/gtest.h>

#include <functional>

#include "pdf_helper_reply_fuzz_body.h"
#include "pdf_helper_request_fuzz_body.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

using namespace PdfHelperProtocol;

// A width x height bitmap (B, G, R, A bytes) made of its pixels' values: white where `white` says.
QByteArray bitmapOf(int width, int height, const std::function<bool(int x, int y)>& white) {
    // The buffer may start uninitialised because the loops below write all four bytes of every
    // pixel.
    QByteArray bytes(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const qsizetype at = (qsizetype(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // The mask keeps the bytes of other pixels at 127 or less, so none of them can
                // pass for white. Their values depend on the position, which makes a shifted or
                // swapped pixel visible: byte 1 of the pixel at offset 4 is 4 + 7 + 3 = 14.
                bytes[at + c] = white(x, y) ? char(0xFF) : char((at + c * 7 + 3) & 0x7F);
            }
        }
    }
    return bytes;
}

// Encodes a bitmap whose rows follow one another without padding, hence the row length of width x
// 4 bytes.
QByteArray spansOf(int width, int height, const QByteArray& bitmap) {
    return bitmapSpans(reinterpret_cast<const uchar*>(bitmap.constData()), width, height, qsizetype(width) * 4);
}

// Low byte first, as the counts in the spans are stored: 2001 becomes D1 07.
QByteArray u16(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }

// Low byte first, the form of the length prefix and of the 32-bit fields. A negative number is
// given as its unsigned pattern, so 0xFFFFFFFF stands for -1.
QByteArray le32(quint32 v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
    return out;
}

// A frame around a payload that is taken as it is.
QByteArray rawFrame(const QByteArray& payload) { return le32(quint32(payload.size())) + payload; }

// Takes the spans as given without checking them against width and height, so the caller has to
// supply spans that fit.
Reply imageReply(int width, int height, const QByteArray& spans) {
    Reply r;
    r.kind = Kind::image;
    r.renderMs = 5;
    r.width = width;
    r.height = height;
    r.spans = spans;
    return r;
}

TEST(PdfHelperProtocol, FuzzCorpusReplays) {
    EXPECT_GE(test::replayFuzzInputs("pdf_helper", fuzz::readPdfHelperReplies), 5);
    EXPECT_GE(test::replayFuzzInputs("pdf_helper_request", fuzz::readPdfHelperRequests), 6);
}

TEST(PdfHelperProtocol, RequestsAndRepliesReadBackAsWritten) {
    Request open;
    open.kind = Kind::open;
    // Path and password hold characters that take more than one byte in UTF-8, so a length counted
    // in characters instead of bytes would cut them short.
    open.path = QStringLiteral("/home/ana/Étiquettes/標籤.pdf");
    open.password = QStringLiteral("pässwörd 密码");
    // A missing password and an empty one must stay distinct after the trip, so both are sent. The
    // last request uses 2000, the largest width accepted for a page, with the smallest height.
    for (const Request& r : {open, Request{Kind::open, QStringLiteral("/a.pdf"), std::nullopt, 0, 0, 0},
                             Request{Kind::open, QStringLiteral("/a.pdf"), QString(), 0, 0, 0},
                             Request{Kind::pageSize, {}, {}, 7, 0, 0}, Request{Kind::render, {}, {}, 2, 2000, 1}}) {
        const QByteArray frame = encodeRequest(r);
        // The first four bytes are the length prefix, and decodeRequest takes only the payload
        // behind it.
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
    // In the image the first row is no white and three pixels of 4 bytes, the second three white
    // pixels and nothing else. Both rows add up to the width of 3.
    const QList<Reply> replies{opened, size, imageReply(3, 2, u16(0) + u16(3) + QByteArray(12, 'p') + u16(3) + u16(0)),
                               failed, none};
    QByteArray stream;
    for (const Reply& r : replies) {
        stream += encodeReply(r);
    }
    ReplyReader reader;
    QList<Reply> got;
    for (char c : stream) {
        reader.append(QByteArray(1, c));
        // After most bytes the frame is still incomplete, even within its length prefix, and
        // next() has to answer with nothing instead of throwing or giving a partial reply.
        while (auto r = reader.next()) {
            got.append(*r);
        }
    }
    EXPECT_EQ(got, replies);
    // Nothing may be left in the reader, which shows that each reply used up exactly its own
    // frame.
    EXPECT_EQ(reader.pending(), 0);
}

TEST(PdfHelperProtocol, ABitmapCrossesAsSpansAndComesBackAsItWas) {
    // A span costs 4 bytes for its two counts, white pixels and then given pixels, plus 4 bytes
    // for each given pixel. In the last case a row has 8 white, 5 marked and 4 white pixels. The
    // final run is too short to be worth a span, so the row takes 4 + 9 x 4 = 40 bytes.
    const struct {
        const char* name;
        int width, height;
        std::function<bool(int, int)> white;
        qsizetype spanBytes;  // what the spans take, -1: not checked
    } cases[] = {
        {"all white", 2000, 3, [](int, int) { return true; }, 3 * 4},
        {"no white", 5, 2, [](int, int) { return false; }, 2 * (4 + 5 * 4)},
        {"one pixel", 1, 1, [](int, int) { return false; }, 4 + 4},
        {"one white pixel", 1, 1, [](int, int) { return true; }, 4},
        {"a dot on each row", 40, 4, [](int x, int y) { return x != y * 3; }, -1},
        {"short white runs stay with their pixels", 30, 2, [](int x, int) { return x % 4 != 0; }, 2 * (4 + 30 * 4)},
        {"a short white run ends the row", 12, 1, [](int x, int) { return x >= 9; }, 4 + 12 * 4},
        {"long white runs between marks", 100, 3, [](int x, int y) { return x % 25 != y; }, -1},
        {"a white margin, then pixels with a short white run after them", 17, 5,
         [](int x, int) { return x < 8 || x > 12; }, 5 * (4 + 9 * 4)},
    };
    for (const auto& c : cases) {
        const QByteArray bitmap = bitmapOf(c.width, c.height, c.white);
        const QByteArray spans = spansOf(c.width, c.height, bitmap);
        if (c.spanBytes >= 0) {
            EXPECT_EQ(spans.size(), c.spanBytes) << c.name;
        }
        ReplyReader reader;
        // The spans travel through a complete frame, so the checks of the reader must also accept
        // what the encoder writes.
        reader.append(encodeReply(imageReply(c.width, c.height, spans)));
        const std::optional<Reply> got = reader.next();
        ASSERT_TRUE(got.has_value()) << c.name;
        // The target starts as zeros, so white pixels that expandSpans leaves unwritten would
        // differ from the bitmap.
        QByteArray back(bitmap.size(), '\0');
        expandSpans(*got, reinterpret_cast<uchar*>(back.data()), qsizetype(c.width) * 4);
        EXPECT_EQ(back, bitmap) << c.name;
    }

    // The longest spans the helper can write fit the longest reply: a mark every ninth pixel.
    const int side = kMaxBitmapSide;
    // The pattern leaves exactly kMinWhiteSpan white pixels between two marks, so the limit
    // follows the constant if that is changed.
    const QByteArray worst = bitmapOf(side, side, [](int x, int) { return x % (kMinWhiteSpan + 1) != 0; });
    const QByteArray spans = spansOf(side, side, worst);
    // kMaxReplyBytes limits the payload, so the four bytes of the length prefix are taken off
    // first.
    EXPECT_LE(encodeReply(imageReply(side, side, spans)).size() - 4, qsizetype(kMaxReplyBytes));
    // Without any white a row is one span with all its pixels: 4 + 2000 x 4 = 8004 bytes for a row
    // of 2000.
    const QByteArray noise = bitmapOf(side, side, [](int, int) { return false; });
    EXPECT_LE(encodeReply(imageReply(side, side, spansOf(side, side, noise))).size() - 4, qsizetype(kMaxReplyBytes));
}

TEST(PdfHelperProtocol, MalformedRepliesAreRefused) {
    // Rows of 3 pixels: the first given, then two white.
    const QByteArray row = u16(0) + u16(1) + QByteArray(4, 'p') + u16(2) + u16(0);
    // Two such rows are valid spans for a 3 x 2 image. The image cases below start from them or
    // from one row, so a refusal can be traced to what was altered.
    const QByteArray spans = row + row;
    // Builds the image payload field by field, so that sizes and times no valid reply has can be
    // put into it: kind, render time, width, height, then the spans.
    const auto image = [](qint64 ms, qint32 w, qint32 h, const QByteArray& bytes) {
        QByteArray p(1, char(Kind::image));
        // The 64-bit time goes out as its low half and then its high half. A time of -1 becomes
        // FFFFFFFF twice and must be read back as negative.
        for (quint32 v : {quint32(ms), quint32(quint64(ms) >> 32), quint32(w), quint32(h)}) {
            p += le32(v);
        }
        return rawFrame(p + bytes);
    };
    QByteArray nanSize(1, char(Kind::size));
    // Read low byte first, these eight bytes are the double 7FF8000000000000, a NaN. It fills the
    // first of the two size fields, and the second is zero.
    nanSize += QByteArray::fromHex("000000000000f87f") + QByteArray(8, '\0');
    // In each image case the counts must add up to the row width of 3. A span past its row has 2
    // white and 2 given pixels, which makes 4, and a span of 0 and 0 would not move forward at
    // all.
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
        {"image of no width", image(1, 0, 2, QByteArray())},
        {"image of a negative height", image(1, 3, -2, spans)},
        {"image wider than a page", image(1, 2001, 1, u16(2001) + u16(0))},
        {"image taller than a page", image(1, 1, 2001, QByteArray())},
        {"image of a negative render time", image(-1, 3, 2, spans)},
        {"a span of no pixels", image(1, 3, 2, u16(0) + u16(0) + spans)},
        {"a span past its row", image(1, 3, 2, u16(2) + u16(2) + QByteArray(8, 'p') + row)},
        {"white past its row", image(1, 3, 2, u16(4) + u16(0) + row)},
        {"spans for fewer rows", image(1, 3, 2, row)},
        {"spans cut inside a span", image(1, 3, 2, row + u16(0))},
        {"spans cut inside their pixels", image(1, 3, 2, row + u16(0) + u16(1) + QByteArray(3, 'p'))},
        {"spans with bytes left over", image(1, 3, 2, spans + 'x')},
    };
    for (const auto& c : cases) {
        ReplyReader reader;
        reader.append(c.bytes);
        // The oversized frame has only its prefix and one byte in the reader, so it must be
        // refused on the announced length alone. Waiting for the rest would mean buffering
        // whatever the other side claims to send.
        EXPECT_THROW(reader.next(), ProtocolError) << c.name;
    }
}

TEST(PdfHelperProtocol, MalformedRequestsAreRefused) {
    // These are payloads without a length prefix, as decodeRequest expects them. The byte FF
    // cannot occur in UTF-8, and the last path announces 100 bytes where 3 follow, so the length
    // has to be checked against what is there before it is used.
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
