// The login token through the real Secret Service: a private session bus with an unlocked
// gnome-keyring, started for this test only.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "persist_fixture.h"

namespace qp::test {
namespace {

constexpr const char* kInsideSession = "QP_KEYRING_SESSION";
constexpr int kNoSecretService = 77;

TEST(KeychainIntegrationTest, TokenRoundTripThroughSecretService) {
    if (qEnvironmentVariableIsSet(kInsideSession)) {
        KeychainCredentialStore store(QStringLiteral("com.quilletpro.pc.test"));
        ASSERT_TRUE(awaitSafe(store.write(QStringLiteral("LastUserToken"), QStringLiteral("tok-123"))));
        ASSERT_TRUE(store.keyringAvailable()) << "the keyring refused the secret";
        // A second store has no memory copy: the value must come from the keyring.
        KeychainCredentialStore other(QStringLiteral("com.quilletpro.pc.test"));
        EXPECT_EQ(awaitSafe(other.read(QStringLiteral("LastUserToken"))), QStringLiteral("tok-123"));
        ASSERT_TRUE(awaitSafe(other.remove(QStringLiteral("LastUserToken"))));
        EXPECT_EQ(awaitSafe(store.read(QStringLiteral("LastUserToken"))), std::nullopt);
        return;
    }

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
    env.insert(QString::fromLatin1(kInsideSession), QStringLiteral("1"));
    // The child runs exactly this test, whichever shard of the suite this process is.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));

    // The daemon reads the throwaway keyring password from stdin and unlocks the login keyring.
    const QString script =
        QStringLiteral(
            "printf 'quillet-test' | \"$1\" --unlock --components=secrets >/dev/null 2>&1 || exit %1; "
            "exec \"$2\" --gtest_filter=KeychainIntegrationTest.TokenRoundTripThroughSecretService")
            .arg(kNoSecretService);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(dbusRunSession, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                 QStringLiteral("sh"), keyringDaemon, QCoreApplication::applicationFilePath()});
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

TEST(KeychainFallbackTest, WithoutAKeyringTheTokenLivesInMemoryForTheRunOnly) {
    // No session bus at all: the keyring cannot be reached.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus");
    {
        KeychainCredentialStore store(QStringLiteral("com.quilletpro.pc.test"));
        EXPECT_TRUE(awaitSafe(store.write(QStringLiteral("LastUserToken"), QStringLiteral("tok-mem"))));
        if (!store.keyringAvailable()) {
            EXPECT_EQ(awaitSafe(store.read(QStringLiteral("LastUserToken"))), QStringLiteral("tok-mem"));
            KeychainCredentialStore nextRun(QStringLiteral("com.quilletpro.pc.test"));
            EXPECT_EQ(awaitSafe(nextRun.read(QStringLiteral("LastUserToken"))), std::nullopt);
        }
        EXPECT_TRUE(awaitSafe(store.remove(QStringLiteral("LastUserToken"))));
        EXPECT_EQ(awaitSafe(store.read(QStringLiteral("LastUserToken"))), std::nullopt);
    }
    if (saved.isNull()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    }
}

}  // namespace
}  // namespace qp::test
