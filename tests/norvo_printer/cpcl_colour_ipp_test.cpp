/*
 * Checks the exact bytes of print jobs and the parsing of printer answers for three command
 * languages: CPCL, the colour protocol and the network setup language. The CPCL tests share the
 * request() helper and vary only the raster and the compression. Job texts are compared byte for
 * byte, apart from the compressed CPCL page, whose payload is inflated and compared with the
 * source.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "norvo_printer/isa/colorful_print_isa.h"
#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/isa_errors.h"
#include "norvo_printer/isa/tspl.h"
#include "support/byte_test_util.h"

using namespace qp;

namespace {

using qp::test::bytesOf;

// A width of 9 dots needs 2 bytes per row, so the height is half the raster size: 4 bytes make 2
// rows, 600 bytes make 300.
PrintImageRequest request(bool compress, const QByteArray& raster) {
    PrintImageRequest r;
    r.canvasWidth = 72;
    r.canvasHeight = 40;
    r.rasterBytes = raster;
    r.imageWidth = 9;
    r.imageHeight = static_cast<int>(raster.size() / 2);
    r.compress = compress;
    r.x = 3;
    r.y = 5;
    r.setting = PrinterSetting{.speed = 4, .density = 8};
    return r;
}

}  // namespace

TEST(Cpcl, PlainPage) {
    const QByteArray raster = bytesOf({0x80, 0x00, 0xFF, 0x80});
    // The plain page sends the raster inverted, 0x80 0x00 as 0x7F 0xFF, after its length as four
    // bytes with the highest first.
    EXPECT_EQ(CPCL().buildPrintImage(request(false, raster)), "! 0 200 200 40 1\r\nPAGE-WIDTH 72\r\nZG 2 2 3 5 " +
                                                                  bytesOf({0, 0, 0, 4, 0x7F, 0xFF, 0x00, 0x7F}) +
                                                                  "\r\nFROM\r\nPRINT\r\n");
}

TEST(Cpcl, CompressedPageGivesTheCompressedLength) {
    QByteArray raster;
    for (int i = 0; i < 600; ++i) raster.append(static_cast<char>(i % 3 == 0 ? 0xFF : 0x00));
    const QByteArray job = CPCL().buildPrintImage(request(true, raster));
    const QByteArray head = "! 0 200 200 40 1\r\nPAGE-WIDTH 72\r\nZG 2 300 3 5 ";
    ASSERT_TRUE(job.startsWith(head));
    const auto* p = reinterpret_cast<const uint8_t*>(job.constData() + head.size());
    // The casts come before the shifts because a byte of 128 or more shifted by 24 would overflow
    // a signed int.
    const uint32_t n = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    // After the header come 4 length bytes, the n compressed bytes, a line break of 2, "FROM" with
    // its break (6) and "PRINT" with its break (7).
    EXPECT_EQ(job.size(), head.size() + 4 + qsizetype(n) + 2 + 6 + 7);
    EXPECT_LT(n, 600u);
    EXPECT_TRUE(job.endsWith("\r\nFROM\r\nPRINT\r\n"));
    QByteArray inflated(700, '\0');
    // Goes in as the buffer size and comes out as the inflated size; 700 leaves room to notice
    // more than the expected 600 bytes.
    uLongf len = 700;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &len,
                         reinterpret_cast<const Bytef*>(job.constData() + head.size() + 4), n),
              Z_OK);
    inflated.resize(static_cast<qsizetype>(len));
    // The compressed page carries the raster as given, without the inversion of the plain page.
    EXPECT_EQ(inflated, raster);
}

// 0x4B37 is the standard check value of CRC-16/MODBUS for these nine digits; empty input leaves
// the start value 0xFFFF.
TEST(ColourProtocol, Crc16Modbus) {
    EXPECT_EQ(ColorfulPrintCrc::getCrcResult("123456789"), 0x4B37);
    EXPECT_EQ(ColorfulPrintCrc::getCrcResult(QByteArray()), 0xFFFF);
}

TEST(ColourProtocol, JobHeaderLengthCrcImageAndPrint) {
    PrintImageRequest r;
    EXPECT_EQ(ColorfulPrintISA().buildPrintImage(r),
              "GETJPG 640 960 " + bytesOf({0, 0, 0, 0, 0xFF, 0xFF, 0x0D, 0x0A}) + "PRINT\r\n");
    // The canvas width of 5, the image width of 3 and the compress flag leave no trace: the header
    // keeps 640 960 and the bytes go out unchanged, with no line break before PRINT.
    r = PrintImageRequest{.canvasWidth = 5, .rasterBytes = "123456789", .imageWidth = 3, .compress = true};
    EXPECT_EQ(ColorfulPrintISA().buildPrintImage(r),
              "GETJPG 640 960 " + bytesOf({0, 0, 0, 9, 0x4B, 0x37, 0x0D, 0x0A}) + "123456789PRINT\r\n");
    EXPECT_TRUE(ColorfulPrintISA().needEnsuredTypeResponseHelpers().empty());
    EXPECT_THROW(ColorfulPrintISA().getPrinterType_CMD(), UnimplementedError);
}

TEST(NetworkSetUpLanguage, NetworkList) {
    const IppISA ipp;
    EXPECT_EQ(ipp.getSSIDList_CMD(), "get ssid list \r\n");
    const auto h = ipp.getSSIDListResponseHelper();
    EXPECT_EQ(h.contentType(), PrinterResponseContentType::getSSIDList);
    // A text needs a newline to pass as a list, and the empty lines between names are dropped by
    // the parser.
    EXPECT_TRUE(h.isThisCommandPossible("Home\n\nOffice\n"));
    EXPECT_EQ(h.parseContentAs<QStringList>("Home\n\nOffice\n"), (QStringList{"Home", "Office"}));
    EXPECT_EQ(h.parseContentAs<QStringList>("\xE5\x92\x96\xE5\x95\xA1 5G\n"),
              QStringList{QString::fromUtf8("咖啡 5G")});
    EXPECT_FALSE(h.isThisCommandPossible("Home"));
    EXPECT_FALSE(h.isThisCommandPossible(""));
    // 0xFF cannot occur in UTF-8, so the parser refuses the answer instead of returning a damaged
    // name.
    EXPECT_THROW(h.parseContent(bytesOf({'A', 0xFF, '\n'})), FormatException);
    EXPECT_FALSE(h.hasLengthTest());

    EXPECT_TRUE(ipp.needEnsuredTypeResponseHelpers().empty());
    EXPECT_THROW(ipp.printerTypeResponseHelper(), UnimplementedError);
    EXPECT_THROW(ipp.getPrinterType_CMD(), UnimplementedError);
}
