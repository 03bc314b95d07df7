// Our requests parsed by CUPS's ippeveprinter on loopback, and its real responses decoded by our
// decoder next to libcups's own reader. ippeveprinter will not start without a DNS-SD daemon, so
// these tests run under run_with_private_dnssd.sh (the CTest entry ipp.ippeveprinter), which gives
// them an avahi-daemon of their own on a private loopback-only network.
#include "cups_oracle.h"
#include "ipp/extensions/ipp_http_client.h"
#include "ipp/ipp/ipp_attributes.h"
#include "ipp/ipp/ipp_package.h"
#include "ipp/ipp_printer/ipp_printer.h"
#include "support/event_loop.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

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
            GTEST_SKIP() << "ippeveprinter needs a DNS-SD daemon: run under tests/ipp/run_with_private_dnssd.sh "
                            "(ctest -R ipp.ippeveprinter)";
        }
        const QString program = QStandardPaths::findExecutable(QStringLiteral("ippeveprinter"),
                                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty()) {
            GTEST_SKIP() << "ippeveprinter is not installed";
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        process.setProgram(program);
        // It listens on every address of that name (IPv4 and IPv6 loopback).
        process.setArguments({"-n", "localhost", "-p", QString::number(port), "-r", "off", "-d", spool.path(),
                              "-f", "image/pwg-raster", "QuilletTest"});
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

TEST_F(IppEvePrinterTest, RealResponsesDecodeAsLibcupsReadsThem) {
    auto request = IppPackage::encode(
        {IppAttributes::charsetUTF8(), IppAttributes::naturalLanguage(),
         std::make_shared<const IppAttributeRequest>(IppValueTag::uri, QStringLiteral("printer-uri"),
                                                     QStringLiteral("ipp://127.0.0.1:%1/ipp/print").arg(port)),
         std::make_shared<const IppAttributeRequest>(IppValueTag::keyword, QStringLiteral("requested-attributes"),
                                                     QStringLiteral("all"))},
        IppOperationId::getPrinterAttributes);
    const QByteArray answer = await(ippHttpPost(url(), "application/ipp", request.requestData()));
    const IppPackage ours = IppPackage::decode(answer);
    EXPECT_TRUE(ours.isSuccessful());
    EXPECT_EQ(ours.requestId, request.requestId);

    // libcups reads a response the same way it reads a request; compare the named attributes.
    const auto theirs = test::parseWithCups(answer);
    ASSERT_TRUE(theirs.ok);
    std::vector<std::string> ourNames;
    for (const auto* list : {&ours.operationAttributes, &ours.printerAttributes}) {
        const char* group = list == &ours.operationAttributes ? "operation-attributes-tag" : "printer-attributes-tag";
        for (const auto& a : *list) {
            if (!a->name().isEmpty()) {
                ourNames.push_back(std::string(group) + "|" + a->name().toStdString());
            }
        }
    }
    std::vector<std::string> cupsNames;
    for (const auto& line : theirs.attributes) {
        const auto second = line.find('|', line.find('|') + 1);
        cupsNames.push_back(line.substr(0, second));
    }
    EXPECT_GT(ourNames.size(), 40u);
    EXPECT_EQ(ourNames, cupsNames);
    EXPECT_EQ(ippFindResponseAttribute(ours.printerAttributes, "printer-state")->decodedValue(), IppValue(qint64(3)));
    EXPECT_EQ(ippFindResponseAttribute(ours.printerAttributes, "printer-state-reasons")->decodedValue(),
              IppValue(QStringLiteral("none")));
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
