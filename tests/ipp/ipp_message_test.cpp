// IPP message layer: byte-exact requests, response decoding vectors and failures, value encoding.
#include <gtest/gtest.h>

#include <set>

#include "ipp/ipp/ipp_attributes.h"
#include "ipp/ipp/ipp_package.h"

namespace qp {
namespace {

// Checks both directions of the message layer in memory, with no connection involved. The encode
// tests build packages and compare their serialized bytes with hex written out by hand. The decode
// tests assemble responses from a fixed 8-byte header, group tags and length-prefixed attributes,
// then look at the groups and typed values that come out or the exception that is thrown. The
// helpers compute only lengths and framing, so the expected values stay visible in each test.
QByteArray hexBytes(const char* hex) { return QByteArray::fromHex(hex); }

// Builds a shared, immutable request attribute. The constructor checks the value against the tag
// and throws std::invalid_argument on a mismatch, so a wrong pair fails here and not during
// serialization.
IppAttributePtr request(IppValueTag tag, const char* name, IppValue value) {
    return std::make_shared<const IppAttributeRequest>(tag, QString::fromLatin1(name), std::move(value));
}

TEST(IppEncodeTest, OperationAttributesOnlyMessage) {
    const IppPackage p = IppPackage::encode({IppAttributes::charsetUTF8()}, IppOperationId::getPrinterAttributes);
    const QByteArray bytes = p.requestData();
    // Header of 8 bytes (version 2, operation 2, request id 4), one group tag, the 28-byte
    // attribute and the end tag: 38 in total.
    ASSERT_EQ(bytes.size(), 8 + 1 + 28 + 1);
    EXPECT_EQ(bytes.left(4), hexBytes("0200000b"));
    for (int i = 4; i < 8; ++i) {
        // The request id is random, so it can't be compared with a constant. Only its range is
        // fixed: each byte stays below 128.
        EXPECT_LT(uint8_t(bytes[i]), 0x80);
    }
    EXPECT_EQ(bytes.mid(4, 4), p.requestId);
    EXPECT_EQ(uint8_t(bytes[8]), 0x01);
    // attributes-charset "utf-8": tag, 00 12, 18 name bytes, 00 05, 5 value bytes.
    EXPECT_EQ(bytes.mid(9, 28), hexBytes("470012") + "attributes-charset" + hexBytes("0005") + "utf-8");
    EXPECT_EQ(uint8_t(bytes.back()), 0x03);
}

TEST(IppEncodeTest, GroupsAndDataFollowTheEndTag) {
    IppPackage p = IppPackage::encode({IppAttributes::charsetUTF8()}, IppOperationId::printJob,
                                      {IppAttributes::jobCopies()}, QByteArray("DOC"));
    // The group is filled in after encode, so requestData must serialize the package as it stands
    // when called.
    p.printerAttributes = {request(IppValueTag::boolean, "x", true)};
    const QByteArray bytes = p.requestData();
    // Job group 02 holds integer 21 with name length 6 and the 4-byte value 1. Printer group 04
    // holds boolean 22 with name length 1 and the single byte 01. Tag 03 closes the attributes,
    // and the document follows with no length or separator.
    const QByteArray tail = hexBytes("02") + hexBytes("210006") + "copies" + hexBytes("000400000001") + hexBytes("04") +
                            hexBytes("220001") + "x" + hexBytes("000101") + hexBytes("03") + "DOC";
    EXPECT_TRUE(bytes.endsWith(tail)) << bytes.toHex(' ').constData();
}

TEST(IppEncodeTest, RequestIdsAreFreshAndBelow128) {
    std::set<QByteArray> seen;
    for (int i = 0; i < 50; ++i) {
        const auto id = IppRequestId::random();
        for (int v : id.values) {
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 127);
        }
        seen.insert(id.bytes());
    }
    // Four bytes of 7 bits give 2^28 possible ids, so 50 draws should practically all differ. The
    // margin keeps a rare repeat from failing the test.
    EXPECT_GT(seen.size(), 45u);
}

TEST(IppEncodeTest, ToUint8ListBE) {
    EXPECT_EQ(Int2Uint8listExt::toUint8ListBE(1, 2), hexBytes("0001"));
    // 300 is 0x012c, padded on the left to the requested 4 bytes. The next line shows that a
    // negative number is written in two's complement.
    EXPECT_EQ(Int2Uint8listExt::toUint8ListBE(300, 4), hexBytes("0000012c"));
    EXPECT_EQ(Int2Uint8listExt::toUint8ListBE(-1, 4), hexBytes("ffffffff"));
    EXPECT_EQ(Uint8ListHex::hex(hexBytes("0200")), "0x02 0x00");
}

TEST(IppEncodeTest, ValueOfTheWrongKindFailsAtConstruction) {
    struct Case {
        IppValueTag tag;
        IppValue value;
        const char* message;
    };
    // Integer and enum tags both expect an int, and a keyword expects a String. The type names are
    // part of the checked message.
    const Case cases[] = {
        {IppValueTag::integer, QStringLiteral("5"), "Decoded value type String does not match expected type int"},
        {IppValueTag::enumTag, true, "Decoded value type bool does not match expected type int"},
        {IppValueTag::boolean, qint64(1), "Decoded value type int does not match expected type bool"},
        {IppValueTag::keyword, qint64(1), "Decoded value type int does not match expected type String"},
    };
    for (const auto& c : cases) {
        try {
            IppAttributeRequest(c.tag, QStringLiteral("a"), c.value);
            // Reached only if the constructor accepted the value.
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Collection delimiters take anything and write nothing.
    EXPECT_EQ(IppAttributeRequest(IppValueTag::begCollection, "m", qint64(3)).encodedValueLength(), 0);
    // Characters above 0xFF are written with their low 8 bits.
    EXPECT_EQ(IppValueTagExt::encode(IppValueTag::uri, QString(QChar(0x141))), hexBytes("41"));
}

// The 8 fixed bytes of a response: version 2.0, the two status bytes given and request id 1.
QByteArray header(const char* statusHex) { return hexBytes("0200") + hexBytes(statusHex) + hexBytes("00000001"); }

// Writes tag, name length, name, value length and value, with both lengths as 2 big-endian bytes.
// An empty name is how IPP marks a further value of the preceding attribute.
QByteArray attr(int tag, const QByteArray& name, const QByteArray& value) {
    return QByteArray(1, char(tag)) + Int2Uint8listExt::toUint8ListBE(name.size(), 2) + name +
           Int2Uint8listExt::toUint8ListBE(value.size(), 2) + value;
}

TEST(IppDecodeTest, ShortAndEmptyResponses) {
    try {
        // Nine bytes: the header and one group tag. The response below adds the end tag and, at
        // ten bytes, is accepted with empty groups.
        IppPackage::decode(hexBytes("020000000000000101"));
        FAIL();
    } catch (const IppDecodeException& e) {
        EXPECT_STREQ(e.what(), "response data length is too short");
    }
    const IppPackage p = IppPackage::decode(hexBytes("02000000000000010103"));
    EXPECT_EQ(p.statusCode, IppStatusCode::successfulOk);
    EXPECT_TRUE(p.isSuccessful());
    EXPECT_EQ(p.requestId, hexBytes("00000001"));
    EXPECT_EQ(p.ippVersion, hexBytes("0200"));
    EXPECT_TRUE(p.operationAttributes.empty());
    EXPECT_TRUE(p.jobAttributes.empty());
}

TEST(IppDecodeTest, StatusCodes) {
    struct Case {
        const char* bytes;
        std::optional<IppStatusCode> code;
        bool successful;
    };
    // 0003 and 050a lie just past the known codes of their ranges and decode to no status. An
    // unknown code doesn't count as success, even when it sits next to successful ones.
    const Case cases[] = {
        {"0000", IppStatusCode::successfulOk, true},
        {"0002", IppStatusCode::successfulOkConflictingAttributes, true},
        {"0003", std::nullopt, false},
        {"0305", IppStatusCode::redirection, false},
        {"0400", IppStatusCode::cluientErrorBadRequest, false},
        {"0406", IppStatusCode::clientErrorNotFound, false},
        {"0509", IppStatusCode::serverErrorMultipleDocumentJobsNotSupported, false},
        {"050a", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // 0103 adds an empty operation group and the end tag, which brings the message to the ten
        // bytes decode needs.
        const IppPackage p = IppPackage::decode(header(c.bytes) + hexBytes("0103"));
        EXPECT_EQ(p.statusCode, c.code) << c.bytes;
        EXPECT_EQ(p.isSuccessful(), c.successful) << c.bytes;
    }
}

TEST(IppDecodeTest, GroupsValuesAndAdditionalValues) {
    const QByteArray body =
        header("0000") + hexBytes("01") + attr(0x47, "attributes-charset", "utf-8") + hexBytes("06") +
        attr(0x44, "dropped", "x") +  // a group of a future kind
        hexBytes("04") + attr(0x44, "printer-state-reasons", "none") + attr(0x44, "", "cover-open-error") +
        attr(0x44, "", "media-empty-error") + attr(0x23, "printer-state", hexBytes("00000003")) +
        attr(0x21, "short-int", hexBytes("0100")) + attr(0x21, "big-int", hexBytes("ffffffff")) +
        attr(0x22, "empty-bool", "") + attr(0x22, "true-bool", hexBytes("01")) +
        attr(0x22, "two-bool", hexBytes("02")) + attr(0x33, "range", hexBytes("0000000100000005")) +
        attr(0x30, "octets", "\xe9") + hexBytes("02") + attr(0x21, "job-id", hexBytes("0000002a")) + hexBytes("05") +
        attr(0x44, "gone", "y") + hexBytes("03") + "trailing document bytes" + hexBytes("ff");
    const IppPackage p = IppPackage::decode(body);
    ASSERT_EQ(p.operationAttributes.size(), 1u);
    // Eleven entries: one named reason, its two additional values, and eight more attributes.
    // Additional values are separate entries with empty names, so they can be found only by
    // position.
    ASSERT_EQ(p.printerAttributes.size(), 11u);
    ASSERT_EQ(p.jobAttributes.size(), 1u);
    ASSERT_EQ(p.unsupportedAttributes.size(), 1u);
    // Decoded values exist on the response type, hence the cast. The index must stay within the
    // eleven entries asserted above.
    auto value = [&](int i) {
        return std::dynamic_pointer_cast<const IppAttributeResponse>(p.printerAttributes[i])->decodedValue();
    };
    EXPECT_EQ(p.printerAttributes[0]->name(), "printer-state-reasons");
    EXPECT_EQ(p.printerAttributes[1]->name(), "");
    EXPECT_EQ(p.printerAttributes[2]->name(), "");
    EXPECT_EQ(value(1), IppValue(QStringLiteral("cover-open-error")));
    EXPECT_EQ(value(3), IppValue(qint64(3)));
    // The integer is read big-endian from the bytes present, not from a fixed four: 01 00 gives
    // 256.
    EXPECT_EQ(value(4), IppValue(qint64(256)));
    EXPECT_EQ(value(5), IppValue(qint64(4294967295LL)));
    EXPECT_EQ(value(6), IppValue(false));
    EXPECT_EQ(value(7), IppValue(true));
    // Of the three booleans, only the byte 01 reads as true; an empty value and the byte 02 both
    // read as false.
    EXPECT_EQ(value(8), IppValue(false));
    // A range is not split into its bounds 1 and 5 but stays as raw bytes.
    EXPECT_EQ(value(9), IppValue(hexBytes("0000000100000005")));
    // Text maps each byte to one character, so E9 becomes U+00E9 although it isn't valid UTF-8 by
    // itself.
    EXPECT_EQ(value(10), IppValue(QString(QChar(0xE9))));
    EXPECT_EQ(ippFindResponseAttribute(p.jobAttributes, "job-id")->decodedValue(), IppValue(qint64(42)));
    // Attributes of the unknown group 06 are parsed to keep the position right, but stored
    // nowhere.
    EXPECT_EQ(ippFindResponseAttribute(p.printerAttributes, "dropped"), nullptr);
}

TEST(IppDecodeTest, MalformedAttributesFail) {
    EXPECT_THROW(IppPackage::decode(header("0000") + hexBytes("01") + attr(0x20, "x", "y") + hexBytes("03")),
                 std::invalid_argument);
    try {
        IppPackage::decode(header("0000") + hexBytes("01") + attr(0x20, "x", "y") + hexBytes("03"));
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid IppValueTag value: 32");
    }
    const QByteArray full = header("0000") + hexBytes("01") + attr(0x44, "name", "value");
    // The full message has 8 + 1 + 14 = 23 bytes, so cuts from 10 to 22 all end inside the
    // attribute. Starting lower would meet the "too short" error instead of std::out_of_range.
    for (int cut = 10; cut < full.size(); ++cut) {
        EXPECT_THROW(IppPackage::decode(full.left(cut)), std::out_of_range) << cut;
    }
    // An attribute list that simply ends without the end tag is fine.
    EXPECT_EQ(IppPackage::decode(full).operationAttributes.size(), 1u);
}

TEST(IppTextFormTest, PackageAndAttributes) {
    IppPackage p = IppPackage::decode(header("0000") + hexBytes("02") + attr(0x21, "job-id", hexBytes("00000007")) +
                                      hexBytes("03"));
    // A decoded response has no operation id and no document data, so both print as null.
    EXPECT_EQ(p.toString(),
              "IppPackage{ippVersion: 0x02 0x00, operationId: null, statusCode: IppStatusCode.successfulOk, "
              "requestId: 0x00 0x00 0x00 0x01, operationAttributes: [], jobAttributes: [IppAttributeResponse{name: "
              "job-id, valueTag: IppValueTag.integer, responseValueBytes: 4, decodedValue: 7 hexvalue:0x00 0x00 0x00 "
              "0x07}], printerAttributes: [], unsupportedAttributes: [], data: null}");
    EXPECT_EQ(IppAttributes::jobName()->toString(),
              "IppAttributeRequest{name: job-name, valueTag: IppValueTag.keyword, requestValues: test-doc, "
              "encodedValueLength: 8, encodedValueBytes: 8}");
}

}  // namespace
}  // namespace qp
