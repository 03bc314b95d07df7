/*
 * Checks the framed binary protocol of Vxlink and its A4 variant, from request bytes to decoded
 * replies. Helpers build frames and tagged records independently of the code under test, using
 * zlib for the checksum. A reply is first matched by group and command, then its data is cut out
 * by the inner length and decoded as text, a result code, status bytes, records or JSON. The tests
 * also fix the order of the recogniser lists, since the first match wins, and how bad input ends:
 * an empty value, no value, or an exception.
 */
#include "norvo_printer/isa/vxlink.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "norvo_printer/isa/isa_errors.h"
#include "norvo_printer/isa/response_stream_cutter.h"
#include "norvo_printer/isa/vxlink_a4.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"

using namespace qp;
using qp::test::bytesOf;
using qp::test::le16Bytes;
using qp::test::LogCapture;
using S = PrinterState;

namespace {

// The checksum is stored with its least significant byte first.
QByteArray crcOf(const QByteArray& b) {
    const uLong c = crc32(0, reinterpret_cast<const Bytef*>(b.constData()), static_cast<uInt>(b.size()));
    return bytesOf({int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int((c >> 24) & 0xFF)});
}

// A reply frame built by hand from the layout (type byte 1), zlib's CRC-32 as the checksum.
QByteArray vxFrame(int group, int command, const QByteArray& data) {
    // The inner part is what the checksum covers: group, command, type, data length and data, but
    // not the start byte or the outer length.
    const QByteArray inner = bytesOf({group, command, 1}) + le16Bytes(int(data.size())) + data;
    // The outer length counts the data plus the five inner header bytes. With 4 bytes before them,
    // 4 of checksum and 1 end byte, a frame is 14 bytes longer than its data.
    return bytesOf({0x1D, 0}) + le16Bytes(int(data.size()) + 5) + inner + crcOf(inner) + bytesOf({0x1E});
}

// A record is one tag byte, a little-endian 16-bit length and the value, so its header takes three
// bytes.
QByteArray record(int tag, const QByteArray& value) { return bytesOf({tag}) + le16Bytes(int(value.size())) + value; }

// Reduces a recogniser list to its content types, so that one comparison checks both order and
// count. A recogniser without a type stays in the list as an empty entry.
std::vector<std::optional<PrinterResponseContentType>> kinds(const std::vector<CMDResponseHelper>& hs) {
    std::vector<std::optional<PrinterResponseContentType>> out;
    for (const auto& h : hs) out.push_back(h.contentType());
    return out;
}

}  // namespace

