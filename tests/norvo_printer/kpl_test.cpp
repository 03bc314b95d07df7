/*
 * Checks the KPL frame format from both directions: the commands the library builds and the frames
 * it reads back. Small helpers assemble frames by hand, with zlib computing the checksum, so the
 * expected bytes do not come from the code under test. The tests climb from checksum to single
 * frames, then to commands, to the recognisers that claim and decode replies, and to streams cut
 * into pieces. A KPL object carries one piece of state that matters here, the protocol version:
 * parsing a reply can change it, and reset() puts it back to version 1.
 */
#include "norvo_printer/isa/kpl.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "norvo_printer/isa/kpl_crc_util.h"
#include "norvo_printer/isa/response_stream_cutter.h"
#include "support/byte_test_util.h"
#include "support/fuzz_replay.h"

using namespace qp;
using qp::test::bytesOf;
using qp::test::le16Bytes;
using qp::test::LogCapture;

namespace {

// The seed is a finished zlib CRC, not the raw register. zlib inverts it on entry and inverts the
// result on exit, so the default seed 0 means that the register starts at 0xFFFFFFFF.
uint32_t zlibCrc(const QByteArray& b, uint32_t seed = 0) {
    return static_cast<uint32_t>(
        crc32(seed, reinterpret_cast<const Bytef*>(b.constData()), static_cast<uInt>(b.size())));
}

// The checksum travels low byte first: 0xCBF43926 becomes 26 39 F4 CB. It covers the body alone,
// so a changed start, version or length byte leaves it valid.
QByteArray crcBytes(const QByteArray& body) {
    const uint32_t c = zlibCrc(body);
    return bytesOf({int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), int(c >> 24)});
}

// A frame built by hand from the layout, with zlib's CRC-32 as the checksum.
QByteArray frameOf(int version, const QByteArray& body) {
    // Nine bytes surround the body: start, version, two length bytes, four checksum bytes and the
    // end byte. The length counts the body, not the whole frame, so a 5-byte body is announced as
    // 05 00 and gives 14 bytes.
    return bytesOf({0x1A, version}) + le16Bytes(int(body.size())) + body + crcBytes(body) + bytesOf({0xA1});
}

// A response body has eight bytes before its data: the pair, io code 2, two zeros, the status and
// a second length that counts the data alone. With the nine frame bytes, a response is 17 bytes
// plus data.
QByteArray responseFrame(int version, int group, int function, int status, const QByteArray& data) {
    return frameOf(version, bytesOf({group, function, 2, 0, 0, status}) + le16Bytes(int(data.size())) + data);
}

// A report uses io code 3 and has no status, so its data starts three bytes earlier than in a
// response. The whole frame is 14 bytes plus data.
QByteArray reportFrame(int version, int group, int function, const QByteArray& data) {
    return frameOf(version, bytesOf({group, function, 3}) + le16Bytes(int(data.size())) + data);
}

// The C++ standard fixes the output of mt19937 for a given seed, so each run sees the same bytes
// and a failure can be repeated.
QByteArray randomBytes(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    QByteArray b(n, '\0');
    for (auto& c : b) c = static_cast<char>(rng() & 0xFF);
    return b;
}

}  // namespace

// --- checksum -------------------------------------------------------------------------------------

TEST(KplCrc, ConfiguredPresetIsTheStandardCrc32) {
    // The preset is what makes this equal to plain CRC-32; the digits 1 to 9 are that checksum's
    // well-known check input. The loop adds an empty input, a single zero byte, whose effect
    // depends on the preset, and a long random block.
    EXPECT_EQ(KPLCRCUtil::kKplCrcInitialValue, 0xFFFFFFFFu);
    EXPECT_EQ(KPLCRCUtil::getKplCrc("123456789"), 0xCBF43926u);
    for (const QByteArray& b : {QByteArray(), bytesOf({0}), QByteArray("KPL"), randomBytes(5000, 7)})
        EXPECT_EQ(KPLCRCUtil::getKplCrc(b), zlibCrc(b)) << b.size();
}

