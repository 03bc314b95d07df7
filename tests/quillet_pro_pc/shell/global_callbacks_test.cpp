/*
 * Checks two background jobs that run once per device identifier: an upload and the question
 * whether an account is new. Each job skips what is already done, tries again on a timer after a
 * failure, and writes the identifier to a setting when it succeeds. The tests put counting
 * coroutines in place of the server calls, start the jobs directly, through a user change or
 * through a connectivity change, and then spin the event loop until the counters or settings show
 * the result.
 */
#include <qcoro/qcorotimer.h>

#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "shell_fixture.h"

namespace qp::test {
namespace {

class GlobalCallbacksTest : public ShellFixture {
  protected:
    void SetUp() override {
        ShellFixture::SetUp();
        awaitSafe(StorageService::instance().init(homePath(QStringLiteral("settings.ini"))));
        // At 60 ms several retries fit into one test's wait. The interval is static and outlives
        // the fixture, so TearDown puts the long one back.
        GlobalCallbacks::retryInterval = std::chrono::milliseconds(60);
    }
    void TearDown() override {
        GlobalCallbacks::retryInterval = std::chrono::seconds(600);
        ShellFixture::TearDown();
    }
    // An empty result means the key is not set, which the tests read as the job not having
    // succeeded yet.
    static std::optional<QString> setting(const QString& key) { return StorageService::instance().getString(key); }
};

TEST_F(GlobalCallbacksTest, AStartWhileRunningIsSkippedNotQueued) {
    int uploads = 0;
    bool release = false;
    GlobalCallbacks::uploadDeviceLog() = [&]() -> QCoro::Task<bool> {
        ++uploads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // Holds the first upload open until the test sets release, so the second start surely
        // arrives while it is running. A queued start would raise uploads to 2 afterwards.
        while (!release) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
        co_return true;
    };
    GlobalCallbacks::startUploadDeviceInfoTask(QStringLiteral("u1"));
    GlobalCallbacks::startUploadDeviceInfoTask(QStringLiteral("u1"));  // skipped
    ASSERT_TRUE(spinUntil([&] { return uploads == 1; }));
    spinFor(std::chrono::milliseconds(50));  // a short window for a wrong second upload to start
    release = true;
    ASSERT_TRUE(spinUntil([] { return setting(StorageConstants::kUploadedDeviceInfoUdid).has_value(); }));
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(setting(StorageConstants::kUploadedDeviceInfoUdid), QStringLiteral("u1"));
    // Once uploaded for an identifier, the server is not asked again.
    GlobalCallbacks::startUploadDeviceInfoTask(QStringLiteral("u1"));
    spinFor(std::chrono::milliseconds(50));  // a short window for a wrong upload to show
    EXPECT_EQ(uploads, 1);
}

TEST_F(GlobalCallbacksTest, FailuresAreRetriedOnTheTimerUntilTheySucceed) {
    int asks = 0;
    GlobalCallbacks::askIsNewAccount() = [&](QString) -> QCoro::Task<std::optional<bool>> {
        ++asks;
        // The first ask throws, the second gives no answer and the third answers true. An
        // exception and an empty answer both count as failures and lead to another try, so the
        // setting appears after exactly three asks.
        if (asks == 1) {
            throw std::runtime_error("offline");
        }
        co_return asks >= 3 ? std::optional<bool>(true) : std::nullopt;
    };
    GlobalCallbacks::startJudgeNewAccountTask(QStringLiteral("u2"));
    ASSERT_TRUE(spinUntil([] { return setting(StorageConstants::kJudgeNewAccountResult).has_value(); }));
    EXPECT_EQ(asks, 3);
    // 200 ms spans three intervals of 60 ms, so a timer still running would have asked again by
    // then.
    spinFor(std::chrono::milliseconds(200));  // a window for a wrong further retry to show
    EXPECT_EQ(asks, 3);
    EXPECT_FALSE(GlobalCallbacks::judgeNewAccountRetryPending());
    // Answered once for this identifier: false without asking.
    EXPECT_EQ(awaitSafe(GlobalCallbacks::judgeNewAccount(QStringLiteral("u2"))), std::optional<bool>(false));
    EXPECT_EQ(asks, 3);
}

TEST_F(GlobalCallbacksTest, AUserChangeClearsTheOncePerIdentifierSettings) {
    // Both settings start with another identifier, so finding "device-1" in them at the end shows
    // that the user change replaced them and ran both jobs anew.
    awaitSafe(StorageService::instance().setString(StorageConstants::kUploadedDeviceInfoUdid, QStringLiteral("old")));
    awaitSafe(StorageService::instance().setString(StorageConstants::kJudgeNewAccountResult, QStringLiteral("old")));
    GlobalParams::setDeviceIdentifierSource([] { return QStringLiteral("device-1"); });
    awaitSafe(GlobalParams::init());
    QStringList asked;
    GlobalCallbacks::uploadDeviceLog() = [&]() -> QCoro::Task<bool> {
        asked << QStringLiteral("upload");
        co_return true;
    };
    GlobalCallbacks::askIsNewAccount() = [&](QString uuid) -> QCoro::Task<std::optional<bool>> {
        asked << uuid;
        co_return false;
    };
    awaitSafe(GlobalCallbacks::onUserChanged());
    // The jobs may finish in either order, so the test waits for two entries and then looks for
    // the identifier anywhere in the list.
    ASSERT_TRUE(spinUntil([&] { return asked.size() == 2; }));
    EXPECT_TRUE(asked.contains(QStringLiteral("device-1")));
    // The answer was false, yet the setting is written: any real answer completes the job, and
    // only an empty one is retried.
    ASSERT_TRUE(
        spinUntil([] { return setting(StorageConstants::kJudgeNewAccountResult) == QStringLiteral("device-1"); }));
    EXPECT_EQ(setting(StorageConstants::kUploadedDeviceInfoUdid), QStringLiteral("device-1"));
}

TEST_F(GlobalCallbacksTest, ReachabilityWithNoneCountsAsDisconnected) {
    // The upload below fails on purpose. With the fixture's 60 ms its retry could be counted as a
    // second upload, so the interval is made longer than the test.
    GlobalCallbacks::retryInterval = std::chrono::seconds(600);
    int uploads = 0;
    GlobalCallbacks::uploadDeviceLog() = [&]() -> QCoro::Task<bool> {
        ++uploads;
        co_return false;
    };
    NetworkListener::onConnectivityChanged({ConnectivityKind::wifi, ConnectivityKind::none});
    spinFor(std::chrono::milliseconds(30));  // a short window for a wrong upload to start
    EXPECT_EQ(uploads, 0);
    NetworkListener::onConnectivityChanged({ConnectivityKind::wifi});
    ASSERT_TRUE(spinUntil([&] { return uploads == 1; }));
    NetworkListener::onConnectivityChanged({ConnectivityKind::wifi});  // the same again: not delivered
    spinFor(std::chrono::milliseconds(30));                            // a short window for a wrong upload to start
    EXPECT_EQ(uploads, 1);
    // The upload returned false, so its retry is still waiting for the timer.
    EXPECT_TRUE(GlobalCallbacks::uploadDeviceInfoRetryPending());
}

}  // namespace
}  // namespace qp::test