TEST(VxlinkFrames, RequestBytes) {
    Vxlink vx;
    const QByteArray status = vx.getPrinterStatus_CMD();
    EXPECT_EQ(status.size(), 14);
    // Spelled out byte by byte rather than through vxFrame, so the helper used by the other tests
    // is itself checked once against a literal frame.
    EXPECT_EQ(status, bytesOf({0x1D, 0, 5, 0, 6, 1, 1, 0, 0}) + crcOf(bytesOf({6, 1, 1, 0, 0})) + bytesOf({0x1E}));
    EXPECT_EQ(vx.getSN_CMD(), vxFrame(1, 2, {}));
    EXPECT_EQ(vx.getFirmwareVersion_CMD(), vxFrame(1, 7, {}));
    EXPECT_EQ(VXLinkFuncDefines::setPrintQuality().requestBytes(), vxFrame(6, 7, bytesOf({1})));

    const QByteArray start = VXLinkFuncDefines::startPrintTask(0x10000, 0x1234).requestBytes();
    // Three records: the second argument as 16 bits under tag 1, the first as 32 bits under tag 2,
    // and four zero bytes under tag 3. That is 5 + 7 + 7 = 19 data bytes, hence a frame of 33 and
    // an outer length of 24.
    const QByteArray data = bytesOf({1, 2, 0, 0x34, 0x12, 2, 4, 0, 0, 0, 1, 0, 3, 4, 0, 0, 0, 0, 0});
    EXPECT_EQ(start.size(), 33);
    EXPECT_EQ(start.mid(2, 2), bytesOf({24, 0}));
    EXPECT_EQ(start, vxFrame(6, 3, data));
    // Only the low bits of the task id and length travel.
    EXPECT_EQ(VXLinkFuncDefines::startPrintTask(0x1'0000'0005LL, 0x1'0001).data.mid(3, 2), bytesOf({1, 0}));
    // 70000 is 0x11170; the low 16 bits, 0x1170, go out as 70 11.
    EXPECT_EQ(VXLinkFuncDefines::finishPrintTask(70000).requestBytes(), vxFrame(6, 4, bytesOf({0x70, 0x11})));

    // The A4 variant asks for status and serial number under other group and command numbers but
    // shares the firmware query.
    VxlinkA4 a4;
    EXPECT_EQ(a4.getPrinterStatus_CMD(), vxFrame(2, 2, {}));
    EXPECT_EQ(a4.getSN_CMD(), vxFrame(1, 6, {}));
    EXPECT_EQ(a4.getFirmwareVersion_CMD(), vxFrame(1, 7, {}));
}

TEST(VxlinkFrames, RecognisedOnlyAsExactlyOneFrameOfItsGroupAndCommand) {
    const auto sn = Vxlink().SNResponseHelper();
    const QByteArray f = vxFrame(1, 2, {});
    EXPECT_EQ(sn.hasThisCommandEnsure(f), 14);
    // One byte too many is refused just like one too few; separating joined frames is the job of
    // the stream cutter, not of this test.
    EXPECT_FALSE(sn.hasThisCommandEnsure(f + bytesOf({0})));
    EXPECT_FALSE(sn.hasThisCommandEnsure(f.first(13)));
    EXPECT_FALSE(sn.hasThisCommandEnsure(vxFrame(1, 3, {})));
    EXPECT_FALSE(sn.hasThisCommandEnsure(vxFrame(2, 2, {})));
    QByteArray badEnd = f;
    // Index 13 is the end byte of a frame without data.
    badEnd[13] = 0x1F;
    EXPECT_FALSE(sn.hasThisCommandEnsure(badEnd));
    // Checksum, byte 1 and the type byte are not checked.
    QByteArray loose = f;
    // Without data the checksum fills bytes 9 to 12, so this damages its second byte; index 6
    // below is the type byte.
    loose[10] = static_cast<char>(loose[10] ^ 0xFF);
    loose[1] = 7;
    loose[6] = 9;
    EXPECT_EQ(sn.hasThisCommandEnsure(loose), 14);
    // The quick check accepts anything here, so a true result says nothing about the reply;
    // hasThisCommandEnsure decides.
    EXPECT_TRUE(sn.isThisCommandPossible(QByteArray("x")));
    // Prefix test: the start of the frame is held for the next read.
    for (int n = 1; n < 14; ++n) EXPECT_TRUE(sn.frameLengthIfPrefix(f.first(n))) << n;
    // A complete frame no longer counts as a beginning, otherwise a reader would go on waiting for
    // more bytes.
    EXPECT_FALSE(sn.frameLengthIfPrefix(f));
    // Eight bytes already include the command, so a frame for another command is turned down
    // before it is complete.
    EXPECT_FALSE(sn.frameLengthIfPrefix(vxFrame(1, 3, {}).first(8)));
}

TEST(VxlinkFrames, DataLengthBeyondTheBytesRejectsTheFrame) {
    // Outer length says 5 + 2, inner data length claims 40 bytes.
    QByteArray f = vxFrame(1, 2, "ab");
    // Byte 7 is the low byte of the inner data length. Data starts at byte 9, so 40 bytes would
    // run past the end of this 16-byte frame.
    f[7] = 40;
    const auto sn = Vxlink().SNResponseHelper();
    // Recognition relies on the outer length and still accepts the frame; the inner length is
    // tested when the content is parsed.
    EXPECT_EQ(sn.hasThisCommandEnsure(f), int(f.size()));
    EXPECT_FALSE(sn.parseContent(f).has_value());
    // A data length within the bytes present cuts the data as the field says (into the checksum).
    f[7] = 4;
    // The two extra characters are the first checksum bytes, which begin at 9 + 2 = 11.
    EXPECT_EQ(sn.parseContentAs<QString>(f), QString::fromLatin1("ab") + QString::fromLatin1(f.mid(11, 2)));
}

// Rows two and six both match group 1, command 7. The cutter takes the first match, so a version
// reply yields the software version; swapping the rows would yield the hardware version instead.
TEST(VxlinkReplies, NineRecognisersInOrderAndRowTwoWinsOverRowSix) {
    using K = PrinterResponseContentType;
    Vxlink vx;
    const auto hs = vx.needEnsuredTypeResponseHelpers();
    EXPECT_EQ(kinds(hs), (std::vector<std::optional<K>>{K::sn, K::firmwareVersion, K::printerStatus, K::startPrint,
                                                        K::endPrint, K::firmwareVersion, K::printVerticalLineSample,
                                                        K::setVerticalLineParameter, K::printerStatus}));
    // The hardware record comes first on purpose: the tag selects the version, not the position.
    const QByteArray versions = vxFrame(1, 7, record(2, "H1") + record(1, "S1"));
    const auto pieces = splitDataByCmd(versions, hs);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].responseHelper->parseContentAs<QString>(pieces[0].data), "S1");
    // The same frame gives the other version when the hardware recogniser is asked directly.
    EXPECT_EQ(vx.hardwareVersionResponseHelper().parseContentAs<QString>(versions), "H1");
    EXPECT_FALSE(vx.printerTypeResponseHelper().hasLengthTest());
    // This reply is recognised for its type alone; its data is not decoded, even when present.
    EXPECT_FALSE(vx.printVerticalLineSampleResponseHelper().parseContent(vxFrame(6, 5, bytesOf({1}))).has_value());
    EXPECT_EQ(vx.setVerticalLineParameterResponseHelper().hasThisCommandEnsure(vxFrame(6, 6, {})), 14);
}