// A preset is the raw starting register, while zlib's seed is its complement. Preset 0xFFFFFFFF
// therefore pairs with seed 0, and preset 0 with seed 0xFFFFFFFF.
TEST(KplCrc, AnyPresetEqualsZlibSeededWithItsComplement) {
    const QByteArray data = randomBytes(777, 3);
    for (uint32_t preset : {0u, 1u, 0x12345678u, 0xDEADBEEFu, 0xFFFFFFFFu})
        EXPECT_EQ(KPLCRCUtil::getKplCrcWithInitialValue(data, preset), zlibCrc(data, preset ^ 0xFFFFFFFFu)) << preset;
    // Two entries of the lookup table are pinned directly. A table built for the other bit order
    // would differ here, which points to the cause more quickly than a wrong checksum does.
    EXPECT_EQ(KPLCRCUtil::KPL_CRC_TABE()[1], 0x77073096u);
    EXPECT_EQ(KPLCRCUtil::KPL_CRC_TABE()[255], 0x2D02EF8Du);
}

// --- frames ---------------------------------------------------------------------------------------

TEST(KplFrame, RequestLayout) {
    // With no data the body is still five bytes: pair, io code 1 and a zero data length. That
    // gives 5 + 9 = 14 bytes, with 5 in the header length.
    const QByteArray empty = KPLStruct::request(5, 11, KPLResponseIOType::request, {}, KPLDefine::KPLDefine).cmdBytes;
    const QByteArray body = bytesOf({5, 11, 1, 0, 0});
    EXPECT_EQ(empty.size(), 14);
    EXPECT_EQ(empty, bytesOf({0x1A, 1, 5, 0}) + body + crcBytes(body) + bytesOf({0xA1}));

    // 300 needs both length bytes (2C 01), so swapped byte order or a one-byte length would show
    // up. The setting kind travels as io code 4, and the total is 300 + 14 = 314.
    const QByteArray data = randomBytes(300, 1);
    const auto s = KPLStruct::request(5, 27, KPLResponseIOType::setting, data, KPLDefine::KPLV2Define);
    EXPECT_EQ(s.cmdBytes, frameOf(2, bytesOf({5, 27, 4}) + le16Bytes(300) + data));
    EXPECT_EQ(s.responseOrReportBytesLength(), 314);
}

TEST(KplFrame, ReaderAcceptsWholeFramesAndStopsAtTheEndByte) {
    const QByteArray data = randomBytes(300, 2);
    const QByteArray response = responseFrame(2, 1, 7, 1, data);
    EXPECT_EQ(response.size(), 300 + 17);
    // The reader must take the frame's end from its length fields, not from the buffer size. Here
    // it keeps 317 bytes in cmdBytes and leaves the trailing text out.
    auto r = KPLStruct::fromBTBytes(response + QByteArray("trailing bytes"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->cmdBytes, response);
    EXPECT_EQ(r->data, data);
    EXPECT_EQ(r->kplDefine, KPLDefine::KPLV2Define);
    EXPECT_EQ(r->ioType, KPLResponseIOType::response);
    EXPECT_EQ(r->status, KPLResponseTypeSta::ok);
    EXPECT_EQ(r->group, 1);
    EXPECT_EQ(r->function, 7);

    // The reader accepts requests as well as replies. A request has no status byte, so status
    // stays empty; treating it as a response would take the data from the wrong offset.
    const QByteArray request =
        KPLStruct::request(1, 2, KPLResponseIOType::request, "ab", KPLDefine::KPLDefine).cmdBytes;
    auto q = KPLStruct::fromBTBytes(request);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->data, QByteArray("ab"));
    EXPECT_FALSE(q->status);
    EXPECT_EQ(q->cmdBytes, request);
}

