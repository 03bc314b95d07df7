/*
 * Pins the exact bytes that TSPL and TSPLOld send and how their reply recognisers decode what
 * comes back. A small fixed image request feeds the job tests, which compare whole print jobs or
 * take compressed ones apart and inflate them with zlib. A subclass with a non-identity
 * substitution table makes visible whether and when raster bytes are replaced. The reply tests
 * feed hand-written bytes to the recognisers and separate three outcomes: a decoded value, no
 * value, and a thrown FormatException.
 */
#include "norvo_printer/isa/tspl.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "norvo_printer/isa/isa_errors.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"

using namespace qp;

namespace {

using qp::test::bytesOf;

// Independent check of a compressed job: inflate the zlib stream back.
QByteArray inflateAll(const QByteArray& z, qsizetype expected) {
    // The 16 spare bytes let a stream that inflates slightly too long still succeed, so the
    // caller's comparison shows the surplus instead of a bare buffer error.
    QByteArray out(expected + 16, '\0');
    // uncompress reads len as the buffer's capacity and overwrites it with the inflated size,
    // which the resize below relies on.
    uLongf len = static_cast<uLongf>(out.size());
    // A non-fatal EXPECT is needed here, since the ASSERT macros return without a value and this
    // function returns the bytes.
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(z.data()),
                         static_cast<uLong>(z.size())),
              Z_OK);
    out.resize(static_cast<qsizetype>(len));
    return out;
}

// A 9-dot-wide, 2-row image: 2 bytes a row.
const QByteArray kRaster = bytesOf({0x80, 0x00, 0xFF, 0x80});

// The numbers here reappear in the expected job text: x 3 and y 5 open the BITMAP parameters, and
// 9 dots round up to 2 bytes a row. Changing one means changing kSetUp or the BITMAP strings as
// well.
PrintImageRequest request(bool compress) {
    PrintImageRequest r;
    r.canvasWidth = 72;
    r.canvasHeight = 40;
    r.rasterBytes = kRaster;
    r.imageWidth = 9;
    r.imageHeight = 2;
    r.compress = compress;
    r.x = 3;
    r.y = 5;
    r.setting = PrinterSetting{
        .speed = 4, .density = 8, .paperType = PaperType::blackMark, .autoDottedType = AutoDottedType::on};
    r.xReference = 16;
    r.yReference = 0;
    return r;
}

// Commands that open a job built from request(). The auto-dotted command that follows is left out
// because its text depends on the setting and on the language.
const QByteArray kSetUp =
    "SIZE 72 dot,40 dot\r\nREFERENCE 16, 0\r\nBLINE 0 mm,1 mm\r\nSPEED 4.0\r\nDENSITY 8\r\n"
    "DIRECTION 0,0\r\n";

// A language whose substitution table is not the identity, to show where substitution happens.
class XorTableTSPL : public TSPL {
  protected:
    // The result is returned by reference, so the table is a function-local static that outlives
    // the call.
    const ByteSubstitutionTable& standardSubstitutionTable() const override {
        // XOR with a non-zero constant changes each byte value, so a substituted raster cannot
        // equal the plain one: 0x00 becomes 0x5A and 0x80 becomes 0xDA.
        static const ByteSubstitutionTable table = [] {
            ByteSubstitutionTable t{};
            // The counter is an int because a uint8_t would wrap at 255 and the loop would not
            // end.
            for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i ^ 0x5A);
            return t;
        }();
        return table;
    }
};

}  // namespace