// A well-formed frame without data still gives a value, so callers must not read one as proof that
// the printer sent something. The default differs by type: a start result is false, while a finish
// result of 0 counts as success.
TEST(VxlinkReplies, EmptyDataDecodesToEachTypesEmptyValue) {
    Vxlink vx;
    EXPECT_EQ(vx.SNResponseHelper().parseContentAs<QString>(vxFrame(1, 2, {})), "");
    EXPECT_EQ(vx.firmwareVersionResponseHelper().parseContentAs<QString>(vxFrame(1, 7, {})), "");
    EXPECT_EQ(vx.hardwareVersionResponseHelper().parseContentAs<QString>(vxFrame(1, 7, {})), "");
    EXPECT_EQ(vx.printerStatusResponseHelper().parseContentAs<std::vector<S>>(vxFrame(6, 1, {})),
              std::vector{S::normal});
    EXPECT_EQ(vx.startPrintTaskResponseHelper().parseContentAs<bool>(vxFrame(6, 3, {})), false);
    EXPECT_EQ(vx.setPrintQualityResponseHelper().parseContentAs<bool>(vxFrame(6, 7, {})), false);
    const auto finish = vx.finishPrintTaskResponseHelper().parseContentAs<VxlinkFinishPrintResponse>(vxFrame(6, 4, {}));
    ASSERT_TRUE(finish);
    EXPECT_EQ(*finish, (VxlinkFinishPrintResponse{0, 0}));
    EXPECT_TRUE(finish->isSuccess());
    EXPECT_EQ(VXLinkCmdResponseHelper::decodeInt({}), 0);
    // Only the first byte counts, read as unsigned; a little-endian pair would have given 456.
    EXPECT_EQ(VXLinkCmdResponseHelper::decodeInt(bytesOf({200, 1})), 200);
}

