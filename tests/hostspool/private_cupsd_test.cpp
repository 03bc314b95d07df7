// The system print queue commands against a real scheduler: a private cupsd with an IPP Everywhere
// queue on ippeveprinter and a queue made from tests/fixtures/hostspool/label_queue.ppd. These
// tests run under tests/support/run_with_private_cupsd.sh (the CTest entry hostspool.cups), which
// sets CUPS_SERVER and CUPS_SERVERROOT for the tools; they skip, saying why, anywhere else.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <thread>

#include "hostspool/printer_process_commands.h"
#include "hostspool/scheduler_ppd.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// What a CUPS tool prints, run here as a user would run it.
QString tool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    if (exitCode) {
        *exitCode = process.exitCode();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The choice keywords `lpoptions -l` lists for one option.
QStringList lpoptionsChoices(const QString& queue, const QString& option) {
    for (const QString& line : tool("lpoptions", {"-p", queue, "-l"}).split('\n')) {
        if (line.startsWith(option + '/') || line.startsWith(option + ':')) {
            QStringList choices = line.section(':', 1).split(' ', Qt::SkipEmptyParts);
            for (QString& choice : choices) {
                if (choice.startsWith('*')) {
                    choice.remove(0, 1);
                }
            }
            return choices;
        }
    }
    return {};
}

QStringList keys(const PPDPrinterOption& option) {
    QStringList out;
    for (const PPDPrinterOptionValue& value : option.availableValues) {
        out << value.key;
    }
    return out;
}

const PPDPrinterOption* findOption(const std::vector<PPDPrinterOption>& options, const QString& name) {
    for (const PPDPrinterOption& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

class PrivateCupsdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const QString why = env("QP_PRIVATE_CUPSD_UNAVAILABLE"); !why.isEmpty()) {
            GTEST_SKIP() << "no private cupsd: " << why.toStdString();
        }
        if (env("QP_PRIVATE_CUPSD") != "1") {
            GTEST_SKIP() << "needs a private cupsd: run under tests/support/run_with_private_cupsd.sh "
                            "(ctest -R hostspool.cups)";
        }
        everywhere = {env("QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE"), env("QP_PRIVATE_CUPSD_IPPEVE_URI")};
        label = {env("QP_PRIVATE_CUPSD_PPD_QUEUE"), env("QP_PRIVATE_CUPSD_PPD_URI")};
        ppdFolder = env("CUPS_SERVERROOT") + "/ppd/";
    }

    SystemProfilerModel everywhere;
    SystemProfilerModel label;
    QString ppdFolder;
};

TEST_F(PrivateCupsdTest, ListsTheQueuesWithTheirDeviceUris) {
    EXPECT_EQ(await(PrinterProcessCommands::getSystemPrinters()),
              (std::vector<SystemProfilerModel>{everywhere, label}));
}