TEST(KplFrame, ReaderRejectsEveryBadFrame) {
    // This frame is 18 bytes long: header at 0 to 3, body at 4 to 12, checksum at 13 to 16, end
    // byte at 17. So index 12 is the single data byte, and size - 3 = 15 falls inside the
    // checksum.
    const QByteArray good = responseFrame(1, 5, 17, 1, bytesOf({9}));
    QByteArray badEnd = good;
    badEnd[badEnd.size() - 1] = char(0xA0);
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 3] = static_cast<char>(badCrc[badCrc.size() - 3] ^ 0x10);
    QByteArray badData = good;
    badData[12] = static_cast<char>(badData[12] ^ 0x01);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* log;
    };
    // Each row breaks one rule and, where possible, keeps the rest valid, so the rejection comes
    // from the rule it names. The version 3 row still has a correct checksum because that covers
    // the body alone, and frameOf computes a fresh one for the bad status and io code rows. A null
    // log means that no message is checked.
    const std::vector<Case> cases{
        {"empty", QByteArray(), nullptr},
        {"not a start byte", QByteArray("\x1B") + good.mid(1), nullptr},
        {"version 3", bytesOf({0x1A, 0x03}) + good.mid(2), "不支持的版本号"},
        {"version byte missing", bytesOf({0x1A}), "不支持的版本号"},
        {"one byte short", good.first(good.size() - 1), "oribytes length < emptyDataCommandLength + frameLength"},
        {"end byte A0", badEnd, "帧尾校验错误"},
        {"one CRC bit changed", badCrc, "crc校验错误"},
        {"one data bit changed", badData, "crc校验错误"},
        {"status 04", responseFrame(1, 5, 17, 4, bytesOf({9})), nullptr},
        {"status 00", responseFrame(1, 5, 17, 0, bytesOf({9})), nullptr},
        {"io code 5", frameOf(1, bytesOf({5, 17, 5, 0, 0})), nullptr},
        {"io code 0", frameOf(1, bytesOf({5, 17, 0, 0, 0})), nullptr},
        // Inner data length larger than the frame: the reader stays inside the bytes.
        {"inner length beyond the bytes", frameOf(1, bytesOf({5, 17, 1, 0xFF, 0x7F})), "oribytes length"},
        // A response body too short to hold its status and length.
        {"short response body", frameOf(1, bytesOf({5, 17, 2})), nullptr},
    };
    for (const auto& c : cases) {
        // The capture is created inside the loop so that a message logged for one row cannot
        // satisfy the check of a later row.
        LogCapture log;
        EXPECT_FALSE(KPLStruct::fromBTBytes(c.bytes)) << c.name;
        if (c.log)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << c.name << " " << log.lines().join('|').toStdString();
    }
    // The unchanged frame must still be read. Without this, a reader that refused everything would
    // pass the loop above.
    EXPECT_TRUE(KPLStruct::fromBTBytes(good));
}

// A header body length that disagrees with the inner data length is not a frame, whatever follows.
TEST(KplFrame, HeaderAndInnerLengthsMustAgree) {
    // The first byte of the fixture is dropped, and the size check guards that offset. Reading
    // each prefix from 1 to 31 bytes, and then a longer buffer, shows that the mismatch is refused
    // however much has arrived.
    const QByteArray reproducer =
        qp::test::fixtureBytes(QStringLiteral("printer_replies/regressions/kpl-body-length-mismatch.bin")).mid(1);
    ASSERT_EQ(reproducer.size(), 31);
    for (int n = 1; n <= reproducer.size(); ++n) EXPECT_FALSE(KPLStruct::fromBTBytes(reproducer.first(n))) << n;
    EXPECT_FALSE(KPLStruct::fromBTBytes(reproducer + QByteArray(40, 'F')));
    // The same inner frame with its true body length is a frame, with or without bytes after it.
    const QByteArray body = reproducer.mid(4, 8 + 4);
    // The 12 bytes after the four header bytes are kept as the body. frameOf then writes 12 as the
    // length and computes a matching checksum, giving a 21-byte frame, so the header length
    // decides between refusal and acceptance.
    const QByteArray fixed = frameOf(1, body);
    ASSERT_TRUE(KPLStruct::fromBTBytes(fixed));
    EXPECT_EQ(KPLStruct::fromBTBytes(fixed + QByteArray(10, 'F'))->cmdBytes, fixed);
}

TEST(KplFrame, PrefixTestHoldsOnlyUnfinishedFrames) {
    const QByteArray f = responseFrame(1, 5, 11, 1, bytesOf({0}));
    // The frame is 18 bytes, so prefixes of 1 to 17 bytes must be held back for more input. The
    // complete frame must not be, or a finished reply would keep waiting.
    for (int n = 1; n < f.size(); ++n) EXPECT_TRUE(KPLStruct::framePrefixLength(f.first(n))) << n;
    EXPECT_FALSE(KPLStruct::framePrefixLength(f));
    // A start byte followed by an unsupported version can never grow into a frame, so it is
    // released at once. Holding it would keep back the bytes behind it.
    EXPECT_FALSE(KPLStruct::framePrefixLength(bytesOf({0x1A, 0x07})));
    EXPECT_FALSE(KPLStruct::framePrefixLength(bytesOf({0x00})));

    // A frame split over two reads is put together by the stream cutter.
    ResponseStreamCutter cutter(KPL().needEnsuredTypeResponseHelpers());
    // The first 7 bytes stop inside the body, before the status. The cutter must return nothing
    // yet and keep them, then join them with the other 11 into a single piece.
    EXPECT_TRUE(cutter.feed(f.first(7)).empty());
    const auto pieces = cutter.feed(f.mid(7));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].data, f);
    ASSERT_TRUE(pieces[0].responseHelper);
    EXPECT_EQ(pieces[0].responseHelper->contentType(), PrinterResponseContentType::printerStatus);
}