TEST(Tspl, QueryAndSettingCommands) {
    const TSPL t;
    EXPECT_EQ(t.getPrinterType_CMD(), bytesOf({0x1F, 0xB0, 0x00}));
    EXPECT_EQ(t.getFirmwareVersion_CMD(), bytesOf({0x1F, 0xB0, 0x04}));
    EXPECT_EQ(t.getSN_CMD(), bytesOf({0x1F, 0xB0, 0x06}));
    EXPECT_EQ(t.getPrinterStatus_CMD(), bytesOf({0x1B, 0x68}));
    EXPECT_EQ(t.getSetDensity_CMD(15), "DENSITY 15\r\n");
    EXPECT_EQ(t.getSetPaperType_CMD(PaperType::gap), "GAP 1 mm,0 mm\r\n");
    EXPECT_EQ(t.getSetPaperType_CMD(PaperType::noGap), "GAP 0 mm,0 mm\r\n");
    EXPECT_EQ(t.getSetPaperType_CMD(PaperType::blackMark), "BLINE 0 mm,1 mm\r\n");
    // Tattoo paper is sent with the same command as gap paper.
    EXPECT_EQ(t.getSetPaperType_CMD(PaperType::tattoo), "GAP 1 mm,0 mm\r\n");
    // A negative reference goes out with its sign; it is not clamped to zero.
    EXPECT_EQ(t.getSetReference_CMD(8, -4), "REFERENCE 8, -4\r\n");
    EXPECT_EQ(t.getSetFixDirection_CMD(), "DIRECTION 0,0\r\n");
    EXPECT_EQ(t.getSetAutoDotted_CMD(true), "SET AUTODOTTED ON\r\n");
    EXPECT_EQ(t.getSetAutoDotted_CMD(false), "SET AUTODOTTED OFF\r\n");
}

// Rounding works on the exact binary value, and only true ties go away from zero. 1.25 is a tie
// and gives 1.3, while 1.15 gives 1.1. Scaling by ten first would break the latter, as 1.15 * 10
// becomes exactly 11.5 in a double and would round up to 1.2.
TEST(Tspl, SpeedHasOneDecimalWithTiesAwayFromZero) {
    struct Case {
        double speed;
        const char* text;
    };
    // 1.15 and 7.95 are not ties in binary: 1.15 lies just below, 7.95 just above.
    const Case cases[] = {{2, "2.0"},    {8, "8.0"},    {0.5, "0.5"},  {1.25, "1.3"},  {2.25, "2.3"}, {1.15, "1.1"},
                          {7.95, "8.0"}, {0.05, "0.1"}, {0.04, "0.0"}, {9.96, "10.0"}, {3.5, "3.5"}};
    for (const auto& c : cases)
        EXPECT_EQ(TSPL().getSetSpeed_CMD(c.speed), QByteArray("SPEED ") + c.text + "\r\n") << c.speed;
    // 1.25 is exactly representable, so the C library's tie rule decides, and ties to even keep
    // the digit 2.
    char printfText[16];
    std::snprintf(printfText, sizeof printfText, "%.1f", 1.25);
    EXPECT_STREQ(printfText, "1.2");  // what plain printf would have sent
}

// An uncompressed raster is sent with its bits flipped, unused padding bits included: the first
// row 80 00 becomes 7F FF. BITMAP then carries mode 0 and the data follows directly, with no
// length field.
TEST(Tspl, PlainJobInvertsTheRasterAndHasNoLength) {
    const QByteArray job = TSPL().buildPrintImage(request(false));
    EXPECT_EQ(job, kSetUp + "SET AUTODOTTED ON\r\nBITMAP 3,5,2,2,0," + bytesOf({0x7F, 0xFF, 0x00, 0x7F}) +
                       "\r\nPRINT 1,1\r\n");
}

// The left job uses the XOR table and asks for substitution, the right one does neither; equal
// bytes show that the uncompressed path leaves the table alone.
TEST(Tspl, PlainJobIgnoresASubstitution) {
    auto r = request(false);
    r.valueReplaceUtil = ValueReplaceUtil::standard;
    EXPECT_EQ(XorTableTSPL().buildPrintImage(r), TSPL().buildPrintImage(request(false)));
}