TEST_F(PrivateCupsdTest, FindsAndParsesBothPpds) {
    // This layout keeps no PPD under /etc/cups/ppd, so both are found through lpstat, which
    // applies "-l" only to the options after it: "-p queue -l" would print no "Interface:" line.
    ASSERT_FALSE(QFile::exists("/etc/cups/ppd/" + everywhere.name + ".ppd"));
    EXPECT_FALSE(tool("lpstat", {"-p", label.name, "-l"}).contains("Interface:"));
    EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDPath(everywhere)), ppdFolder + everywhere.name + ".ppd");
    EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDPath(label)), ppdFolder + label.name + ".ppd");

    // The scheduler wrote the IPP Everywhere PPD from the printer's attributes: no groups.
    const std::optional<PPDInfo> generated = await(PrinterProcessCommands::getPrinterPPDInfo(everywhere));
    ASSERT_TRUE(generated);
    EXPECT_EQ(generated->ppdPath, ppdFolder + everywhere.name + ".ppd");
    EXPECT_TRUE(generated->groups.empty());
    const PPDPrinterOption* pageSize = findOption(generated->ungroupedOptions, "PageSize");
    ASSERT_TRUE(pageSize);
    // lpoptions adds "Custom.WIDTHxHEIGHT" for the PPD's custom page size, which is no choice line.
    QStringList listed = lpoptionsChoices(everywhere.name, "PageSize");
    EXPECT_TRUE(listed.removeOne("Custom.WIDTHxHEIGHT"));
    EXPECT_EQ(keys(*pageSize), listed);
    EXPECT_EQ(pageSize->currentValue, "50x30mm");

    const std::optional<PPDInfo> fixture = await(PrinterProcessCommands::getPrinterPPDInfo(label));
    ASSERT_TRUE(fixture);
    ASSERT_EQ(fixture->groups.size(), 2u);
    EXPECT_EQ(fixture->groups[0].displayName, "General Settings");
    EXPECT_EQ(fixture->groups[1].name, "Finishing");
    const PPDPrinterOption* finish = findOption(fixture->groups[1].options, "LabelFinish");
    const PPDPrinterOption* mirror = findOption(fixture->groups[1].options, "MirrorPrint");
    ASSERT_TRUE(finish && mirror);
    EXPECT_EQ(finish->uiType, "PickMany");
    EXPECT_EQ(keys(*finish), lpoptionsChoices(label.name, "LabelFinish"));
    EXPECT_EQ(mirror->uiType, "Boolean");
    EXPECT_EQ(mirror->currentValue, "False");
    // The darkest setting's invocation runs over two lines: CUPS lists it, this parser does not.
    const PPDPrinterOption* darkness = findOption(fixture->groups[0].options, "Darkness");
    ASSERT_TRUE(darkness);
    EXPECT_EQ(lpoptionsChoices(label.name, "Darkness"), (QStringList{"Light", "Normal", "Dark"}));
    EXPECT_EQ(keys(*darkness), (QStringList{"Light", "Normal"}));
    ASSERT_EQ(fixture->ungroupedOptions.size(), 1u);
    EXPECT_EQ(fixture->ungroupedOptions[0].name, "Resolution");
}

TEST_F(PrivateCupsdTest, ChoiceSetWithLpoptionsIsCurrent) {
    int exitCode = -1;
    tool("lpoptions", {"-p", label.name, "-o", "PageSize=w288h432"}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(await(PrinterProcessCommands::getCurrentPrinterOptions(label)).value("PageSize"), "w288h432");
    const std::optional<PPDInfo> info = await(PrinterProcessCommands::getPrinterPPDInfo(label));
    tool("lpoptions", {"-p", label.name, "-r", "PageSize"});
    ASSERT_TRUE(info);
    const PPDPrinterOption* pageSize = findOption(info->groups.at(0).options, "PageSize");
    ASSERT_TRUE(pageSize);
    EXPECT_EQ(pageSize->currentValue, "w288h432");
    for (const PPDPrinterOptionValue& value : pageSize->availableValues) {
        EXPECT_EQ(value.isSelected, value.key == "w288h432") << value.key.toStdString();
    }
}

// The scheduler's jobs of a queue that have ended, newest first.
std::vector<std::pair<int, ipp_jstate_t>> endedJobs(const QString& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
    std::vector<std::pair<int, ipp_jstate_t>> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(jobs[i].id, jobs[i].state);
    }
    cupsFreeJobs(count, jobs);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return out;
}

int numberOfDocuments(int jobId) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const QByteArray uri = "ipp://localhost/jobs/" + QByteArray::number(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "number-of-documents");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    ipp_attribute_t* attribute = ippFindAttribute(response, "number-of-documents", IPP_TAG_INTEGER);
    const int documents = attribute ? ippGetInteger(attribute, 0) : -1;
    ippDelete(response);
    return documents;
}

