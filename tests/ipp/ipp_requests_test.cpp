// Every request kind, read back by libcups: operation, request id, groups, order, value tags, values.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

#include "cups_oracle.h"
#include "ipp/ipp/ipp_attributes.h"
#include "ipp/ipp/ipp_request_package.h"

namespace qp {
namespace {

using test::parseWithCups;
using Lines = std::vector<std::string>;

// Each expected line reads group|name|value tag|value, with several values of one attribute joined
// by commas.
const std::string kOp = "operation-attributes-tag|";
const std::string kJob = "job-attributes-tag|";
// Sizes are in hundredths of a millimetre, so 50.8 by 30.0 becomes 5080 by 3000. libcups reports
// the whole nested collection as one attribute, hence a single line.
const std::string kMediaCol =
    kJob +
    "media-col|collection|{media-size={x-dimension=5080 y-dimension=3000} media-left-margin=0 "
    "media-bottom-margin=0 media-right-margin=0 media-top-margin=0}";

Lines basicOps() {
    return {kOp + "attributes-charset|charset|utf-8", kOp + "attributes-natural-language|naturalLanguage|zh-cn",
            kOp + "printer-uri|uri|ipp://localhost/printer/192.168.4.1"};
}

Lines plus(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Window bits of 15 + 16 make zlib accept only a gzip wrapper. Output is capped at 1 MiB in one
// call; a damaged, truncated or larger stream does not reach Z_STREAM_END and comes back empty,
// which cannot equal the non-empty document.
QByteArray gunzip(const QByteArray& gz) {
    z_stream zs{};
    inflateInit2(&zs, 15 + 16);
    QByteArray out(1 << 20, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.constData()));
    zs.avail_in = uInt(gz.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

struct Case {
    const char* what;
    std::shared_ptr<IppRequestPackage> request;
    int operation;
    // Counts entries in the client's own list, where each extra value is an entry of its own.
    // Get-Printer-Attributes has 3 basic entries plus 2 requested keywords, so 5, though libcups
    // shows 4 lines.
    size_t ourOperationCount;
    // Each part of a collection counts too: Create-Job has 9 plain attributes plus the 17 entries
    // of media-col, giving 26, and Print-Job adds compression to reach 27.
    size_t ourJobCount;
    Lines expected;
};

TEST(IppRequestsTest, EveryKindAsLibcupsReadsIt) {
    const QString host = QStringLiteral("192.168.4.1"), port = QStringLiteral("631");
    const QByteArray document = QByteArray("\x89PNG fake document ") + QByteArray(3000, 'x');
    const Lines createJobLines = {
        kJob + "copies|integer|1",
        kJob + "sides|keyword|one-sided",
        kJob + "print-darkness|integer|7",
        kJob + "print-speed|integer|3",
        kJob + "print-scaling|keyword|none",
        kJob + "print-quality|enum|normal",
        kJob + "document-format|mimeMediaType|image/urf",
        kJob + "print-paper-type|integer|2",
        kJob + "print-dotted|integer|0",
        kMediaCol,
    };
    const Lines printJobLines = {
        kJob + "copies|integer|1",
        kJob + "sides|keyword|one-sided",
        kJob + "print-darkness|integer|7",
        kJob + "print-speed|integer|3",
        kJob + "print-scaling|keyword|none",
        kJob + "print-quality|enum|normal",
        kJob + "document-format|mimeMediaType|image/pwg",
        kJob + "compression|keyword|gzip",
        kJob + "print-paper-type|integer|2",
        kJob + "print-dotted|integer|1",
        kMediaCol,
    };
    const Case cases[] = {
        {"Get-Printer-Attributes", std::make_shared<IppGetPrinterAttributes>(host, port), 0x0B, 5, 0,
         plus(basicOps(), {kOp + "requested-attributes|keyword|printer-state-reasons,printer-state"})},
        {"firmware", std::make_shared<IppGetPrinterFirmwareVersion>(host, port), 0x0B, 4, 0,
         plus(basicOps(), {kOp + "requested-attributes|keyword|printer-firmware-string-version"})},
        {"serial number", std::make_shared<IppGetPrinterSN>(host, port), 0x0B, 4, 0,
         plus(basicOps(), {kOp + "requested-attributes|keyword|printer-serial-number"})},
        {"Create-Job", std::make_shared<IppCreateJob>(host, port, 3, 7, 50.8, 30.0, false, 2), 0x05, 3, 26,
         plus(basicOps(), createJobLines)},
        {"Send-Document", std::make_shared<IppSendDocumentStream>(host, port, 42), 0x06, 5, 7,
         plus(basicOps(), {kOp + "job-id|integer|42", kOp + "last-document|boolean|true", kJob + "job-id|integer|42",
                           kJob + "copies|integer|1", kJob + "job-name|keyword|test-doc",
                           kJob + "sides|keyword|one-sided", kJob + "print-scaling|keyword|none",
                           kJob + "print-quality|enum|normal", kJob + "document-format|mimeMediaType|image/pwg"})},
        {"Print-Job", std::make_shared<IppPrintJob>(host, port, document, 3, 7, 50.8, 30.0, true, 2), 0x02, 3, 27,
         plus(basicOps(), printJobLines)},
        {"Get-Job-Attributes",
         std::make_shared<IppGetJobAttributes>(host, port, 9),
         0x09,
         3,
         0,
         {kOp + "attributes-charset|charset|utf-8", kOp + "attributes-natural-language|naturalLanguage|zh-cn",
          kOp + "job-id|integer|9"}},
        {"Cancel-Job", std::make_shared<IppCancelJob>(host, port, 9), 0x08, 4, 0,
         plus(basicOps(), {kOp + "job-id|integer|9"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read once per case, because another read may carry a new request id and the id check
        // below needs the very bytes that libcups parsed.
        const IppPackage package = c.request->package();
        EXPECT_EQ(package.operationAttributes.size(), c.ourOperationCount);
        EXPECT_EQ(package.jobAttributes.size(), c.ourJobCount);
        const QByteArray bytes = package.requestData();
        const auto parsed = parseWithCups(bytes);
        ASSERT_TRUE(parsed.ok);
        EXPECT_EQ(parsed.major, 2);
        EXPECT_EQ(parsed.minor, 0);
        EXPECT_EQ(parsed.operation, c.operation);
        // The request id is big-endian in bytes 4 to 7, so 00 00 01 02 gives 258. The uint8_t
        // casts keep bytes above 0x7f from being sign-extended where char is signed.
        EXPECT_EQ(parsed.requestId,
                  (uint8_t(bytes[4]) << 24) | (uint8_t(bytes[5]) << 16) | (uint8_t(bytes[6]) << 8) | uint8_t(bytes[7]));
        EXPECT_EQ(parsed.attributes, c.expected);
        // Of these requests only Print-Job carries a document behind its attributes, and it must
        // be gzip data to agree with the compression attribute. For the others, Send-Document
        // included, nothing may follow the attributes.
        if (c.operation == 0x02) {
            ASSERT_GE(parsed.rest.size(), 2);
            EXPECT_EQ(parsed.rest.left(2), QByteArray::fromHex("1f8b"));
            EXPECT_EQ(gunzip(parsed.rest), document);
        } else {
            EXPECT_TRUE(parsed.rest.isEmpty());
        }
        EXPECT_EQ(c.request->uri(), "http://192.168.4.1:631/ipp/print");
    }
}

TEST(IppRequestsTest, MediaSizeFloorsHundredthsAndEveryReadHasANewId) {
    // In binary floating point 0.29 * 100 falls just below 29, so flooring gives 28 where rounding
    // would give 29. Entry 4 is the x-dimension value, after media-col, the media-size name, its
    // inner collection and the x-dimension name.
    const auto list = IppAttributes::mediaSize(0.29, 30.0);
    ASSERT_EQ(list.size(), 17u);
    EXPECT_EQ(std::dynamic_pointer_cast<const IppAttributeRequest>(list[4])->requestValues(), IppValue(qint64(28)));
    EXPECT_EQ(list[0]->name(), "media-col");
    // Inside a collection IPP sends a member's name as a value, which leaves the name field empty
    // in every entry after the first.
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_TRUE(list[i]->name().isEmpty()) << i;
    }
    EXPECT_NE(std::dynamic_pointer_cast<const IppAttributeCollectionEnd>(list[16]), nullptr);

    const IppCreateJob job("10.0.0.2", "80", 1, 1, 50.8, 30, false, 0);
    std::set<QByteArray> ids;
    for (int i = 0; i < 8; ++i) {
        ids.insert(job.package().requestId);
    }
    // Two different ids among eight reads of one object are enough, so a repeated id alone does
    // not fail the test.
    EXPECT_GT(ids.size(), 1u);
}

}  // namespace
}  // namespace qp