TEST(Tspl, CompressedJobCarriesModeThreeAndTheCompressedLength) {
    for (auto replace : {std::optional<ValueReplaceUtil>(), std::optional(ValueReplaceUtil::standard)}) {
        auto r = request(true);
        r.valueReplaceUtil = replace;
        // The automatic setting is sent as OFF, just like an explicit off.
        r.setting.autoDottedType = AutoDottedType::auto_;
        const QByteArray job = TSPL().buildPrintImage(r);
        const QByteArray head = kSetUp + "SET AUTODOTTED OFF\r\nBITMAP 3,5,2,2,3,";
        // Fatal checks, because the offsets taken below mean nothing if the head or the tail
        // differs.
        ASSERT_TRUE(job.startsWith(head));
        ASSERT_TRUE(job.endsWith("\r\nPRINT 1,1\r\n"));
        // 13 is the length of the tail "\r\nPRINT 1,1\r\n", so what remains is the decimal length,
        // a comma and the compressed data.
        const QByteArray rest = job.mid(head.size(), job.size() - head.size() - 13);
        // The first comma ends the length; later ones may be compressed data that happens to hold
        // the byte 0x2C.
        const qsizetype comma = rest.indexOf(',');
        const QByteArray data = rest.mid(comma + 1);
        EXPECT_EQ(rest.left(comma).toInt(), data.size());
        EXPECT_EQ(static_cast<uint8_t>(data[0]), 0x78);        // zlib stream, default window
        EXPECT_EQ(inflateAll(data, kRaster.size()), kRaster);  // not inverted; identity standard table
    }
}

TEST(Tspl, SubstitutionAppliesOnlyBeforeCompression) {
    auto r = request(true);
    r.valueReplaceUtil = ValueReplaceUtil::standard;
    const QByteArray job = XorTableTSPL().buildPrintImage(r);
    // 17 is the length of the searched text, so start points at the first digit of the compressed
    // length.
    const qsizetype start = job.indexOf("BITMAP 3,5,2,2,3,") + 17;
    const qsizetype comma = job.indexOf(',', start);
    const int n = job.mid(start, comma - start).toInt();
    // Inflating gives the substituted bytes, so the table ran before compression: 0x00 comes back
    // as 0x5A. Cutting by the length in the job also proves that this length is right.
    EXPECT_EQ(inflateAll(job.mid(comma + 1, n), kRaster.size()),
              bytesOf({0x80 ^ 0x5A, 0x5A, 0xFF ^ 0x5A, 0x80 ^ 0x5A}));
    // An unknown substitution counts as none, even in a language whose table would change the
    // bytes.
    r.valueReplaceUtil = ValueReplaceUtil::unknown;
    EXPECT_EQ(XorTableTSPL().buildPrintImage(r), TSPL().buildPrintImage(request(true)));
}

// Ties the asynchronous path to the synchronous one, so the byte checks on buildPrintImage cover
// both.
TEST(Tspl, AsynchronousJobGivesTheSameBytes) {
    const TSPL t;
    EXPECT_EQ(qp::test::await(t.getPrintImage_CMD(request(false))), t.buildPrintImage(request(false)));
}

TEST(Tspl, TextRepliesEndWithCrLf) {
    const TSPL t;
    for (const auto& h : {t.printerTypeResponseHelper(), t.firmwareVersionResponseHelper(), t.SNResponseHelper()}) {
        EXPECT_TRUE(h.isThisCommandPossible("V1.0.3\r\n"));
        EXPECT_EQ(h.parseContentAs<QString>("V1.0.3\r\n"), QStringLiteral("V1.0.3"));
        // A bare CR LF is a complete reply with empty text, whereas a lone LF or no bytes at all
        // is not a reply.
        EXPECT_TRUE(h.isThisCommandPossible("\r\n"));
        EXPECT_EQ(h.parseContentAs<QString>("\r\n"), QString());
        EXPECT_FALSE(h.isThisCommandPossible("\n"));
        EXPECT_FALSE(h.isThisCommandPossible(""));
        EXPECT_FALSE(h.parseContent("V1").has_value());
        EXPECT_FALSE(h.hasLengthTest());
    }
    EXPECT_EQ(t.printerTypeResponseHelper().contentType(), PrinterResponseContentType::printerType);
    EXPECT_EQ(t.SNResponseHelper().contentType(), PrinterResponseContentType::sn);
    // Bytes are read as Latin-1, so 0xE9 becomes one character; on its own it would be invalid
    // UTF-8.
    EXPECT_EQ(t.printerTypeResponseHelper().parseContentAs<QString>(bytesOf({'L', 0xE9, '\r', '\n'})),
              QString::fromLatin1("L\xE9"));
}