// A driverless queue hands a PNG page to the printer as it is, and passes on only the first document of
// a job: each page is a job of its own, and the printer gets every page.
TEST_F(PrivateCupsdTest, PrintsEachPageAsAJobOfItsOwnAndThePrinterGetsThemAll) {
    QTemporaryDir pages;
    QStringList files;
    for (int page = 0; page < 2; ++page) {
        QImage image(400 + 8 * page, 240, QImage::Format_Grayscale8);
        image.fill(page == 0 ? 40 : 200);
        files << pages.filePath(QStringLiteral("page%1.png").arg(page + 1));
        ASSERT_TRUE(image.save(files.back(), "PNG"));
    }
    const auto before = endedJobs(everywhere.name);
    const QDir spool(env("QP_PRIVATE_CUPSD_IPPEVE_SPOOL"));
    const QStringList spooledBefore = spool.entryList({"*.png"}, QDir::Files);

    ASSERT_TRUE(await(PrinterProcessCommands::printFiles(everywhere, files, 50, 30, {})));

    // Polls the scheduler until both jobs have ended (they run through the IPP backend to the printer).
    QDeadlineTimer deadline(std::chrono::minutes(3));
    std::vector<std::pair<int, ipp_jstate_t>> after;
    while ((after = endedJobs(everywhere.name)).size() < before.size() + 2 && !deadline.hasExpired()) {
        test::spinFor(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(after.size(), before.size() + 2) << "the jobs did not end in time";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].second, IPP_JSTATE_COMPLETED);
        EXPECT_EQ(numberOfDocuments(after[i].first), 1);
    }
    EXPECT_EQ(after[0].first, after[1].first + 1);

    // The printer kept what it was sent, page by page in order (it names each "<its job id>-...").
    QStringList spooled = spool.entryList({"*.png"}, QDir::Files);
    for (const QString& name : spooledBefore) {
        spooled.removeOne(name);
    }
    ASSERT_EQ(spooled.size(), 2);
    std::sort(spooled.begin(), spooled.end(), [](const QString& a, const QString& b) {
        return a.section('-', 0, 0).toInt() < b.section('-', 0, 0).toInt();
    });
    for (int i = 0; i < 2; ++i) {
        QFile sent(files[i]);
        QFile kept(spool.filePath(spooled[i]));
        ASSERT_TRUE(sent.open(QIODevice::ReadOnly) && kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), sent.readAll()) << i;
    }
}

TEST_F(PrivateCupsdTest, UnknownQueueIsRefused) {
    QTemporaryDir pages;
    const QString file = pages.filePath("page.png");
    QImage image(80, 48, QImage::Format_Grayscale8);
    image.fill(0);
    ASSERT_TRUE(image.save(file, "PNG"));
    EXPECT_FALSE(await(PrinterProcessCommands::printFiles({"NoSuchQueue", "ipp://nowhere"}, {file}, 50, 30, {})));
    EXPECT_EQ(await(PrinterProcessCommands::getPrinterPPDInfo({"NoSuchQueue", "ipp://nowhere"})), std::nullopt);
}

// The scheduler serves the text of a queue's PPD. libcups reads the file itself when it can; with a
// client configuration folder that holds no PPD it has to ask the scheduler. libcups keeps that
// folder per thread, so the request runs on a thread of its own.
TEST_F(PrivateCupsdTest, SchedulerServesThePpdText) {
    QFile file(ppdFolder + label.name + ".ppd");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();

    QTemporaryDir emptyRoot;
    const QByteArray serverRoot = qgetenv("CUPS_SERVERROOT");
    qputenv("CUPS_SERVERROOT", emptyRoot.path().toLocal8Bit());
    std::optional<QByteArray> served;
    std::optional<QByteArray> unknown;
    std::string error;
    std::thread worker([&] {
        try {
            served = fetchPpdFromScheduler(label.name, kMaxPpdBytes);
            unknown = fetchPpdFromScheduler("NoSuchQueue", kMaxPpdBytes);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    worker.join();
    qputenv("CUPS_SERVERROOT", serverRoot);

    ASSERT_EQ(error, "");
    ASSERT_TRUE(served);
    EXPECT_EQ(*served, onDisk);
    EXPECT_EQ(unknown, std::nullopt);
    // Nothing is left in the private temporary folders.
    const QDir runtime(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    EXPECT_TRUE(runtime.entryList({"qp-ppd-*"}, QDir::Dirs).isEmpty());
}

}  // namespace
}  // namespace qp
