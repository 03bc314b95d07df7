// Runs one test of this executable again inside a private session bus with an unlocked
// gnome-keyring (the real Secret Service), in a temporary HOME. The child knows it is inside by the
// environment variable it is given.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace qp::test {

// Skips the calling test when no Secret Service can be started here; otherwise expects the test
// named by `gtestFilter` to pass in the child.
inline void expectPassesInKeyringSession(const char* insideVariable, const QString& gtestFilter) {
    constexpr int kNoSecretService = 77;
    const QString dbusRunSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyringDaemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbusRunSession.isEmpty() || keyringDaemon.isEmpty()) {
        GTEST_SKIP() << "no Secret Service can be started: dbus-run-session or gnome-keyring-daemon is not installed";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(insideVariable), QStringLiteral("1"));
    // The child runs exactly this test, whichever shard of the suite this process is.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

    // The daemon reads the throwaway keyring password from stdin and unlocks the login keyring.
    const QString script =
        QStringLiteral(
            "printf 'quillet-test' | \"$1\" --unlock --components=secrets >/dev/null 2>&1 || exit %1; "
            "exec \"$2\" --gtest_filter=\"$3\"")
            .arg(kNoSecretService);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(dbusRunSession,
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                 keyringDaemon, QCoreApplication::applicationFilePath(), gtestFilter});
    ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    ASSERT_TRUE(child.waitForFinished(90000)) << "the keyring session did not finish";
    const QByteArray output = child.readAll();
    if (child.exitCode() == kNoSecretService) {
        GTEST_SKIP() << "no Secret Service can be started here (gnome-keyring-daemon failed)";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace qp::test