// --- commands -------------------------------------------------------------------------------------

TEST(KplCommands, EveryCommandCarriesItsPairKindAndData) {
    KPL kpl;
    using IO = KPLResponseIOType;
    struct Case {
        QByteArray bytes;
        int group, function;
        IO io;
        QByteArray data;
    };
    // Numbers are sent low byte first, so 300 becomes 2C 01 and 72 becomes 48 00, while density
    // and compress rate take one byte. Some setters use the request kind and others the setting
    // kind, so the io code has to be checked row by row. Paper code 3 is skipped: tattoo is 4.
    const std::vector<Case> cases{
        {kpl.getPrinterType_CMD(), 1, 4, IO::request, {}},
        {kpl.getSN_CMD(), 1, 2, IO::request, {}},
        {kpl.getFirmwareVersion_CMD(), 1, 7, IO::request, {}},
        {kpl.getPrinterStatus_CMD(), 5, 11, IO::request, {}},
        {kpl.getSetDensity_CMD(12), 5, 17, IO::request, bytesOf({12})},
        {kpl.getSetPaperType_CMD(PaperType::gap), 5, 32, IO::request, bytesOf({0})},
        {kpl.getSetPaperType_CMD(PaperType::blackMark), 5, 32, IO::request, bytesOf({1})},
        {kpl.getSetPaperType_CMD(PaperType::noGap), 5, 32, IO::request, bytesOf({2})},
        {kpl.getSetPaperType_CMD(PaperType::tattoo), 5, 32, IO::request, bytesOf({4})},
        {kpl.getStartPrint_CMD(), 5, 25, IO::request, {}},
        {kpl.getEndPrint_CMD(), 5, 26, IO::request, {}},
        {kpl.getFirstTaskPaperWithdrawal_CMD(), 5, 54, IO::request, {}},
        {kpl.getEndTaskFormfeed_CMD(), 5, 55, IO::request, {}},
        {kpl.getStartPaperLocateWithoutResponse_CMD(), 5, 33, IO::request, {}},
        {kpl.getSetXReferenceWithoutResponse_CMD(300), 5, 64, IO::setting, bytesOf({0x2C, 0x01})},
        {kpl.getSetPrintWidthWithoutResponse_CMD(72), 5, 56, IO::setting, bytesOf({72, 0})},
        {kpl.getSetCanvasWidthWithoutResponse_CMD(104), 5, 65, IO::setting, bytesOf({104, 0})},
        {kpl.getSetCompressRate(37), 5, 57, IO::setting, bytesOf({37})},
    };
    for (const auto& c : cases) {
        // A new KPL speaks version 1, hence the 1 here. Casting the enum works because its values
        // are the io codes on the wire. Comparing hex text makes a failure readable byte by byte.
        const QByteArray expected =
            frameOf(1, bytesOf({c.group, c.function, int(c.io)}) + le16Bytes(int(c.data.size())) + c.data);
        EXPECT_EQ(c.bytes.toHex(' '), expected.toHex(' ')) << c.group << "/" << c.function;
    }
    EXPECT_EQ(KPL::blankLineRecord(), bytesOf({0x18, 0x00}));
    // The data length 11 covers eight bytes of leading fields plus the three bytes of "xyz". The
    // payload appears unchanged in the frame, so this call does not compress what it is given.
    EXPECT_EQ(KPLFuncDefines::zlibPrint(112, "xyz", KPLDefine::KPLV2Define).resuestBytes(),
              frameOf(2, bytesOf({5, 27, 1, 11, 0, 1, 112, 0, 0, 0, 1, 3, 0}) + "xyz"));
}

