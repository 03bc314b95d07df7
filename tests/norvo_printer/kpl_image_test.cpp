/*
 * Checks how KPL turns a packed raster into a print job in both protocol versions. A version-1 job
 * is a rate frame followed by unframed line records, each either packed or run-length coded; a
 * version-2 job is a rate frame followed by framed pieces of one zlib stream. The helpers decode
 * jobs back into dots or bytes, which the tests compare with the source raster. A new KPL object
 * builds version-1 jobs, so a version-2 test has to call switchToVersion2 before it builds
 * anything.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "norvo_printer/isa/kpl.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"

using namespace qp;
using qp::test::bytesOf;

namespace {

// Expands (value, count) pairs into one entry per dot: {1, 130}, {0, 3} becomes 133 entries.
KplImageUtil::DotLine bitsOf(std::initializer_list<std::pair<int, int>> runs) {
    KplImageUtil::DotLine line;
    for (auto [value, count] : runs) line.insert(line.end(), static_cast<size_t>(count), static_cast<uint8_t>(value));
    return line;
}

// The raster size is not checked against width and height, which lets the failure tests pass
// rasters that are too short.
PrintImageRequest imageRequest(QByteArray raster, int width, int height, int dotsPerMM) {
    PrintImageRequest r;
    r.rasterBytes = std::move(raster);
    r.imageWidth = width;
    r.imageHeight = height;
    r.dotsPerMM = dotsPerMM;
    // Ignored by KPL: compression follows the protocol version.
    r.compress = true;
    return r;
}

// Alternates bands of twelve noisy rows with twelve blank ones: rows 0 to 11 carry dots, 12 to 23
// none. ANDing two random bytes sets about one bit in four. The noise also fills the padding bits
// past the width, so at 100 dots the last four bits of a 13-byte row may be set.
QByteArray textLikeRaster(int width, int height, uint32_t seed) {
    const int row = (width + 7) / 8;
    QByteArray b(row * height, '\0');
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y)
        if ((y / 12) % 2 == 0)
            for (int x = 0; x < row; ++x) b[y * row + x] = static_cast<char>(rng() & rng() & 0xFF);
    return b;
}

// The frames that follow each other in a byte array: (group, function, data) of each.
struct Frame {
    int version, group, function, io;
    QByteArray data;
};
// Stops at the first bytes that do not parse as a frame, and the size check at the end then fails.
// Version-1 line records are not framed, so callers must cut them off first.
std::vector<Frame> splitFrames(const QByteArray& b) {
    std::vector<Frame> out;
    qsizetype pos = 0;
    while (pos < b.size()) {
        const auto f = KPLStruct::fromBTBytes(QByteArrayView(b).sliced(pos));
        if (!f) break;
        out.push_back({int(f->kplDefine), f->group, f->function, int(f->ioType), f->data});
        pos += f->responseOrReportBytesLength();
    }
    EXPECT_EQ(pos, b.size());
    return out;
}

// Reads version-1 line records back into rows of lineBits bits.
std::vector<KplImageUtil::DotLine> decodeV1Records(QByteArrayView b, int lineBits) {
    // Records carry no length, so lineBits must be the exact line width the job was coded with; a
    // wrong one would shift every later record. The view has to end on a record boundary.
    std::vector<KplImageUtil::DotLine> lines;
    qsizetype pos = 0;
    while (pos < b.size()) {
        const int code = static_cast<uint8_t>(b[pos++]);
        KplImageUtil::DotLine line;
        // A packed line takes whole bytes, high bit first. With 108 dots that is 14 bytes or 112
        // bits, and the resize below drops the four padding bits.
        if (code == 0x16) {
            const int n = (lineBits + 7) / 8;
            for (int i = 0; i < n; ++i)
                for (int k = 7; k >= 0; --k) line.push_back((static_cast<uint8_t>(b[pos + i]) >> k) & 1);
            pos += n;
            line.resize(lineBits);
        } else {
            EXPECT_EQ(code, 0x18);
            while (static_cast<int>(line.size()) < lineBits) {
                const int v = static_cast<uint8_t>(b[pos++]);
                // The top bit is the dot value and the low seven bits are the run length less one:
                // 0x87 stands for eight dots of value 1.
                line.insert(line.end(), static_cast<size_t>((v & 0x7F) + 1), static_cast<uint8_t>(v >> 7));
            }
            // Runs must end exactly at the line's edge; one that spills into the next line fails
            // here.
            EXPECT_EQ(static_cast<int>(line.size()), lineBits);
        }
        lines.push_back(line);
    }
    return lines;
}

// Inflates a whole zlib stream in 4,096-byte steps. A stream that is cut short leaves the loop
// with an error code instead of Z_STREAM_END, so incomplete data fails the check.
QByteArray inflateAll(const QByteArray& in) {
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    QByteArray out;
    char buf[4096];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

// Switches to version 2 the way the printer does: by answering in it (a status response, ok).
void switchToVersion2(KPL& kpl) {
    const QByteArray body = bytesOf({5, 11, 2, 0, 0, 1, 1, 0, 0});
    // The checksum covers the body only, not the lead bytes or the length, and goes into the reply
    // low byte first.
    const uLong c = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), static_cast<uInt>(body.size()));
    const QByteArray reply =
        bytesOf({0x1A, 2}) + qp::test::le16Bytes(int(body.size())) + body +
        bytesOf({int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int((c >> 24) & 0xFF), 0xA1});
    // The parsed result is dropped on purpose: what matters is the side effect on kpl, which takes
    // over the version of the reply.
    kpl.printerStatusResponseHelper().parseContent(reply);
}

}  // namespace

TEST(KplImage, RunLengthCode) {
    struct Case {
        KplImageUtil::DotLine bits;
        QByteArray code;
    };
    // One code byte holds at most 128 dots, so longer runs are split: 130 ones and 3 zeros give
    // 0xFF (128 ones), 0x81 (2 ones) and 0x02 (3 zeros).
    const std::vector<Case> cases{
        {{}, {}},
        {bitsOf({{0, 128}}), bytesOf({0x7F})},
        {bitsOf({{0, 129}}), bytesOf({0x7F, 0x00})},
        {bitsOf({{1, 8}}), bytesOf({0x87})},
        {bitsOf({{0, 256}}), bytesOf({0x7F, 0x7F})},
        {bitsOf({{1, 130}, {0, 3}}), bytesOf({0xFF, 0x81, 0x02})},
        {bitsOf({{0, 128}, {1, 1}}), bytesOf({0x7F, 0x80})},
        {bitsOf({{1, 1}, {0, 1}, {1, 1}}), bytesOf({0x80, 0x00, 0x80})},
    };
    for (const auto& c : cases) EXPECT_EQ(Dymo::encode(c.bits).toHex(' '), c.code.toHex(' ')) << c.bits.size();
}

TEST(KplImage, LinesAndPacking) {
    const auto lines = KplImageUtil::getPerLineBits(bytesOf({0xA0, 0xFF, 0x01, 0x80}), 10, 2);
    ASSERT_EQ(lines.size(), 2u);
    // Ten dots take two bytes, and the line keeps all 16 bits, including the six past the image
    // width.
    EXPECT_EQ(lines[0], (KplImageUtil::DotLine{1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(KplImageUtil::getBytesFromBits(lines[1]), bytesOf({0x01, 0x80}));
    // Three dots fill the byte from the top and the rest is zero: 1110 0000. The next check needs
    // 2 rows of 2 bytes, so three bytes are refused.
    EXPECT_EQ(KplImageUtil::getBytesFromBits({1, 1, 1}), bytesOf({0xE0}));
    EXPECT_THROW(KplImageUtil::getPerLineBits(bytesOf({0, 0, 0}), 10, 2), std::invalid_argument);
    // Width is in whole millimetres, rounded up: 100 / 12 is 8.33 and gives 9, while 96 / 12 is
    // exactly 8.
    EXPECT_EQ(KPL::getWidthParam(100, 12), 9);
    EXPECT_EQ(KPL::getWidthParam(96, 12), 8);
}

TEST(KplImage, VersionOneWhiteLineIsOneRunLengthRecord) {
    KPL kpl;
    const QByteArray job = kpl.buildPrintImage(imageRequest(QByteArray(48, '\0'), 384, 1, 8));
    // The record's leading 0x18 is not counted in the rate; with it, 4 of 48 would give 8.
    const QByteArray rate = kpl.getSetCompressRate(6);  // 3 coded of 48 plain bytes: 6.25 truncated
    EXPECT_EQ(job.toHex(' '), (rate + bytesOf({0x18, 0x7F, 0x7F, 0x7F})).toHex(' '));
    // The session's own choice of compression is ignored.
    auto plain = imageRequest(QByteArray(48, '\0'), 384, 1, 8);
    plain.compress = false;
    EXPECT_EQ(kpl.buildPrintImage(plain), job);
    EXPECT_EQ(qp::test::await(kpl.getPrintImage_CMD(plain)), job);
}

TEST(KplImage, VersionOneKeepsThePlainRecordUnlessRunsAreStrictlyShorter) {
    KPL kpl;
    // Alternating dots: run-length code is far longer than the packed line.
    const QByteArray alternating(8, char(0xAA));
    QByteArray job = kpl.buildPrintImage(imageRequest(alternating, 64, 1, 8));
    EXPECT_EQ(job.mid(job.size() - 9), bytesOf({0x16}) + alternating);
    // A line kept packed counts at its packed size on both sides of the rate, hence 100.
    EXPECT_EQ(job.first(job.size() - 9), kpl.getSetCompressRate(100));
    // 16 dots of 8 runs each: run-length 2 bytes equals the packed 2 bytes, so plain.
    job = kpl.buildPrintImage(imageRequest(bytesOf({0xFF, 0x00}), 16, 1, 8));
    EXPECT_EQ(job.mid(job.size() - 3), bytesOf({0x16, 0xFF, 0x00}));
}

TEST(KplImage, VersionOneRoundTripWithWidthRoundedToWholeMillimetres) {
    KPL kpl;
    const int width = 100, height = 40, dpm = 12;
    const QByteArray raster = textLikeRaster(width, height, 11);
    const QByteArray job = kpl.buildPrintImage(imageRequest(raster, width, height, dpm));
    // The rate frame takes the first 15 bytes here; the unframed line records start right after
    // it.
    const auto frames = splitFrames(job.first(15));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].function, 57);
    // 100 dots at 12 dots/mm: lines of 9 mm = 108 dots.
    const auto decoded = decodeV1Records(QByteArrayView(job).sliced(15), 108);
    const auto original = KplImageUtil::getPerLineBits(raster, width, height);
    ASSERT_EQ(decoded.size(), original.size());
    qint64 plain = 0, coded = 0;
    for (size_t y = 0; y < decoded.size(); ++y) {
        // A source line has 104 entries (13 bytes), so four zero dots are added to reach 108.
        auto expected = original[y];
        expected.resize(108, 0);
        EXPECT_EQ(decoded[y], expected) << y;
        plain += 14;
        const qsizetype e = Dymo::encode(expected).size();
        coded += e < 14 ? e : 14;
    }
    // The rate is worked out once over the sum of all lines, not averaged per line, and its
    // fraction is cut off.
    EXPECT_EQ(static_cast<uint8_t>(frames[0].data[0]), static_cast<int>(double(coded) / double(plain) * 100));
}

// Version-1 jobs coded from the packed rows equal the ones coded dot by dot (every line expanded to one
// entry per dot, widened to whole millimetres, run-length coded or packed back), over widths around byte and
// millimetre edges, runs across the 128-dot limit and stray bits past the image width.
TEST(KplImage, VersionOneRecordsMatchTheDotByDotCoding) {
    std::mt19937 rng(3);
    for (const int width : {1, 7, 8, 9, 127, 200, 203, 384, 841})
        for (const int dpm : {1, 8, 11})
            for (int kind = 0; kind < 4; ++kind) {
                const int height = 6;
                const int rowBytes = (width + 7) / 8;
                QByteArray raster(rowBytes * height, '\0');
                for (auto& c : raster) {
                    const uint32_t r = rng();
                    // Kind 0 is pure noise, 1 is mostly blank with some noisy bytes, 2 is solid
                    // and so gives the longest runs, and 3 mixes full and blank bytes so that runs
                    // end on byte edges.
                    c = static_cast<char>(kind == 0   ? (r & 0xFF)
                                          : kind == 1 ? (r % 5 == 0 ? (r >> 8) & 0xFF : 0)
                                          : kind == 2 ? 0xFF
                                                      : (r % 3 == 0 ? 0xFF : 0));
                }
                auto lines = KplImageUtil::getPerLineBits(raster, width, height);
                const int w = dpm * KPL::getWidthParam(width, dpm);
                QByteArray records;
                qint64 plain = 0, coded = 0;
                for (auto& line : lines) {
                    // Lines are only ever widened. At width 9 and 1 dot per mm the target is 9
                    // dots, but the line keeps its 16 entries, and the stray bits are coded too.
                    if (static_cast<int>(line.size()) < w) line.resize(static_cast<size_t>(w), 0);
                    const qsizetype packed = (static_cast<qsizetype>(line.size()) + 7) / 8;
                    const QByteArray e = Dymo::encode(line);
                    // Run-length code has to be strictly shorter to be chosen; on a tie the packed
                    // record stays.
                    records += e.size() < packed ? '\x18' + e : '\x16' + KplImageUtil::getBytesFromBits(line);
                    coded += std::min(e.size(), packed);
                    plain += packed;
                }
                KPL kpl;
                const QByteArray job = kpl.buildPrintImage(imageRequest(raster, width, height, dpm));
                // Guards the subtraction below, which needs a length that is not negative.
                // Whatever comes before the records must then be exactly one frame.
                ASSERT_GT(job.size(), records.size()) << width << " " << dpm << " " << kind;
                const auto frames = splitFrames(job.first(job.size() - records.size()));
                ASSERT_EQ(frames.size(), 1u) << width << " " << dpm << " " << kind;
                EXPECT_EQ(static_cast<uint8_t>(frames[0].data[0]),
                          std::min(255, int(double(coded) / double(plain) * 100)));
                EXPECT_EQ(job.last(records.size()).toHex(), records.toHex()) << width << " " << dpm << " " << kind;
            }
}

TEST(KplImage, VersionTwoZlibPiecesInflateToTheRaster) {
    KPL kpl;
    switchToVersion2(kpl);
    // Without this check a failed switch would only show up later as confusing frame mismatches.
    ASSERT_EQ(kpl.kplDefine(), KPLDefine::KPLV2Define);

    // 100 dots at 12 dots/mm: 108 dots, rounded up to 112 in version 2. Noise makes several pieces.
    const int width = 100, height = 400, dpm = 12;
    QByteArray raster(13 * height, '\0');
    std::mt19937 rng(5);
    for (auto& c : raster) c = static_cast<char>(rng() & 0xFF);
    const QByteArray job = kpl.buildPrintImage(imageRequest(raster, width, height, dpm));
    const auto frames = splitFrames(job);
    // One rate frame and at least three pieces, so that full pieces as well as a shorter last one
    // can occur.
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames[0].function, 57);
    EXPECT_EQ(frames[0].io, int(KPLResponseIOType::setting));
    QByteArray stream;
    for (size_t i = 1; i < frames.size(); ++i) {
        const auto& d = frames[i].data;
        EXPECT_EQ(frames[i].version, 2);
        EXPECT_EQ(frames[i].group, 5);
        EXPECT_EQ(frames[i].function, 27);
        // 112 is the line width in dots after rounding up to whole bytes, not the 100 of the
        // image.
        EXPECT_EQ(d.first(6), bytesOf({0x01, 112, 0, 0, 0, 0x01}));
        // Bytes 6 and 7 hold the length of the piece, low byte first, and the piece itself starts
        // at byte 8.
        const int p = static_cast<uint8_t>(d[6]) | (static_cast<uint8_t>(d[7]) << 8);
        EXPECT_EQ(d.size(), p + 8);
        // Every piece but the last must be full. The last is compared with itself, so for it only
        // the upper limit below counts.
        EXPECT_EQ(p, i + 1 < frames.size() ? 1024 : p);
        EXPECT_LE(p, 1024);
        // The pieces are slices of a single zlib stream, so they must be joined in order before
        // inflating.
        stream += d.mid(8);
    }
    // RFC 1950 header of a 1,024-byte window (CINFO 2, deflate).
    EXPECT_EQ(static_cast<uint8_t>(stream[0]), 0x28);
    const QByteArray packed = inflateAll(stream);
    ASSERT_EQ(packed.size(), 14 * height);
    const auto original = KplImageUtil::getPerLineBits(raster, width, height);
    for (int y = 0; y < height; ++y) {
        auto expected = original[size_t(y)];
        expected.resize(112, 0);
        EXPECT_EQ(packed.mid(y * 14, 14), KplImageUtil::getBytesFromBits(expected)) << y;
    }
    // The rate compares the joined stream with the packed rows and leaves out the eight bytes in
    // front of each piece.
    EXPECT_EQ(static_cast<uint8_t>(frames[0].data[0]),
              std::min(255, static_cast<int>(double(stream.size()) / double(packed.size()) * 100)));
}

TEST(KplImage, VersionTwoRateOfATinyImageIsCappedAtOneByte) {
    KPL kpl;
    switchToVersion2(kpl);
    // One dot: 1 packed byte, about a dozen compressed bytes; the rate would be over 1,000.
    const QByteArray job = kpl.buildPrintImage(imageRequest(bytesOf({0x80}), 1, 1, 8));
    const auto frames = splitFrames(job);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].data, bytesOf({255}));
    // One dot widens to 1 mm, which is 8 dots, so the stream inflates to a single byte with only
    // its top bit set.
    EXPECT_EQ(inflateAll(frames[1].data.mid(8)), bytesOf({0x80}));
}

TEST(KplImage, JobsWithoutDotsOrWithAShortRasterFail) {
    KPL kpl;
    EXPECT_THROW(kpl.buildPrintImage(imageRequest({}, 0, 0, 8)), std::invalid_argument);
    EXPECT_THROW(kpl.buildPrintImage(imageRequest({}, 384, 0, 8)), std::invalid_argument);
    // A row of 384 dots needs 48 bytes and only 10 are given. The next case has a full raster but
    // zero dots per millimetre, which allows no width in millimetres.
    EXPECT_THROW(kpl.buildPrintImage(imageRequest(QByteArray(10, '\0'), 384, 1, 8)), std::invalid_argument);
    EXPECT_THROW(kpl.buildPrintImage(imageRequest(QByteArray(48, '\0'), 384, 1, 0)), std::invalid_argument);
    // The asynchronous call has to deliver the error through its result; if it threw straight
    // away, the exception would escape the test.
    EXPECT_TRUE(
        qp::test::await(qp::test::failsWith<std::invalid_argument>(kpl.getPrintImage_CMD(imageRequest({}, 0, 0, 8)))));
}
