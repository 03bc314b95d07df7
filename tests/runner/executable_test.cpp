#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "support/event_loop.h"

namespace qp {
namespace {

// The real executable started from another working directory with a fresh HOME: it finds the
// application library next to itself, runs the start-up and keeps running with its window open.
TEST(RunnerExecutable, StartsFromAnyFolderAndCreatesItsFolders) {
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        env.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(elsewhere.path());
    process.start(QStringLiteral(QP_RUNNER_EXE), {});
    ASSERT_TRUE(process.waitForStarted(10000));

    const QString data = QDir(home.path()).filePath(QStringLiteral(".local/share/QuilletPro"));
    const QString cache = QDir(home.path()).filePath(QStringLiteral(".cache/QuilletPro/quillet_pro_cache"));
    const bool ready = test::spinUntil(
        [&] {
            return process.state() != QProcess::Running ||
                   (QFileInfo(data + QStringLiteral("/db_data")).isDir() &&
                    QFileInfo(data + QStringLiteral("/printerTemplates")).isDir() &&
                    QFileInfo(data + QStringLiteral("/templates")).isDir() &&
                    QFileInfo(cache + QStringLiteral("/apiDataCache")).isDir());
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(ready);
    test::spinFor(std::chrono::milliseconds(500));  // a window for a wrong exit after the start to show
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// OpenCV reads its pixel limit once, when it is loaded: the executable lowers it before it loads the
// application library, which only works while the executable itself does not load OpenCV.
TEST(RunnerExecutable, LoadsOpenCvOnlyWithTheApplicationLibrary) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QP_RUNNER_EXE)});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    EXPECT_TRUE(libraries.contains(QStringLiteral("libQt6Core")));
    EXPECT_FALSE(libraries.contains(QStringLiteral("libopencv"))) << libraries.toStdString();
}

// The PDF helper mode runs only with its limits, and ends when its input ends.
TEST(RunnerExecutable, PdfHelperModeNeedsItsLimitsAndEndsWithItsInput) {
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("--pdf-helper")}, 2},
        {{QStringLiteral("--pdf-helper"), QStringLiteral("--cpu-seconds=0"), QStringLiteral("--memory-bytes=1000")}, 2},
        {{QStringLiteral("--pdf-helper"), QStringLiteral("--cpu-seconds=5"),
          QStringLiteral("--memory-bytes=1073741824")},
         0},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.start(QStringLiteral(QP_RUNNER_EXE), c.arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60000)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

}  // namespace
}  // namespace qp