TEST(VxlinkReplies, DecodedValues) {
    Vxlink vx;
    // Result code 0 means the task was started. The A4 variant uses 1 for this, so the two
    // decoders are not interchangeable.
    EXPECT_EQ(vx.startPrintTaskResponseHelper().parseContentAs<bool>(vxFrame(6, 3, bytesOf({0}))), true);
    EXPECT_EQ(vx.startPrintTaskResponseHelper().parseContentAs<bool>(vxFrame(6, 3, bytesOf({1}))), false);
    // The record with the unknown tag 9 is stepped over by its length, and the two known ones
    // after it are still read.
    const auto finish = vx.finishPrintTaskResponseHelper().parseContentAs<VxlinkFinishPrintResponse>(
        vxFrame(6, 4, record(9, "zz") + record(1, bytesOf({0x34, 0x12})) + record(2, bytesOf({3}))));
    EXPECT_EQ(*finish, (VxlinkFinishPrintResponse{0x1234, 3}));
    EXPECT_FALSE(finish->isSuccess());
    // The text shows the task id in decimal, 0x1234 as 4660, and the result in hexadecimal.
    EXPECT_EQ(finish->toString(), "FinishPrintTaskResponse{taskId: 4660, printResult: 0x03, isSuccess: false}");
    // Records too short for their field are skipped; a record running past the end stops the walk.
    EXPECT_EQ(VxlinkFinishPrintResponse::fromBytes(record(1, bytesOf({7})) + record(2, bytesOf({5}))),
              (VxlinkFinishPrintResponse{0, 5}));
    EXPECT_EQ(VxlinkFinishPrintResponse::fromBytes(record(2, bytesOf({5})) + bytesOf({1, 9, 0, 1})),
              (VxlinkFinishPrintResponse{0, 5}));
    EXPECT_EQ(vx.SNResponseHelper().parseContentAs<QString>(vxFrame(1, 2, "SN\xFF")), QString::fromLatin1("SN\xFF"));

    // Versions: a later record of a tag replaces an earlier one; a bad record ends the walk.
    using VXLinkCmdResponseHelper::decodeHardwareAndSoftwareVersion;
    // The pair holds hardware (tag 2) first and software (tag 1) second, whatever the order of the
    // records.
    auto v = decodeHardwareAndSoftwareVersion(record(1, "S0") + record(2, "H1") + record(1, "S1"));
    EXPECT_EQ(v.first.version, "H1");
    EXPECT_EQ(v.second.version, "S1");
    v = decodeHardwareAndSoftwareVersion(bytesOf({1, 10, 0}) + "abcd");
    EXPECT_EQ(v.first.version, "");
    EXPECT_EQ(v.second.version, "");
    // What was read before the bad record is kept, and the missing version stays empty.
    v = decodeHardwareAndSoftwareVersion(record(2, "H9") + bytesOf({1, 10, 0}) + "abcd");
    EXPECT_EQ(v.first.version, "H9");
    EXPECT_EQ(v.second.version, "");
}

TEST(VxlinkReplies, StatusBytes) {
    struct Case {
        QByteArray bytes;
        std::vector<S> states;
    };
    // Six bytes are needed, fewer give normal, and further ones are ignored. The first tells idle
    // (0) from busy (1), and values without a meaning, such as 2 there, add no state. In the fifth
    // byte 10 is still fine while 9 reports low voltage. Normal is added when nothing but idle was
    // found, so busy stands alone.
    const std::vector<Case> cases{
        {bytesOf({0, 0, 0, 0, 100, 1}), {S::idle, S::normal}},
        {bytesOf({1, 2, 1, 1, 5, 0}),
         {S::busy, S::garbledCharacters, S::outOfPaper, S::lidOpen, S::outOfVoltage, S::bufferEmpty}},
        {bytesOf({1, 0, 0, 0, 100, 1}), {S::busy}},
        {bytesOf({2, 3, 0, 0, 10, 1}), {S::normal}},
        {bytesOf({0, 1, 0, 0, 9, 2, 0xFF, 0xFF}), {S::idle, S::stuckPaper, S::outOfVoltage, S::bufferInsufficient}},
        {bytesOf({1, 1, 1, 1, 1}), {S::normal}},
        {{}, {S::normal}},
    };
    Vxlink vx;
    for (const auto& c : cases)
        EXPECT_EQ(vx.printerStatusResponseHelper().parseContentAs<std::vector<S>>(vxFrame(6, 1, c.bytes)), c.states)
            << c.bytes.toHex(' ').toStdString();
    LogCapture log;
    VXLinkStatusParser::parsePrinterStatus(bytesOf({0, 0, 0, 0, 100, 1}));
    EXPECT_TRUE(log.contains(QStringLiteral("VXLinkStatusParser无特定状态，返回正常状态")));
    EXPECT_TRUE(log.contains(QStringLiteral("VXLinkStatusParser最终状态: [PrinterState.idle, PrinterState.normal]")));
    // Emptied so that the next check cannot be met by lines from the status parser.
    log.clear();
    Vxlink().SNResponseHelper().parseContent(vxFrame(1, 2, {}));
    // The frame is logged in decimal, 29 being the start byte 0x1D. The expected text stops before
    // the checksum.
    EXPECT_TRUE(log.contains(QStringLiteral("VXLinkCmdResponseHelper解析数据: [29, 0, 5, 0, 1, 2, 1, 0, 0,")));
}

