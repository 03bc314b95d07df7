// Our requests parsed by CUPS's ippeveprinter on loopback, and its real responses decoded by our
// decoder next to libcups's own reader. ippeveprinter will not start without a DNS-SD daemon, so
// these tests run under tests/support/run_with_private_dnssd.sh (the CTest entry ipp.dnssd),
// which gives them an avahi-daemon of their own on a private network that reaches nothing outside.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "cups_oracle.h"
#include "ipp/extensions/ipp_http_client.h"
#include "ipp/ipp/ipp_attributes.h"
#include "ipp/ipp/ipp_package.h"
#include "ipp/ipp_printer/ipp_printer.h"
#include "rasterpage/pwg.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;

class IppEvePrinterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const QByteArray why = qgetenv("QP_PRIVATE_DNSSD_UNAVAILABLE"); !why.isEmpty()) {
            GTEST_SKIP() << "no private DNS-SD daemon for ippeveprinter: " << why.constData();
        }
        if (qgetenv("QP_PRIVATE_DNSSD") != "1") {
            GTEST_SKIP() << "ippeveprinter needs a DNS-SD daemon: run under tests/support/run_with_private_dnssd.sh "
                            "(ctest -R ipp.dnssd)";
        }
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("ippeveprinter"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty()) {
            GTEST_SKIP() << "ippeveprinter is not installed";
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        process.setProgram(program);
        // It listens on every address of that name (IPv4 and IPv6 loopback).
        process.setArguments({"-n", "localhost", "-p", QString::number(port), "-r", "off", "-d", spool.path(), "-f",
                              "image/pwg-raster", "QuilletTest"});
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
        const bool up = test::spinUntil(
            [&] {
                if (process.state() == QProcess::NotRunning) {
                    return true;
                }
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, port);
                return s.waitForConnected(100);
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(up && process.state() == QProcess::Running)
            << "ippeveprinter did not start: " << process.readAll().constData();
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/ipp/print").arg(port)); }

    QTemporaryDir spool;
    QProcess process;
    quint16 port = 0;
};

// One line per value: "<group>|<name>|<value tag>|<value>", the name on an attribute's first value
// only (the way our decoder names the extra values). Collections are one "collection" line per
// value; values of tags whose form this client never reads (dates, resolutions, ranges, texts with
// language) are left empty. Integers are compared as the unsigned 32-bit numbers our decoder gives.
std::vector<std::string> cupsValueLines(const QByteArray& bytes, int* statusCode) {
    test::CupsByteReader reader{&bytes};
    std::vector<std::pair<int, std::string>> lines;
    ipp_t* ipp = ippNew();
    EXPECT_EQ(ippReadIO(&reader, &test::CupsByteReader::read, 1, nullptr, ipp), IPP_STATE_DATA);
    *statusCode = ippGetStatusCode(ipp);
    for (ipp_attribute_t* a = ippFirstAttribute(ipp); a; a = ippNextAttribute(ipp)) {
        const int group = ippGetGroupTag(a);
        const ipp_tag_t tag = ippGetValueTag(a);
        for (int i = 0; i < ippGetCount(a); ++i) {
            std::string value;
            switch (tag) {
                case IPP_TAG_INTEGER:
                case IPP_TAG_ENUM:
                    value = std::to_string(uint32_t(ippGetInteger(a, i)));
                    break;
                case IPP_TAG_BOOLEAN:
                    value = ippGetBoolean(a, i) ? "true" : "false";
                    break;
                case IPP_TAG_TEXT:
                case IPP_TAG_NAME:
                case IPP_TAG_KEYWORD:
                case IPP_TAG_URI:
                case IPP_TAG_URISCHEME:
                case IPP_TAG_CHARSET:
                case IPP_TAG_LANGUAGE:
                case IPP_TAG_MIMETYPE:
                    value = ippGetString(a, i, nullptr);
                    break;
                default:
                    break;
            }
            const std::string tagText = tag == IPP_TAG_BEGIN_COLLECTION ? "collection" : std::to_string(int(tag));
            lines.emplace_back(
                group, std::to_string(group) + "|" + (i == 0 ? ippGetName(a) : "") + "|" + tagText + "|" + value);
        }
    }
    ippDelete(ipp);
    std::stable_sort(lines.begin(), lines.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (auto& [group, line] : lines) {
        out.push_back(std::move(line));
    }
    return out;
}

// The same lines from our decoder's groups.
std::vector<std::string> ourValueLines(const IppPackage& p) {
    std::vector<std::string> out;
    const std::pair<int, const IppAttributeList*> groups[] = {
        {1, &p.operationAttributes}, {2, &p.jobAttributes}, {4, &p.printerAttributes}, {5, &p.unsupportedAttributes}};
    for (const auto& [group, list] : groups) {
        for (size_t i = 0; i < list->size(); ++i) {
            const auto* a = dynamic_cast<const IppAttributeResponse*>((*list)[i].get());
            const std::string head = std::to_string(group) + "|" + a->name().toStdString() + "|";
            if (a->valueTag() == IppValueTag::begCollection) {
                // A collection spans its member attributes up to the matching end.
                int depth = 1;
                while (depth > 0 && ++i < list->size()) {
                    const IppValueTag t = (*list)[i]->valueTag();
                    depth += t == IppValueTag::begCollection ? 1 : t == IppValueTag::endCollection ? -1 : 0;
                }
                out.push_back(head + "collection|");
                continue;
            }
            std::string value;
            switch (a->valueTag()) {
                case IppValueTag::integer:
                case IppValueTag::enumTag:
                case IppValueTag::boolean:
                case IppValueTag::textWithoutLanguage:
                case IppValueTag::nameWithoutLanguage:
                case IppValueTag::keyword:
                case IppValueTag::uri:
                case IppValueTag::uriScheme:
                case IppValueTag::charset:
                case IppValueTag::naturalLanguage:
                case IppValueTag::mimeMediaType:
                    value = ippValueToString(a->decodedValue()).toStdString();
                    break;
                default:
                    break;
            }
            out.push_back(head + std::to_string(IppValueTagExt::value(a->valueTag())) + "|" + value);
        }
    }
    return out;
}

IppAttributePtr attribute(IppValueTag tag, const char* name, IppValue value) {
    return std::make_shared<const IppAttributeRequest>(tag, QString::fromLatin1(name), std::move(value));
}

TEST_F(IppEvePrinterTest, RealResponsesDecodeAsLibcupsReadsThem) {
    const QString printerUri = QStringLiteral("ipp://localhost:%1/ipp/print").arg(port);
    auto exchange = [&](IppOperationId operation, IppAttributeList attributes, std::optional<QByteArray> document) {
        const IppPackage request = IppPackage::encode(std::move(attributes), operation, {}, std::move(document));
        const QByteArray answer = await(ippHttpPost(url(), "application/ipp", request.requestData()));
        const IppPackage ours = IppPackage::decode(answer);
        EXPECT_EQ(ours.requestId, request.requestId);
        int status = -1;
        EXPECT_EQ(ourValueLines(ours), cupsValueLines(answer, &status));
        EXPECT_EQ(ours.statusCode, IppStatusCodeExt::fromValue(status));
        return ours;
    };
    const IppAttributeList head = {IppAttributes::charsetUTF8(), IppAttributes::naturalLanguage(),
                                   attribute(IppValueTag::uri, "printer-uri", printerUri)};

    // Every printer attribute, with its extra values, enums, booleans and collections.
    IppAttributeList all = head;
    all.push_back(attribute(IppValueTag::keyword, "requested-attributes", QStringLiteral("all")));
    const IppPackage printer = exchange(IppOperationId::getPrinterAttributes, all, std::nullopt);
    EXPECT_TRUE(printer.isSuccessful());
    EXPECT_GT(printer.printerAttributes.size(), 40u);
    EXPECT_EQ(ippFindResponseAttribute(printer.printerAttributes, "printer-state")->decodedValue(),
              IppValue(qint64(3)));
    EXPECT_EQ(ippFindResponseAttribute(printer.printerAttributes, "printer-state-reasons")->decodedValue(),
              IppValue(QStringLiteral("none")));

    // A one-page PWG document from our raster writer, printed as a job of its own.
    Pwg document;
    const QByteArray pixels(64 * 16, '\x80');
    document.addSgray8Image(pixels, 64, 300, 300, 16, 64, 16, 64);
    IppAttributeList print = head;
    print.push_back(attribute(IppValueTag::nameWithoutLanguage, "requesting-user-name", QStringLiteral("quillet")));
    print.push_back(attribute(IppValueTag::nameWithoutLanguage, "job-name", QStringLiteral("label")));
    print.push_back(attribute(IppValueTag::mimeMediaType, "document-format", QStringLiteral("image/pwg-raster")));
    const IppPackage job = exchange(IppOperationId::printJob, print, document.encodedBytes());
    ASSERT_TRUE(job.isSuccessful());
    const auto jobId = ippFindResponseAttribute(job.jobAttributes, "job-id");
    ASSERT_NE(jobId, nullptr);

    // Its attributes, then a job that does not exist (an error status with only the operation group).
    IppAttributeList ask = head;
    ask.push_back(attribute(IppValueTag::integer, "job-id", jobId->decodedValue()));
    const IppPackage state = exchange(IppOperationId::getJobAttributes, ask, std::nullopt);
    EXPECT_TRUE(state.isSuccessful());
    EXPECT_NE(ippFindResponseAttribute(state.jobAttributes, "job-state"), nullptr);
    ask.back() = attribute(IppValueTag::integer, "job-id", qint64(9999));
    const IppPackage missing = exchange(IppOperationId::getJobAttributes, ask, std::nullopt);
    EXPECT_EQ(missing.statusCode, IppStatusCode::clientErrorNotFound);
}

TEST_F(IppEvePrinterTest, ParsesOurOwnRequestsAndAnswersThem) {
    // ippeveprinter does not know this printer family's printer-uri form: it parses the request and
    // refuses it, so the client reports no state and a refused cancel.
    const IppPrinter printer(QStringLiteral("127.0.0.1"), port);
    EXPECT_EQ(await(printer.getPrinterState()), std::nullopt);
    EXPECT_FALSE(await(printer.cancelJob(1)));
    EXPECT_EQ(await(printer.getJobAttribuutes(1)), std::make_pair(std::optional<IppJobState>(), std::optional<int>()));
}

}  // namespace
}  // namespace qp