// The settings the application never sends: one frame per command, in both protocol versions.
TEST(KplCommands, UnsentSettingsFrames) {
    struct Case {
        const char* name;
        KPLFuncDefines (*make)(KPLDefine);
        QByteArray body;
    };
    // The makers take just the version and fill their data with zeros: two bytes, or three for
    // setClockTime. The bodies are the same in both versions; the version byte in the header is
    // what differs.
    const std::vector<Case> cases{
        {"setSpeed", &KPLFuncDefines::setSpeed, bytesOf({5, 21, 1, 2, 0, 0, 0})},
        {"setAutoShutdownTime", &KPLFuncDefines::setAutoShutdownTime, bytesOf({1, 10, 1, 2, 0, 0, 0})},
        {"setClockTime", &KPLFuncDefines::setClockTime, bytesOf({1, 13, 1, 3, 0, 0, 0, 0})},
        {"setCountdownTime", &KPLFuncDefines::setCountdownTime, bytesOf({1, 14, 1, 2, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        for (auto [version, byte] : {std::pair{KPLDefine::KPLDefine, 1}, std::pair{KPLDefine::KPLV2Define, 2}}) {
            const QByteArray bytes = c.make(version).resuestBytes();
            EXPECT_EQ(bytes.toHex(' '), frameOf(byte, c.body).toHex(' ')) << c.name << " v" << byte;
            EXPECT_EQ(bytes.size(), c.body.size() + 9) << c.name;
        }
    }
    // Only the auto-shutdown setting has a reply kind; the printer's answer to it is a boolean.
    KPL kpl;
    // The status byte becomes the boolean: 1 is true and 2 is false, with no data needed. The
    // command's own frame has the same pair but io code 1, so an echoed command is not taken for
    // its answer.
    const auto reply = kpl.setAutoShutdownTimeResponseHelper();
    EXPECT_EQ(reply.parseContentAs<bool>(responseFrame(1, 1, 10, 1, {})), true);
    EXPECT_EQ(reply.parseContentAs<bool>(responseFrame(2, 1, 10, 2, {})), false);
    EXPECT_FALSE(reply.hasThisCommandEnsure(KPLFuncDefines::setAutoShutdownTime(KPLDefine::KPLDefine).resuestBytes()));
    // These pairs have no recogniser in the list, so a valid, successful answer to them must stay
    // unclaimed by each helper. Adding a recogniser for one of them means changing this loop.
    for (auto [g, f] : {std::pair{5, 21}, std::pair{1, 13}, std::pair{1, 14}}) {
        const QByteArray answer = responseFrame(1, g, f, 1, {});
        for (const auto& h : kpl.needEnsuredTypeResponseHelpers())
            EXPECT_FALSE(h.hasThisCommandEnsure(answer)) << g << "/" << f;
    }

    // Timer replies carry the kind in their first data byte.
    EXPECT_EQ(KPL::parseTimerType(bytesOf({0, 9})), TimerType::countdown);
    EXPECT_EQ(KPL::parseTimerType(bytesOf({1})), TimerType::clock);
    EXPECT_FALSE(KPL::parseTimerType(bytesOf({2})));
    EXPECT_FALSE(KPL::parseTimerType({}));
    EXPECT_EQ(timerTypeValue(TimerType::countdown), 0);
    EXPECT_EQ(timerTypeValue(TimerType::clock), 1);
}

// The paper code must be exactly one byte. {0, 0} is refused although its first byte is a valid
// code, and 3 is refused because it lies between noGap (2) and tattoo (4) without a meaning of its
// own.
TEST(KplCommands, PaperCodesAndKindPairs) {
    EXPECT_EQ(PaperTypeKPLExt::fromKPLValue(bytesOf({2})), PaperType::noGap);
    EXPECT_EQ(PaperTypeKPLExt::fromKPLValue(bytesOf({4})), PaperType::tattoo);
    EXPECT_FALSE(PaperTypeKPLExt::fromKPLValue(bytesOf({3})));
    EXPECT_FALSE(PaperTypeKPLExt::fromKPLValue(bytesOf({0, 0})));
    EXPECT_FALSE(PaperTypeKPLExt::fromKPLValue({}));

    EXPECT_EQ(PrinterResponseContentTypeKPLExt::kplFuncStruct(PrinterResponseContentType::RFIDReport),
              std::make_pair(uint8_t(5), uint8_t(47)));
    // The exception is caught by hand because its text is checked as well as its type. FAIL()
    // covers the case where a pair is returned.
    try {
        PrinterResponseContentTypeKPLExt::kplFuncStruct(PrinterResponseContentType::printedLength);
        FAIL() << "no pair expected";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "未定义的指令类型");
    }
}

// --- recognisers ----------------------------------------------------------------------------------

TEST(KplReplies, TheTwentyTwoRecognisersInOrder) {
    using K = PrinterResponseContentType;
    // The list is compared by index, so adding, removing or moving a recogniser means editing this
    // table at the same place. The two notify rows are the ones matched against report frames
    // below.
    const std::vector<std::pair<K, PrinterResponseType>> expected{
        {K::printerType, PrinterResponseType::response},
        {K::sn, PrinterResponseType::response},
        {K::firmwareVersion, PrinterResponseType::response},
        {K::hardwareVersion, PrinterResponseType::response},
        {K::getAutoShutdownTime, PrinterResponseType::response},
        {K::setAutoShutdownTime, PrinterResponseType::response},
        {K::getDensity, PrinterResponseType::response},
        {K::getSpeed, PrinterResponseType::response},
        {K::getPaperType, PrinterResponseType::response},
        {K::setPaperType, PrinterResponseType::response},
        {K::startPaperLocate, PrinterResponseType::response},
        {K::firstTaskPaperWithdraw, PrinterResponseType::response},
        {K::endTaskFormfeed, PrinterResponseType::response},
        {K::startPrint, PrinterResponseType::response},
        {K::endPrint, PrinterResponseType::response},
        {K::setPrintWidth, PrinterResponseType::response},
        {K::setCanvasWidth, PrinterResponseType::response},
        {K::printerStatus, PrinterResponseType::response},
        {K::printerStatusReport, PrinterResponseType::notify},
        {K::setXReference, PrinterResponseType::response},
        {K::setCompressRate, PrinterResponseType::response},
        {K::RFIDReport, PrinterResponseType::notify},
    };
    const auto helpers = KPL().needEnsuredTypeResponseHelpers();
    // The sizes must agree before the loop, since it uses the index of one list to read the other.
    ASSERT_EQ(helpers.size(), expected.size());
    for (size_t i = 0; i < helpers.size(); ++i) {
        EXPECT_EQ(helpers[i].contentType(), expected[i].first) << i;
        EXPECT_EQ(helpers[i].responseType(), expected[i].second) << i;
        // This first test accepts arbitrary bytes, so it filters nothing for KPL. The decision
        // rests with hasThisCommandEnsure.
        EXPECT_TRUE(helpers[i].isThisCommandPossible(QByteArray("anything")));
        // Each recogniser claims a frame of its own pair and io kind, in both versions.
        const auto [g, f] = PrinterResponseContentTypeKPLExt::kplFuncStruct(expected[i].first);
        for (int v : {1, 2}) {
            const QByteArray own = expected[i].second == PrinterResponseType::notify
                                       ? reportFrame(v, g, f, bytesOf({0, 0}))
                                       : responseFrame(v, g, f, 1, bytesOf({0}));
            // The match returns the length of the frame without the tail: 16 for a report with two
            // data bytes, 18 for a response with one. A cutter relies on that number to know where
            // the next piece begins.
            EXPECT_EQ(helpers[i].hasThisCommandEnsure(own + "tail"), int(own.size())) << i;
        }
    }
}

TEST(KplReplies, MatchingFollowsPairAndIoKind) {
    KPL kpl;
    const auto setDensity = kpl.setDensityResponseHelper();
    // Status 1 means true, while 2 and 3 are valid statuses meaning false. That differs from a
    // frame that does not match, which gives no value, as the report with the same pair shows.
    EXPECT_EQ(setDensity.parseContentAs<bool>(responseFrame(1, 5, 17, 1, {})), true);
    EXPECT_EQ(setDensity.parseContentAs<bool>(responseFrame(1, 5, 17, 2, {})), false);
    EXPECT_EQ(setDensity.parseContentAs<bool>(responseFrame(1, 5, 17, 3, {})), false);
    EXPECT_FALSE(setDensity.hasThisCommandEnsure(reportFrame(1, 5, 17, {})));
    EXPECT_FALSE(setDensity.parseContent(reportFrame(1, 5, 17, {})).has_value());
    EXPECT_FALSE(setDensity.hasThisCommandEnsure(responseFrame(1, 5, 16, 1, {})));
    // A request frame of the pair is no reply.
    EXPECT_FALSE(setDensity.hasThisCommandEnsure(kpl.getSetDensity_CMD(3)));
    // The notify recogniser takes only reports.
    EXPECT_FALSE(kpl.printerStatusNotifyHelper().hasThisCommandEnsure(responseFrame(1, 5, 15, 1, bytesOf({0, 1}))));
}

TEST(KplReplies, DecodedValues) {
    KPL kpl;
    // Integer data is read low byte first: 0x2C + 0x01 * 256 = 300. Missing data counts as 0, and
    // with nine bytes the ninth (0xFF) is ignored, so the shutdown time is 1.
    EXPECT_EQ(kpl.getDenistyResponseHelper().parseContentAs<qint64>(responseFrame(1, 5, 16, 1, bytesOf({0x2C, 0x01}))),
              300);
    EXPECT_EQ(kpl.getSpeedResponseHelper().parseContentAs<qint64>(responseFrame(1, 5, 20, 1, {})), 0);
    EXPECT_EQ(kpl.autoShutdownTimeResponseHelper().parseContentAs<qint64>(
                  responseFrame(1, 1, 9, 1, bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0xFF}))),
              1);
    EXPECT_EQ(kpl.getPaperTypeResponseHelper().parseContentAs<PaperType>(responseFrame(1, 5, 31, 1, bytesOf({2}))),
              PaperType::noGap);
    EXPECT_FALSE(kpl.getPaperTypeResponseHelper().parseContent(responseFrame(1, 5, 31, 1, bytesOf({3}))).has_value());
    // A lone E9 byte is not valid UTF-8. Decoding the serial number as Latin-1 keeps it as one
    // character instead of replacing it.
    EXPECT_EQ(kpl.SNResponseHelper().parseContentAs<QString>(responseFrame(1, 1, 2, 1, "SN\xE9")),
              QString::fromLatin1("SN\xE9"));
    EXPECT_EQ(kpl.firmwareVersionResponseHelper().parseContentAs<QString>(responseFrame(1, 1, 7, 1, "1.3.1")), "1.3.1");
    EXPECT_EQ(kpl.printerTypeResponseHelper().parseContentAs<QString>(responseFrame(1, 1, 4, 1, "LM02")), "LM02");
    EXPECT_EQ(kpl.hardwareVersionResponseHelper().parseContentAs<QString>(responseFrame(1, 1, 6, 1, "H2")), "H2");

    using S = PrinterState;
    const auto status = kpl.printerStatusResponseHelper();
    // The status byte is a set of bits: 0x1F sets the low five and yields five states. 0xE0 sets
    // just the upper three, which name no state, so the result is normal. Empty data is different
    // and gives no value.
    EXPECT_EQ(status.parseContentAs<std::vector<S>>(responseFrame(1, 5, 11, 1, bytesOf({0x1F}))),
              (std::vector{S::printing, S::lidOpen, S::outOfPaper, S::outOfVoltage, S::overheat}));
    EXPECT_EQ(status.parseContentAs<std::vector<S>>(responseFrame(1, 5, 11, 1, bytesOf({0xE0}))),
              std::vector{S::normal});
    EXPECT_FALSE(status.parseContent(responseFrame(1, 5, 11, 1, {})).has_value());

    const auto report = kpl.printerStatusNotifyHelper();
    // In a report the first data byte is the kind and the second holds the state bits. 5 is 4 + 1,
    // giving outOfPaper and printing. Kind 1, or a kind with no state byte after it, yields no
    // event.
    EXPECT_EQ(report.parseContentAs<KplReportEvent>(reportFrame(1, 5, 15, bytesOf({0, 5})))->states,
              (std::vector{S::printing, S::outOfPaper}));
    EXPECT_EQ(report.parseContentAs<KplReportEvent>(reportFrame(1, 5, 15, bytesOf({0, 0})))->states,
              std::vector{S::normal});
    EXPECT_FALSE(report.parseContent(reportFrame(1, 5, 15, bytesOf({1, 5}))).has_value());
    EXPECT_FALSE(report.parseContent(reportFrame(1, 5, 15, bytesOf({0}))).has_value());
    EXPECT_EQ(
        report.parseContentAs<KplReportEvent>(reportFrame(1, 5, 15, bytesOf({0, 5})))->toString(),
        "KplReportEvent{type: KplReportEventType.state, states: [PrinterState.printing, PrinterState.outOfPaper], "
        "lowBattery: null, batteryLevel: null}");

    const auto rfid = kpl.printerRFIDNotifyHelper();
    // A single zero byte and missing data both give an empty text, yet both still produce a report
    // object, so callers get an event with no tag information in it.
    EXPECT_EQ(rfid.parseContentAs<KplReportRFID>(reportFrame(1, 5, 47, bytesOf({0})))->oriInfoString(), "");
    EXPECT_EQ(rfid.parseContentAs<KplReportRFID>(reportFrame(1, 5, 47, {}))->oriInfoString(), "");
    EXPECT_EQ(rfid.parseContentAs<KplReportRFID>(reportFrame(1, 5, 47, "E280"))->oriInfoString(), "E280");
}