TEST(VxlinkReplies, RefusalsCarryTheirMessages) {
    Vxlink vx;
    // Returns the text of the refusal. An exception of another type is not caught and fails the
    // test, and a call that does not throw shows up as "no error" in the comparison.
    const auto message = [](auto fn) -> std::string {
        try {
            fn();
        } catch (const UnimplementedError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { vx.getSetDensity_CMD(3); }), "设置浓度命令在VXLink协议中未定义");
    EXPECT_EQ(message([&] { vx.getSetPaperType_CMD(PaperType::gap); }), "设置纸张类型命令在VXLink协议中未定义");
    EXPECT_EQ(message([&] { vx.getPrinterType_CMD(); }), "打印机类型查询在VXLink协议中未定义");
    EXPECT_EQ(message([&] { vx.buildPrintImage({}); }), "请使用打印任务相关接口替代");
    // The refusal must arrive through the returned result: the call is evaluated before failsWith,
    // so an exception thrown directly would escape it.
    EXPECT_TRUE(qp::test::await(qp::test::failsWith<UnimplementedError>(vx.getPrintImage_CMD({}))));
    VxlinkA4 a4;
    EXPECT_EQ(message([&] { a4.setPrintQualityResponseHelper(); }), "打印质量 在VXLinkA4协议中未定义");
    // The density refusal still names VXLink, the same text as the base protocol, while the print
    // quality refusal names the A4 one.
    EXPECT_EQ(message([&] { a4.getSetDensity_CMD(3); }), "设置浓度命令在VXLink协议中未定义");
}

// --- A4 -------------------------------------------------------------------------------------------

TEST(VxlinkA4Replies, FourteenRecognisersInOrder) {
    using K = PrinterResponseContentType;
    VxlinkA4 a4;
    const auto hs = a4.needEnsuredTypeResponseHelpers();
    EXPECT_EQ(kinds(hs),
              (std::vector<std::optional<K>>{
                  K::sn, K::firmwareVersion, K::printerStatus, K::printerStatus, K::printerStatus, K::firmwareVersion,
                  K::printProgress, K::printerStatusReport, K::getWifiStatus, K::getSSIDList, K::deleteWifi,
                  K::printVerticalLineSample, K::setVerticalLineParameter, K::inkHeadClean}));
    // Group and command for each row, in the same order as the content types above; a new
    // recogniser needs an entry in both lists. Rows 1 and 5 share a pair, so the earlier one wins
    // here as well.
    const std::vector<std::pair<int, int>> pairs{{1, 6}, {1, 7}, {2, 2}, {2, 4},  {2, 6},  {1, 7},  {2, 7},
                                                 {2, 3}, {3, 3}, {3, 1}, {3, 21}, {2, 10}, {2, 11}, {2, 9}};
    for (size_t i = 0; i < hs.size(); ++i) {
        EXPECT_EQ(hs[i].hasThisCommandEnsure(vxFrame(pairs[i].first, pairs[i].second, {})), 14) << i;
        // Rows 6 and 7, print progress and the status report, are marked as notifications; the
        // others answer a request.
        EXPECT_EQ(hs[i].responseType(),
                  (i == 6 || i == 7) ? PrinterResponseType::notify : PrinterResponseType::response);
    }
}

