// The login token through the real Secret Service: a private session bus with an unlocked
// gnome-keyring, started for this test only.
#include <QCoreApplication>

#include "keyring_session.h"
#include "persist_fixture.h"

namespace qp::test {
namespace {

constexpr const char* kInsideSession = "QP_KEYRING_SESSION";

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

    expectPassesInKeyringSession(kInsideSession,
                                 QStringLiteral("KeychainIntegrationTest.TokenRoundTripThroughSecretService"));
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
