// PDFs are opened and rendered in a helper process with a CPU time and memory limit: a PDF that
// makes the PDF library loop, a render over the memory limit, and helpers that die, hang or send
// garbage all end in the usual PDF errors while the event loop keeps running, and the next PDF opens.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "norvo_picture/dithers/pdf_utils.h"
#include "norvo_picture/utils/np_logger.h"
#include "pdf_test_support.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using test::await;
using test::kPdfFixtures;

const std::string kHelperOpenFailed = "Failed to load PDF document Unknown";

std::string helperErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

class PdfHelperIsolation : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = pdfHelperOptions();
        previousLevel = NPLogger::level();
        NPLogger::setLevel(NPLogger::Level::all);
    }
    void TearDown() override {
        pdfHelperOptions() = saved;
        NPLogger::setLevel(previousLevel);
    }

    // The usual A4 page still renders after whatever the test did.
    void expectTheNextPdfRenders() {
        pdfHelperOptions() = saved;
        PdfUtils next(kPdfFixtures + "/a4_page.pdf", nullptr);
        const QList<NpPdfPage> pages = await(next.renderAllPdfPages());
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(QSize(pages[0].image.width, pages[0].image.height), QSize(1414, 2000));
    }

    PdfHelperOptions saved;
    NPLogger::Level previousLevel{};
};

TEST_F(PdfHelperIsolation, AnOpenThatNeverEndsStopsAtTheCpuLimitWhileTheEventLoopRuns) {
    // A damaged PDF on which the PDF library's load never returns.
    pdfHelperOptions().limits.cpuSecondsPerRequest = 1;
    test::LogCapture log;
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&turns] { ++turns; });
    tick.start(1);
    PdfUtils hanging(kPdfFixtures + "/helper_hangs/pdf-open-hang.pdf", nullptr);
    EXPECT_EQ(helperErrorOf([&] { await(hanging.pageCount()); }), kHelperOpenFailed);
    EXPECT_FALSE(hanging.isOpen());
    EXPECT_GT(turns, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("CPU time or memory limit"))) << log.lines().join('\n').toStdString();
    expectTheNextPdfRenders();
}

TEST_F(PdfHelperIsolation, ARenderOverTheMemoryLimitFailsAndTheNextPdfRenders) {
    // A few MiB beyond what the helper has mapped at its start: less than one 1414 x 2000 bitmap.
    pdfHelperOptions().limits.memoryBytes = qint64(10) << 20;
    // A sanitizer build's helper that cannot even map its report's memory hangs: the deadline ends it.
    pdfHelperOptions().replyDeadline = std::chrono::seconds(30);
    PdfUtils pdf(kPdfFixtures + "/a4_page.pdf", nullptr);
    const std::string error = helperErrorOf([&] { await(pdf.renderAllPdfPages()); });
    // Where the PDF library is loaded on its first call, loading it may be what runs out.
    EXPECT_TRUE(error == "render pdf page failed" || error == kHelperOpenFailed) << error;
    expectTheNextPdfRenders();
}

TEST_F(PdfHelperIsolation, HelpersThatFailHangOrSendGarbageFailTheOpen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto script = [&dir](const QString& name, const QByteArray& body) {
        const QString path = test::writeFile(dir, name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const struct {
        const char* name;
        QString program;
        QString logged;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("no-such-helper")), QStringLiteral("could not start")},
        {"ends", script(QStringLiteral("ends.sh"), "exit 3"), QStringLiteral("exit code 3")},
        {"garbage", script(QStringLiteral("garbage.sh"), "echo garbage; exec sleep 600"),
         QStringLiteral("broke the protocol")},
        {"silent", script(QStringLiteral("silent.sh"), "exec sleep 600"), QStringLiteral("no answer within")},
    };
    pdfHelperOptions().replyDeadline = std::chrono::milliseconds(300);
    for (const auto& c : cases) {
        pdfHelperOptions().program = c.program;
        test::LogCapture log;
        PdfUtils pdf(kPdfFixtures + "/a4_page.pdf", nullptr);
        EXPECT_EQ(helperErrorOf([&] { await(pdf.pageCount()); }), kHelperOpenFailed) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.lines().join('\n').toStdString();
    }
    expectTheNextPdfRenders();
}

TEST_F(PdfHelperIsolation, PasswordsReachTheHelperButNoLog) {
    test::LogCapture log;
    auto passwords = std::make_shared<test::PasswordScript>();
    passwords->answers = {QStringLiteral("wrong-guess"), test::kProtectedPassword};
    PdfUtils locked(kPdfFixtures + "/a4_page_protected.pdf", test::scriptedPasswords(passwords));
    EXPECT_EQ(await(locked.pageCount()), 1);
    EXPECT_EQ(passwords->asked, 2);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(QStringLiteral("wrong-guess")) || line.contains(test::kProtectedPassword))
            << line.toStdString();
    }
}

}  // namespace
}  // namespace qp
