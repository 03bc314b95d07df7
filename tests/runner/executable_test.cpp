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
    test::spinFor(std::chrono::milliseconds(500));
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

}  // namespace
}  // namespace qp