TEST(VxlinkA4Replies, StatusProgressAndTaskResults) {
    VxlinkA4 a4;
    const auto status = [&](const QByteArray& d) {
        return a4.printerStatusResponseHelper().parseContentAs<std::vector<S>>(vxFrame(2, 2, d));
    };
    EXPECT_EQ(status(QByteArray(16, '\0')), std::vector{S::normal});
    QByteArray all(16, '\0');
    // Seven positions carry a state, and the result lists them in a fixed order.
    for (int i : {2, 3, 4, 5, 6, 7, 12}) all[i] = 1;
    all[8] = 1;  // ignored byte
    EXPECT_EQ(status(all), (std::vector{S::outOfPaper, S::stuckPaper, S::lidOpen, S::printing, S::motorStall,
                                        S::garbledCharacters, S::colorMismatch}));
    // One byte short of 16 gives an empty list, not normal, unlike the base protocol, so callers
    // can tell an unreadable status from a healthy one.
    EXPECT_EQ(status(QByteArray(15, '\x01')), std::vector<S>{});
    QByteArray two(16, '\0');
    // A flag counts only when it is exactly 1; a 2 is treated as not set.
    two[2] = 2;
    EXPECT_EQ(status(two), std::vector{S::normal});
    EXPECT_EQ(a4.printerStatusReportResponseHelper().parseContentAs<std::vector<S>>(vxFrame(2, 3, all))->size(), 7u);

    // Record 1 holds the task id, 05 01 read as 0x0105 = 261, and record 2 the progress code 0x43
    // at index 8.
    QByteArray progress = bytesOf({1, 2, 0, 5, 1, 2, 1, 0, 0x43});
    auto p = a4.printProgressNotifyHelper().parseContentAs<VxlinkA4PrintProgress>(vxFrame(2, 7, progress));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (VxlinkA4PrintProgress{VxlinkA4PrintProgressType::printerStuckPaper, 261}));
    EXPECT_TRUE(VxlinkA4PrintProgressTypeExt::isError(p->type));
    EXPECT_FALSE(VxlinkA4PrintProgressTypeExt::isError(VxlinkA4PrintProgressType::finishPrintData));
    EXPECT_EQ(p->toString(), "VxlinkA4PrintProgress{taskId: 261, type: 打印机卡纸}");
    // A code outside the enumeration gives no progress at all, rather than one with a made-up
    // type.
    progress[8] = 0x50;
    EXPECT_FALSE(VxlinkA4PrintProgress::fromParamData(progress));
    EXPECT_FALSE(VxlinkA4PrintProgress::fromParamData(progress.first(8)));

    // The result sits in record 1, where 1 is success. A missing tag, a length beyond the data or
    // an empty value gives no result, which is different from false.
    const auto start = a4.startPrintTaskResponseHelper();
    EXPECT_EQ(start.parseContentAs<bool>(vxFrame(2, 4, record(1, bytesOf({1})))), true);
    EXPECT_EQ(start.parseContentAs<bool>(vxFrame(2, 4, record(1, bytesOf({0})))), false);
    EXPECT_FALSE(start.parseContent(vxFrame(2, 4, record(2, bytesOf({1})))).has_value());
    EXPECT_FALSE(start.parseContent(vxFrame(2, 4, bytesOf({1, 5, 0, 1}))).has_value());
    EXPECT_FALSE(start.parseContent(vxFrame(2, 4, bytesOf({1, 0, 0}))).has_value());

    // The meaning is reversed here: the result is in record 2 and 0 is success. Record 1 may be
    // absent.
    const auto finish = a4.finishPrintTaskResponseHelper();
    EXPECT_EQ(finish.parseContentAs<bool>(vxFrame(2, 6, record(1, bytesOf({9, 0})) + record(2, bytesOf({0})))), true);
    EXPECT_EQ(finish.parseContentAs<bool>(vxFrame(2, 6, record(2, bytesOf({1})))), false);

    // For these commands 1 alone is success; no data and other codes such as 2 both count as
    // failed.
    const auto clean = a4.inkHeadCleanResponseHelper();
    EXPECT_EQ(clean.parseContentAs<VxlinkA4CommandResult>(vxFrame(2, 9, {})), VxlinkA4CommandResult::failed);
    EXPECT_EQ(clean.parseContentAs<VxlinkA4CommandResult>(vxFrame(2, 9, bytesOf({1}))), VxlinkA4CommandResult::success);
    EXPECT_EQ(
        a4.printVerticalLineSampleResponseHelper().parseContentAs<VxlinkA4CommandResult>(vxFrame(2, 10, bytesOf({2}))),
        VxlinkA4CommandResult::failed);
    // A delete reply is recognised but carries no decoded value, so its arrival is all a caller
    // learns.
    EXPECT_FALSE(a4.deleteWifiResponseHelper().parseContent(vxFrame(3, 21, bytesOf({1}))).has_value());

    const QByteArray versions = vxFrame(1, 7, record(2, "H1") + record(1, "S1"));
    EXPECT_EQ(a4.firmwareVersionResponseHelper().parseContentAs<QString>(versions), "S1");
    EXPECT_EQ(a4.hardwareVersionResponseHelper().parseContentAs<QString>(versions), "H1");
    EXPECT_EQ(a4.SNResponseHelper().parseContentAs<QString>(vxFrame(1, 6, "A4SN")), "A4SN");
}

