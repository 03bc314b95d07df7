// PWG raster writer: header layout, line compression vectors, and whole documents read back by libcups.
#include "rasterpage/pwg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/cups_reader.h"

namespace qp {
namespace {

// Takes ints because values above 127 in a braced list would be a narrowing error for a signed
// char; the cast turns 255 into the byte 0xFF.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

// Joins four big-endian bytes by hand, whatever the host's byte order. The unsigned pointer keeps
// bytes of 128 and up from being sign-extended. There is no bounds check: offset + 4 must lie
// within `data`.
uint32_t u32At(const QByteArray& data, int offset) {
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData()) + offset;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

TEST(PwgHeaderTest, FieldsSitAtTheirOffsetsWithTheFixedValues) {
    // A 50.8 mm page at 12 dots per mm: the job's page size is 609 dots while the label image is 610 wide.
    const QByteArray h = PwgHeaderEncoder::encode(610, 300, 300, 360, 610, 360, 609).encodedBytes();
    ASSERT_EQ(h.size(), 1796);
    auto text = [&](int offset) { return QByteArray(h.constData() + offset); };
    EXPECT_EQ(text(0), "PwgRaster");
    EXPECT_EQ(text(64), "white");
    EXPECT_EQ(text(128), "stationery");
    EXPECT_EQ(text(192), "auto");
    struct Expect {
        int offset;
        uint32_t value;
    };
    // 50.8 * 12 is 609.6, which gives 609 when cut off and 610 when rounded. The table expects 609
    // at 352 but 610 at 372 and 392, so taking one width for the other would fail.
    const Expect table[] = {{268, 0},  {272, 0}, {276, 300}, {280, 300}, {300, 0},   {304, 0}, {308, 0},   {324, 0},
                            {328, 80}, {340, 1}, {344, 0},   {352, 609}, {356, 360}, {368, 0}, {372, 610}, {376, 360},
                            {384, 8},  {388, 8}, {392, 610}, {396, 0},   {400, 18},  {420, 1}, {452, 1},   {456, 0},
                            {460, 0},  {464, 0}, {480, 0},   {484, 4},   {508, 0},   {512, 0}};
    for (const auto& e : table) {
        EXPECT_EQ(u32At(h, e.offset), e.value) << "offset " << e.offset;
    }
    // Everything that is not one of the values above is zero.
    QByteArray zeroed = h;
    // Blanking the 64-byte text fields and the table's numbers leaves only the gaps, so a stray
    // value written between fields shows up in the comparison.
    for (int off : {0, 64, 128, 192}) {
        std::memset(zeroed.data() + off, 0, 64);
    }
    for (const auto& e : table) {
        std::memset(zeroed.data() + e.offset, 0, 4);
    }
    EXPECT_EQ(zeroed, QByteArray(1796, '\0'));
}

TEST(PwgHeaderTest, EncodedBytesChecksTheFieldsAndTheLength) {
    PwgHeader header = PwgHeaderEncoder::encode(8, 200, 200, 1, 8, 1, 8);
    PwgHeader missing = header;
    // One absent field must stop the encoding; the message names it ColorOrder, not as the
    // enumerator is spelt.
    missing.fields.erase(PwgHeaderStructName::colrorOrder);
    try {
        missing.encodedBytes();
        FAIL() << "missing field accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Missing data for struct: ColorOrder");
    }
    PwgHeader wrong = header;
    // The field is present but short, so only the total length gives it away. Its full size is
    // 1088 bytes: 1796 - 1088 + 10 = 718.
    wrong.fields[PwgHeaderStructName::vendorData] = QByteArray(10, '\0');
    try {
        wrong.encodedBytes();
        FAIL() << "short header accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Encoded bytes length is not equal to header length: 718 != 1796");
    }
}