// Two kinds of failure are kept apart: a line that ends correctly but holds no number throws,
// while a missing CR LF gives no value.
TEST(Tspl, PrintedLengthIsADecimalNumber) {
    const auto h = TSPL().printedLengthResponseHelper();
    EXPECT_EQ(h.parseContentAs<qint64>("1234\r\n"), 1234);
    EXPECT_THROW(h.parseContent("12a\r\n"), FormatException);
    EXPECT_THROW(h.parseContent("\r\n"), FormatException);
    // Twenty digits exceed the 19-digit maximum of a signed 64-bit integer, and overflow throws
    // instead of wrapping.
    EXPECT_THROW(h.parseContent("99999999999999999999\r\n"), FormatException);
    EXPECT_FALSE(h.parseContent("1234").has_value());
}

TEST(Tspl, OneByteReplies) {
    const TSPL t;
    const auto status = t.printerStatusResponseHelper();
    using S = std::vector<PrinterState>;
    EXPECT_EQ(status.parseContentAs<S>(bytesOf({0x00})), S{PrinterState::normal});
    EXPECT_EQ(status.parseContentAs<S>(bytesOf({0x03})), (S{PrinterState::printing, PrinterState::lidOpen}));
    // A set bit without a meaning of its own still leaves the result normal.
    EXPECT_EQ(status.parseContentAs<S>(bytesOf({0x10})), S{PrinterState::normal});
    EXPECT_EQ(status.parseContentAs<S>(bytesOf({0xFC})), (S{PrinterState::outOfPaper, PrinterState::outOfVoltage}));
    EXPECT_FALSE(status.isThisCommandPossible(bytesOf({0x00, 0x00})));
    EXPECT_FALSE(status.parseContent(bytesOf({0x00, 0x00})).has_value());

    const auto taskLength = t.printTaskLengthResponseHelper();
    // The byte is unsigned: 0xC8 is 200, not the -56 a signed char would give.
    EXPECT_EQ(taskLength.parseContentAs<int>(bytesOf({0xC8})), 200);
    EXPECT_FALSE(taskLength.isThisCommandPossible(bytesOf({0x01, 0x02})));
    EXPECT_FALSE(taskLength.parseContent(QByteArray()).has_value());

    EXPECT_FALSE(t.setPaperTypeResponseHelper().contentType().has_value());
    EXPECT_FALSE(t.setDensityResponseHelper().parseContent("x").has_value());
}

TEST(Tspl, PrintTaskReportIsTheOneFrameCutFromTheStream) {
    const TSPL t;
    const auto report = t.printProgressResponseHelper();
    EXPECT_EQ(report.responseType(), PrinterResponseType::notify);
    // Three header bytes and two four-byte big-endian numbers make 11 bytes.
    const QByteArray frame = bytesOf({0x1F, 0xF0, 0x00, 0, 0, 0, 7, 0, 0, 0, 2});
    EXPECT_EQ(report.parseContentAs<PrintTaskResult>(frame), (PrintTaskResult{7, 2}));
    // The first field is unsigned and needs a 64-bit type to hold 4294967295; the second shows the
    // byte order.
    EXPECT_EQ(report.parseContentAs<PrintTaskResult>(
                  bytesOf({0x1F, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04})),
              (PrintTaskResult{4294967295LL, 0x01020304}));
    // Finding a frame tolerates bytes after it and returns the length to cut, but parseContent
    // below refuses the same input because it wants exactly one frame.
    EXPECT_EQ(report.hasThisCommandEnsure(frame + bytesOf({0x55})), 11);
    EXPECT_EQ(report.hasThisCommandEnsure(frame.first(10)), std::nullopt);
    EXPECT_FALSE(report.parseContent(frame + bytesOf({0x55})).has_value());
    EXPECT_FALSE(report.parseContent(bytesOf({0x1F, 0xF1, 0x00, 0, 0, 0, 7, 0, 0, 0, 2})).has_value());
    // Two matching header bytes are enough to announce the full length, so a reader knows how much
    // to wait for.
    EXPECT_EQ(report.frameLengthIfPrefix(frame.first(2)), 11);
    EXPECT_EQ(report.frameLengthIfPrefix(bytesOf({0x1F, 0xB0})), std::nullopt);

    const auto list = t.needEnsuredTypeResponseHelpers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].contentType(), PrinterResponseContentType::printProgress);
    EXPECT_EQ(TSPLOld().needEnsuredTypeResponseHelpers().size(), 1u);
    EXPECT_EQ(CPCL().needEnsuredTypeResponseHelpers().size(), 1u);
}