TEST(VxlinkA4Replies, WifiStatusRecords) {
    const auto wifi = VxlinkA4().getWifiStatusResponseHelper();
    LogCapture log;
    // Records may come in any order. The explicit size 5 keeps the zero byte after "home", which
    // decoding then strips; the record with tag 9 is logged and skipped.
    const QByteArray data =
        record(3, QByteArray("home\0", 5)) + record(9, "x") + record(1, bytesOf({4})) + record(4, "10.0.0.7");
    auto r = wifi.parseContentAs<VxlinkA4WifiResult>(vxFrame(3, 3, data));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, VxlinkA4WifiResultStatus::success);
    EXPECT_EQ(r->ssid, QString("home"));
    EXPECT_EQ(r->ip, QString("10.0.0.7"));
    EXPECT_FALSE(r->rssi);
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown TLV format: 09 01 00 78")));
    EXPECT_EQ(r->toString(),
              "VxlinkA4WifiResult(status: VxlinkA4WifiResultStatus.success, rssi: null, ssid: home, ip: 10.0.0.7)");

    // The signal value is an unsigned byte, so 200 stays 200 and does not turn negative.
    r = VxlinkA4WifiResult::fromBytes(record(1, bytesOf({6})) + record(2, bytesOf({200})) + record(1, bytesOf({5})));
    EXPECT_EQ(r->status, VxlinkA4WifiResultStatus::disconnected);
    EXPECT_EQ(r->rssi, 200);
    // No status, or an unknown status code: nothing.
    EXPECT_FALSE(VxlinkA4WifiResult::fromBytes(record(3, "net")));
    // A status record alone is not enough; its code must be known and its value must not be empty.
    EXPECT_FALSE(VxlinkA4WifiResult::fromBytes(record(1, bytesOf({9}))));
    EXPECT_FALSE(VxlinkA4WifiResult::fromBytes(record(1, {})));
    // Splitter errors reach the caller.
    EXPECT_THROW(VxlinkA4WifiResult::fromBytes(bytesOf({1, 5, 0, 0x41})), VxlinkTLVError);
    // The frame itself is valid, but two bytes are too few for a record header, and parseContent
    // lets the splitter's exception through instead of returning no value.
    EXPECT_THROW(wifi.parseContent(vxFrame(3, 3, bytesOf({1, 0}))), VxlinkTLVError);
}

TEST(VxlinkA4Replies, TlvSplitterErrors) {
    const auto error = [](const QByteArray& b) -> std::string {
        try {
            VxlinkTLVUtil::splitTLVBytes(b);
        } catch (const VxlinkTLVError& e) {
            return e.what();
        }
        return "none";
    };
    EXPECT_EQ(error(bytesOf({1, 5, 0, 0x41})), "Invalid TLV data: length mismatch");
    EXPECT_EQ(error(bytesOf({1, 0})), "Invalid TLV data: insufficient length for header");
    // One stray byte after a good record fails the whole split; no partial list is returned.
    EXPECT_EQ(error(record(1, "ab") + bytesOf({2})), "Invalid TLV data: insufficient length for header");
    EXPECT_EQ(error({}), "none");
    // The pieces keep their tag and length, so each can be decoded as a record on its own.
    EXPECT_EQ(VxlinkTLVUtil::splitTLVBytes(record(1, "ab") + record(2, {})),
              (std::vector<QByteArray>{record(1, "ab"), record(2, {})}));

    const std::function<std::optional<QString>(QByteArrayView)> text = VxlinkTLVUtil::commonStringTLVValueParser;
    // Another tag is no error, just no value; this lets a caller try several parsers on the same
    // record.
    EXPECT_FALSE(VxlinkTLVUtil::fromBytes<QString>(record(2, "a"), text, 1));
    // Only one trailing zero byte is removed, so of two the first remains in the text.
    EXPECT_EQ(VxlinkTLVUtil::fromBytes<QString>(record(1, QByteArray("a\0\0", 3)), text, 1)->value,
              QString::fromLatin1("a\0", 2));
    EXPECT_THROW(VxlinkTLVUtil::fromBytes<QString>(bytesOf({1, 0}), text, 1), VxlinkTLVError);
    EXPECT_THROW(VxlinkTLVUtil::fromBytes<QString>(bytesOf({1, 3, 0, 1}), text, 1), VxlinkTLVError);
    const std::function<std::optional<QString>(QByteArrayView)> never = [](QByteArrayView) { return std::nullopt; };
    // When the tag matches but the parser yields nothing, the record counts as damaged and an
    // exception is thrown.
    EXPECT_THROW(VxlinkTLVUtil::fromBytes<QString>(record(1, "a"), never, 1), VxlinkTLVError);
    LogCapture log;
    // The splitter's message is logged and the exception still reaches the caller.
    EXPECT_THROW(VxlinkTLVUtil::decodeList<QString>(bytesOf({1, 0}), {{text, 1}}), VxlinkTLVError);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Failed to split TLV bytes: Invalid TLV data: insufficient length for header")));
}