// Each group of equal lines starts with its line count less one, followed by the packets of one
// line. A packet byte n up to 127 means n + 1 copies of the next byte; from 129 up it means that
// 257 - n literal bytes follow. So {1, 2, 3} becomes 0, 254, 1, 2, 3: one line, then 257 - 254 = 3
// literals.
TEST(PwgCompressionTest, Vectors) {
    struct Case {
        const char* what;
        QByteArray data;
        int lineLength;
        QByteArray expected;
    };
    QByteArray alternating300;
    for (int i = 0; i < 300; ++i) {
        alternating300.append(char(i % 2 ? 0 : 255));
    }
    // 300 bytes with no two neighbours equal split into literals of 127, 127 and 46, so the packet
    // bytes are 257 - 127 = 130 twice and 257 - 46 = 211.
    QByteArray expectedAlternating = bytes({0, 130}) + alternating300.mid(0, 127) + bytes({130}) +
                                     alternating300.mid(127, 127) + bytes({211}) + alternating300.mid(254);
    // Exactly 128 remaining literals go out in one packet (257 - 128 = 129), while 129 split into
    // 127 and 2, not 128 and 1.
    const QByteArray alternating128 = alternating300.left(128);
    const QByteArray alternating129 = alternating300.left(129);
    // 300 equal lines make groups of 256 and 44, stored as 255 and 43. A lone byte between runs is
    // written as a run of one (0, 9), not as a literal. In the short last line, 5 bytes at line
    // length 3 leave 2 bytes, which get a line group of their own: 0, 1, 4.
    const Case cases[] = {
        {"white line", QByteArray(8, char(255)), 8, bytes({0, 7, 255})},
        {"300 white lines", QByteArray(8 * 300, char(255)), 8, bytes({255, 7, 255, 43, 7, 255})},
        {"literal", bytes({1, 2, 3}), 3, bytes({0, 254, 1, 2, 3})},
        {"single byte", bytes({9}), 1, bytes({0, 0, 9})},
        {"alternating 300", alternating300, 300, expectedAlternating},
        {"alternating 128 ends in one packet", alternating128, 128, bytes({0, 129}) + alternating128},
        {"alternating 129", alternating129, 129,
         bytes({0, 130}) + alternating129.left(127) + bytes({255}) + alternating129.mid(127)},
        {"run of 200", QByteArray(200, char(7)), 200, bytes({0, 127, 7, 71, 7})},
        {"one byte between runs", bytes({5, 5, 5, 9, 6, 6, 6}), 7, bytes({0, 2, 5, 0, 9, 2, 6})},
        {"literal then run", bytes({1, 2, 3, 3, 3}), 5, bytes({0, 255, 1, 2, 2, 3})},
        {"short last line", bytes({4, 4, 4, 4, 4}), 3, bytes({0, 2, 4, 0, 1, 4})},
        {"two equal lines then a different one", bytes({1, 2, 1, 2, 1, 1}), 2, bytes({1, 255, 1, 2, 0, 1, 1})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PwgSgray8ImageEncoder::encodeSgray8Image(c.data, c.lineLength).data.toHex(' '), c.expected.toHex(' '))
            << c.what;
    }
}

TEST(PwgCompressionTest, WhitePageGivesOneLinePer256Lines) {
    const QByteArray page(610 * 600, char(255));
    const QByteArray data = PwgSgray8ImageEncoder::encodeSgray8Image(page, 610).data;
    // 610 bytes of 255: runs of 128, 128, 128, 128 and 98 (5 packets of 2 bytes) plus the repeat byte.
    ASSERT_EQ(data.size(), 3 * 11);
    // The groups lie 11 bytes apart and start with their line count less one: 600 = 256 + 256 + 88
    // gives 255, 255 and 87.
    EXPECT_EQ(uint8_t(data[0]), 255);
    EXPECT_EQ(uint8_t(data[11]), 255);
    EXPECT_EQ(uint8_t(data[22]), 87);
}