TEST(TsplOld, ReadcQueriesAndTheirZeroTerminatedReplies) {
    const TSPLOld t;
    EXPECT_EQ(t.getPrinterType_CMD(), "READC MDDLE\r\nREADC X\r\n");
    EXPECT_EQ(t.getFirmwareVersion_CMD(), "READC VERSION\r\nREADC X\r\n");
    EXPECT_EQ(t.getSN_CMD(), "READC PRDOCUTID\r\nREADC X\r\n");
    EXPECT_EQ(t.getSetAutoDotted_CMD(true), "SETC AUTODOTTED ON\r\nREADC X\r\n");
    EXPECT_EQ(t.getSetAutoDotted_CMD(false), "SETC AUTODOTTED OFF\r\nREADC X\r\n");
    EXPECT_EQ(t.getPrinterStatus_CMD(), bytesOf({0x1B, 0x68}));
    EXPECT_EQ(t.getSetDensity_CMD(3), "DENSITY 3\r\n");

    // A text reply here needs at least one byte of text and then four zero bytes; three zeros, or
    // the CR LF ending of the newer language, are refused.
    for (const auto& h : {t.printerTypeResponseHelper(), t.firmwareVersionResponseHelper(), t.SNResponseHelper(),
                          t.setAutoDottedResponseHelper()}) {
        EXPECT_FALSE(h.isThisCommandPossible(bytesOf({0, 0, 0, 0})));
        EXPECT_TRUE(h.isThisCommandPossible(bytesOf({0x41, 0, 0, 0, 0})));
        EXPECT_EQ(h.parseContentAs<QString>(bytesOf({0x41, 0, 0, 0, 0})), QStringLiteral("A"));
        EXPECT_FALSE(h.isThisCommandPossible(bytesOf({0x41, 0x42, 0, 0, 0})));
        EXPECT_FALSE(h.parseContent(bytesOf({0x41, 0x42, 0, 0, 0})).has_value());
        EXPECT_FALSE(h.isThisCommandPossible("LM05\r\n"));
    }
    EXPECT_EQ(t.setAutoDottedResponseHelper().contentType(), PrinterResponseContentType::sn);

    // The number is big-endian with a variable width, ahead of the four zeros: 01 02 is 258.
    const auto printed = t.printedLengthResponseHelper();
    EXPECT_EQ(printed.parseContentAs<qint64>(bytesOf({0x01, 0x02, 0, 0, 0, 0})), 258);
    EXPECT_EQ(printed.parseContentAs<qint64>(bytesOf({0x05, 0, 0, 0, 0})), 5);
    EXPECT_EQ(printed.parseContentAs<qint64>(bytesOf({0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})),
              INT64_MAX);
    // Eight bytes with the top bit set do not fit a signed 64-bit value, so there is no result
    // rather than a negative length.
    EXPECT_FALSE(printed.parseContent(bytesOf({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})).has_value());
    EXPECT_FALSE(printed.parseContent(bytesOf({0, 0, 0, 0})).has_value());

    // The TSPL status and task report recognisers stay.
    EXPECT_EQ(t.printerStatusResponseHelper().parseContentAs<std::vector<PrinterState>>(bytesOf({0x04})),
              std::vector{PrinterState::outOfPaper});
}

// Only the auto-dotted command differs from a TSPL job: its two lines stand where the single SET
// line would be, and the raster is still inverted.
TEST(TsplOld, JobSendsTheTwoLineAutoDottedCommandBeforeTheBitmap) {
    auto r = request(false);
    r.setting.autoDottedType = AutoDottedType::off;
    EXPECT_EQ(TSPLOld().buildPrintImage(r), kSetUp + "SETC AUTODOTTED OFF\r\nREADC X\r\nBITMAP 3,5,2,2,0," +
                                                bytesOf({0x7F, 0xFF, 0x00, 0x7F}) + "\r\nPRINT 1,1\r\n");
}