TEST(VxlinkA4Replies, VisibleNetworksJson) {
    const auto list = VxlinkA4().getWifiSSIDListResponseHelper();
    const auto decode = [&](const QByteArray& json) {
        return list.parseContentAs<std::vector<VxlinkA4WifiListItemModel>>(vxFrame(3, 1, json));
    };
    // The entry 5 is not an object; it is passed over and its neighbours are kept.
    auto items =
        decode(R"({"wifilist":[{"ssid":"a","rssi":"-40","flags":"WPA2"},5,{"ssid":"b","rssi":"-70","flags":""}]})");
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<VxlinkA4WifiListItemModel>{{"a", "-40", "WPA2"}, {"b", "-70", ""}}));
    // The keys must come out in this order, so the JSON type has to preserve insertion order.
    EXPECT_EQ((*items)[0].toJson().dump(), R"({"ssid":"a","rssi":"-40","flags":"WPA2"})");
    EXPECT_EQ((*items)[0].toString(), "VxlinkA4WifiListItemModel{ssid: a, rssi: -40, flags: WPA2}");
    {
        LogCapture log;
        // Both entries are dropped, the first for its missing flags and the second because rssi is
        // a number instead of a string. Each leaves one log line.
        EXPECT_TRUE(decode(R"({"wifilist":[{"ssid":"a","rssi":"-40"},{"ssid":"b","rssi":-1,"flags":"x"}]})")->empty());
        EXPECT_EQ(log.lines().filter(QStringLiteral("解析Vxlink A4响应失败: ")).size(), 2);
    }
    // Unreadable JSON, a top level that is not an object, a missing key and empty data all give an
    // empty list, so an empty list does not prove that no network was found.
    EXPECT_TRUE(decode("not json")->empty());
    EXPECT_TRUE(decode("[1,2]")->empty());
    EXPECT_TRUE(decode(R"({"other":[]})")->empty());
    EXPECT_TRUE(decode({})->empty());
    // A list of the wrong type is treated more strictly than a missing one and throws.
    EXPECT_THROW(decode(R"({"wifilist":{}})"), VxlinkA4JsonError);
    // Each byte is one character, as the printer sends it.
    items = decode("{\"wifilist\":[{\"ssid\":\"caf\xC3\xA9\",\"rssi\":\"1\",\"flags\":\"\"}]}");
    // C3 A9 would be a single character in UTF-8, but here it becomes two.
    EXPECT_EQ((*items)[0].ssid, QString::fromLatin1("caf\xC3\xA9"));
}

// Codes without an enumerator, such as 0 or 9, convert to no value, so callers must check before
// using the result. The text form puts the type name before the enumerator, as the Wi-Fi result's
// own text does.
TEST(VxlinkA4Replies, EnumerationCodesAndTexts) {
    EXPECT_EQ(VxlinkA4ConfigWifiResultExt::fromValue(3), VxlinkA4ConfigWifiResult::passwordError);
    EXPECT_FALSE(VxlinkA4ConfigWifiResultExt::fromValue(0));
    EXPECT_EQ(VxlinkA4WifiResultStatusExt::fromValue(8), VxlinkA4WifiResultStatus::serviceConnected);
    EXPECT_FALSE(VxlinkA4WifiResultStatusExt::fromValue(9));
    EXPECT_EQ(VxlinkA4PrintProgressTypeExt::fromValue(0x30), VxlinkA4PrintProgressType::finishForwardToPrinter);
    EXPECT_FALSE(VxlinkA4PrintProgressTypeExt::fromValue(0x47));
    EXPECT_EQ(VxlinkA4CommandResultExt::toString(VxlinkA4CommandResult::success), "VxlinkA4CommandResult.success");
    EXPECT_EQ(VxlinkA4ConfigWifiResultExt::toString(VxlinkA4ConfigWifiResult::failure),
              "VxlinkA4ConfigWifiResult.failure");
    EXPECT_EQ(VxlinkA4PrintProgressTypeExt::toString(VxlinkA4PrintProgressType::motorError),
              "VxlinkA4PrintProgressType.motorError");
}