TEST(KplReplies, VersionFollowsThePrinterAndResets) {
    KPL kpl;
    EXPECT_EQ(kpl.getSN_CMD().first(2), bytesOf({0x1A, 1}));
    {
        LogCapture log;
        // Parsing a version 2 reply has a side effect on the KPL object: later commands are built
        // with version byte 2. The log names the new version first and then the old one.
        EXPECT_EQ(kpl.startPrintResponseHelper().parseContentAs<bool>(responseFrame(2, 5, 25, 1, {})), true);
        EXPECT_TRUE(log.contains(QStringLiteral("KPL版本更新：KPLV2Define 原版本: KPLDefine")));
    }
    EXPECT_EQ(kpl.kplDefine(), KPLDefine::KPLV2Define);
    EXPECT_EQ(kpl.getSN_CMD().first(2), bytesOf({0x1A, 2}));
    // Recognising alone does not switch; only a parse does.
    kpl.reset();
    EXPECT_TRUE(kpl.startPrintResponseHelper().hasThisCommandEnsure(responseFrame(2, 5, 25, 1, {})));
    EXPECT_EQ(kpl.getSN_CMD().first(2), bytesOf({0x1A, 1}));
    // Recognisers made before a reset follow the same object.
    const auto h = kpl.endPrintResponseHelper();
    // The version follows the latest parsed reply in both directions, so a version 1 answer takes
    // the object back from 2.
    h.parseContent(responseFrame(2, 5, 26, 1, {}));
    EXPECT_EQ(kpl.kplDefine(), KPLDefine::KPLV2Define);
    h.parseContent(responseFrame(1, 5, 26, 1, {}));
    EXPECT_EQ(kpl.kplDefine(), KPLDefine::KPLDefine);
    // A recogniser may outlive its language object.
    std::optional<CMDResponseHelper> orphan;
    {
        KPL temp;
        orphan = temp.endPrintResponseHelper();
    }
    // The language object is already destroyed here, and a version 2 reply would normally switch
    // its version. The parse must still return the status without reaching into that object.
    EXPECT_EQ(orphan->parseContentAs<bool>(responseFrame(2, 5, 26, 1, {})), true);
}

TEST(KplReplies, CuttingAMixedStream) {
    KPL kpl;
    const QByteArray stateReport = reportFrame(1, 5, 15, bytesOf({0, 4}));
    const QByteArray reply = responseFrame(1, 5, 32, 1, {});
    // The stray 1A looks like a start byte, but the byte after it is the report's own 1A, which is
    // no supported version. The cutter must therefore move on by one byte and not lose the report.
    // The final A1 is an end byte without a frame and stays unclaimed.
    const auto pieces = splitDataByCmd(bytesOf({0x00, 0x1A}) + stateReport + reply + bytesOf({0xA1}),
                                       kpl.needEnsuredTypeResponseHelpers());
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_FALSE(pieces[0].responseHelper);
    EXPECT_EQ(pieces[1].data, stateReport);
    EXPECT_EQ(pieces[1].responseHelper->contentType(), PrinterResponseContentType::printerStatusReport);
    EXPECT_EQ(pieces[2].data, reply);
    EXPECT_EQ(pieces[2].responseHelper->contentType(), PrinterResponseContentType::setPaperType);
    EXPECT_FALSE(pieces[3].responseHelper);
}