TEST(PwgDocumentTest, ThreePagesReadBackByLibcupsPixelExact) {
    const int width = 610, height = 360;
    std::mt19937 rng(7);
    std::vector<QByteArray> inputs;
    // A photo-like page of noise, a label with text-like blocks on white, and a 50 % dither pattern.
    QByteArray noise(width * height, '\0');
    for (auto& c : noise) {
        c = char(rng() & 0xFF);
    }
    QByteArray label(width * height, char(255));
    for (int y = 40; y < 120; ++y) {
        for (int x = 30; x < 400; ++x) {
            label[y * width + x] = char(((x / 7) % 3) ? 0 : 255);
        }
    }
    QByteArray dither(width * height, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            dither[y * width + x] = char((x + y) % 2 ? 0 : 255);
        }
    }
    inputs = {noise, label, dither};

    Pwg pwg;
    for (const auto& in : inputs) {
        pwg.addSgray8Image(in, width, 300, 300, height, width, height, 609);
    }
    const QByteArray doc = pwg.encodedBytes();
    // The sync word opens the document once; each page then adds its 1796-byte header and its
    // compressed data.
    ASSERT_EQ(doc.left(4), QByteArray("RaS2"));
    EXPECT_EQ(doc.count("RaS2"), 1);
    for (const auto& page : pwg.pages()) {
        EXPECT_EQ(page.encodedPageBytes().size(), page.data.size() + 1796);
    }

    const auto pages = test::readRasterWithCups(doc);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        const auto& h = pages[i].header;
        EXPECT_EQ(h.cupsWidth, unsigned(width));
        EXPECT_EQ(h.cupsHeight, unsigned(height));
        EXPECT_EQ(h.cupsBytesPerLine, unsigned(width));
        EXPECT_EQ(h.cupsBitsPerColor, 8u);
        EXPECT_EQ(h.cupsBitsPerPixel, 8u);
        EXPECT_EQ(h.cupsColorSpace, CUPS_CSPACE_SW);
        EXPECT_EQ(h.cupsColorOrder, CUPS_ORDER_CHUNKED);
        EXPECT_EQ(h.HWResolution[0], 300u);
        EXPECT_EQ(h.HWResolution[1], 300u);
        EXPECT_EQ(h.PageSize[0], 609u);
        EXPECT_EQ(h.PageSize[1], 360u);
        EXPECT_EQ(h.NumCopies, 1u);
        EXPECT_EQ(h.cupsInteger[0], 1u);  // TotalPageCount on every page
        EXPECT_EQ(h.cupsInteger[1], 0u);  // CrossFeedTransform
        EXPECT_EQ(h.cupsInteger[2], 0u);  // FeedTransform
        EXPECT_STREQ(h.MediaColor, "white");
        EXPECT_STREQ(h.MediaType, "stationery");
        const auto& in = inputs[i];
        // memcmp reads as many bytes as the input has, so a size mismatch must end the test before
        // it.
        ASSERT_EQ(pages[i].pixels.size(), size_t(in.size()));
        EXPECT_EQ(std::memcmp(pages[i].pixels.data(), in.constData(), size_t(in.size())), 0) << "page " << i;
    }
}

TEST(PwgDocumentTest, OddSizesAndLongRunsReadBackExactly) {
    // Widths around the packet limits and heights around the 256-line group limit.
    std::mt19937 rng(11);
    for (int width : {1, 2, 127, 128, 129, 257}) {
        for (int height : {1, 255, 256, 257, 513}) {
            QByteArray img(width * height, char(255));
            for (int y = 0; y < height; y += 97) {
                for (int x = 0; x < width; ++x) {
                    img[y * width + x] = char((rng() % 3 == 0) ? rng() & 0xFF : 0);
                }
            }
            // Every other line in the costliest pattern: single bytes between runs of two.
            for (int y = 1; y < height; y += 2) {
                for (int x = 0; x < width; ++x) {
                    // Gives 17, 200, 200, 18, 201, 201 and then starts again at 17, so no run is
                    // longer than two.
                    img[y * width + x] = char(x % 3 == 0 ? 17 + (x / 3) % 2 : 200 + (x / 3) % 2);
                }
            }
            Pwg pwg;
            pwg.addSgray8Image(img, width, 200, 200, height, width, height, width);
            const auto pages = test::readRasterWithCups(pwg.encodedBytes());
            ASSERT_EQ(pages.size(), 1u) << width << "x" << height;
            ASSERT_EQ(pages[0].pixels.size(), size_t(img.size()));
            EXPECT_EQ(std::memcmp(pages[0].pixels.data(), img.constData(), size_t(img.size())), 0)
                << width << "x" << height;
        }
    }
}

}  // namespace
}  // namespace qp
