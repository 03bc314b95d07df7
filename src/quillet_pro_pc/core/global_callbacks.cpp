/*
 * Reacts to connectivity, user and start-up events by running two per-account jobs, a
 * device-information upload and a new-account check, and repeats a failed one on a timer.
 * NetworkListener filters repeated connectivity events and calls GlobalCallbacks, whose handlers
 * pass the current uuid to startTask. Each job has a process-long Task holding its lock and retry
 * timer, and a stored uuid marks the job as done for that account, so later starts end early. The
 * calls that do the work come from replaceable hooks; an empty hook counts as a failure for both
 * jobs.
 */
#include "quillet_pro_pc/core/global_callbacks.h"

#include <QNetworkInformation>
#include <QPointer>

#include "fluxon_component/async/async_mutex.h"
#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/core/database/registration_merge.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {
struct UploadDeviceLogHook : ContainerHook<QCoro::Task<bool>()> {};
struct AskIsNewAccountHook : ContainerHook<QCoro::Task<std::optional<bool>>(QString)> {};
struct SpreadsheetNetworkRecoveryHook : ContainerHook<QCoro::Task<void>()> {};
}  // namespace

std::function<QCoro::Task<bool>()>& GlobalCallbacks::uploadDeviceLog() { return containerHook<UploadDeviceLogHook>(); }
std::function<QCoro::Task<std::optional<bool>>(QString)>& GlobalCallbacks::askIsNewAccount() {
    return containerHook<AskIsNewAccountHook>();
}
std::function<QCoro::Task<void>()>& GlobalCallbacks::spreadsheetNetworkRecovery() {
    return containerHook<SpreadsheetNetworkRecoveryHook>();
}
std::chrono::milliseconds GlobalCallbacks::retryInterval = std::chrono::seconds(600);

namespace {

// The lock covers only the first attempt of a start, while retry points weakly at the timer of the
// later attempts and turns null once that timer is deleted.
struct Task {
    AsyncMutex lock;
    QPointer<KitTimer> retry;
};

Task& uploadTask() {
    static Task* t = new Task();
    return *t;
}

Task& judgeTask() {
    static Task* t = new Task();
    return *t;
}

void cancelRetry(Task& task) {
    if (task.retry) {
        task.retry->stop();
        task.retry->deleteLater();
        task.retry = nullptr;
    }
}

QCoro::Task<bool> checkAndUploadDeviceInfo(QString uuid) {
    if (AppConfigStorageService::getUploadedDeviceInfoUdid() == uuid) {
        co_return true;
    }
    try {
        // Copied out of the slot so that the callable outlives a replacement made while the upload
        // is awaited.
        const auto upload = GlobalCallbacks::uploadDeviceLog();
        const bool ok = upload ? co_await upload() : false;
        if (!ok) {
            co_return false;
        }
        co_await AppConfigStorageService::setUploadedDeviceInfoUdid(uuid);
        co_return true;
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("上传设备信息失败: ") + QString::fromUtf8(e.what()) + QStringLiteral(" "));
        co_return false;
    }
}

// An answer of either true or false ends the job; only none, for a failed or unanswered question,
// leads to a retry.
QCoro::Task<bool> judgeStep(QString uuid) { co_return (co_await GlobalCallbacks::judgeNewAccount(uuid)).has_value(); }

// Runs `step` under the task's lock (skipped when it is held) and, when it does not succeed,
// retries it on a periodic timer outside the lock until it does.
QCoro::Task<void> startTask(Task& task, QString uuid, QString skipMessage,
                            std::function<QCoro::Task<bool>(QString)> step) {
    // Checked before awaiting the lock, so a second start is dropped instead of queued behind the
    // first.
    if (task.lock.isLocked()) {
        AppLogger::info(skipMessage);
        co_return;
    }
    auto guard = co_await task.lock.scopedLock();
    cancelRetry(task);
    const bool done = co_await step(uuid);
    if (done) {
        co_return;
    }
    // From the timer source in force, so that tests can move its clock by hand.
    KitTimer* timer = TimerSource::current().createTimer().release();
    task.retry = timer;
    // Shared between the ticks of this timer: a step that outlasts one period makes the following
    // ticks return at once, so its attempts don't overlap.
    auto running = std::make_shared<bool>(false);
    QObject::connect(timer, &KitTimer::timeout, timer, [timer, uuid, step, running]() {
        if (*running) {
            return;
        }
        *running = true;
        // The lambda captures nothing and takes its values as parameters, which are copied into
        // the coroutine frame; captures would live in the timer's connection and vanish with it
        // while a step is still awaited.
        [](KitTimer* timer, QString uuid, std::function<QCoro::Task<bool>(QString)> step,
           std::shared_ptr<bool> running) -> QCoro::Task<void> {
            // The timer can be deleted during the await, by cancelRetry for instance, so
            // afterwards it is touched only through this weak pointer.
            QPointer<KitTimer> alive(timer);
            const bool ok = co_await step(uuid);
            *running = false;
            if (ok && alive) {
                alive->stop();
                alive->deleteLater();
            }
        }(timer, uuid, step, running);
    });
    timer->start(int(GlobalCallbacks::retryInterval.count()), false);
}

}  // namespace

QCoro::Task<void> GlobalCallbacks::startUploadDeviceInfoTask(QString uuid) {
    return startTask(uploadTask(), std::move(uuid), QStringLiteral("上传设备信息任务已在进行中，跳过此次启动"),
                     &checkAndUploadDeviceInfo);
}

QCoro::Task<void> GlobalCallbacks::startJudgeNewAccountTask(QString uuid) {
    return startTask(judgeTask(), std::move(uuid), QStringLiteral("判断是否为新用户任务已在进行中，跳过此次启动"),
                     &judgeStep);
}

// isActive is needed besides the null check because a timer stopped after success still exists
// until its deferred deletion.
bool GlobalCallbacks::uploadDeviceInfoRetryPending() { return uploadTask().retry && uploadTask().retry->isActive(); }
bool GlobalCallbacks::judgeNewAccountRetryPending() { return judgeTask().retry && judgeTask().retry->isActive(); }
// Looks at the locks alone, so an attempt made by a retry timer doesn't count as running.
bool GlobalCallbacks::tasksRunning() { return uploadTask().lock.isLocked() || judgeTask().lock.isLocked(); }

void GlobalCallbacks::reset() {
    cancelRetry(uploadTask());
    cancelRetry(judgeTask());
}

QCoro::Task<std::optional<bool>> GlobalCallbacks::judgeNewAccount(QString uuid) {
    if (AppConfigStorageService::getLastJudgeNewAccountResultUUID() == uuid) {
        co_return false;
    }
    std::optional<bool> isNew;
    try {
        if (const auto ask = askIsNewAccount()) {
            isNew = co_await ask(uuid);
        }
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("判断是否为新用户失败: ") + QString::fromUtf8(e.what()) + QStringLiteral(" "));
        co_return std::nullopt;
    }
    if (!isNew) {
        co_return std::nullopt;
    }
    // Recorded only after an answer, so a failure or none leaves the question open for the retry.
    co_await AppConfigStorageService::setLastJudgeNewAccountResultUUID(uuid);
    co_return isNew;
}

QCoro::Task<void> GlobalCallbacks::onNetworkConnected() {
    AppLogger::info(QStringLiteral("网络已连接"));
    const QString uuid = GlobalParams::uuid();
    // Neither task is awaited, so a slow upload or question doesn't hold back the spreadsheet
    // recovery below.
    startUploadDeviceInfoTask(uuid);
    startJudgeNewAccountTask(uuid);
    if (const auto recover = spreadsheetNetworkRecovery()) {
        co_await recover();
    }
}

void GlobalCallbacks::onNetworkDisconnected() { AppLogger::info(QStringLiteral("网络已断开")); }

QCoro::Task<void> GlobalCallbacks::onUserChanged() {
    // Both markers are cleared before the starts; otherwise a uuid that is still recorded would
    // make its job end at once without a call.
    co_await AppConfigStorageService::setUploadedDeviceInfoUdid(std::nullopt);
    co_await AppConfigStorageService::setLastJudgeNewAccountResultUUID(std::nullopt);
    const QString uuid = GlobalParams::uuid();
    startUploadDeviceInfoTask(uuid);
    startJudgeNewAccountTask(uuid);
}

QCoro::Task<void> GlobalCallbacks::onAppStartedWithCachedUser() {
    const QString uuid = GlobalParams::uuid();
    startUploadDeviceInfoTask(uuid);
    startJudgeNewAccountTask(uuid);
    co_return;
}

QCoro::Task<void> GlobalCallbacks::onDefaultUserRegistered() {
    // Templates and sizes in one transaction, then both anonymous tables cleared in one more: two commits
    // instead of four, and a failure anywhere in the copy leaves both databases as they were.
    co_await RegistrationMerge::moveDefaultUserData();
}

namespace {
// None until the first event, so that event gets through whatever its list holds.
std::optional<QList<ConnectivityKind>>& lastKinds() {
    static std::optional<QList<ConnectivityKind>> last;
    return last;
}

QList<ConnectivityKind> kindsOf(QNetworkInformation* info) {
    // Tested before the medium, which would otherwise map to a connected kind. Reachability other
    // than Disconnected, such as Local, counts as connected.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return {ConnectivityKind::none};
    }
    switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi:
            return {ConnectivityKind::wifi};
        case QNetworkInformation::TransportMedium::Ethernet:
            return {ConnectivityKind::ethernet};
        case QNetworkInformation::TransportMedium::Cellular:
            return {ConnectivityKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {ConnectivityKind::bluetooth};
        default:
            return {ConnectivityKind::other};
    }
}
}  // namespace

void NetworkListener::onConnectivityChanged(const QList<ConnectivityKind>& kinds) {
    if (lastKinds() == kinds) {
        return;
    }
    lastKinds() = kinds;
    if (kinds.contains(ConnectivityKind::none)) {
        GlobalCallbacks::onNetworkDisconnected();
    } else {
        GlobalCallbacks::onNetworkConnected();
    }
}

void NetworkListener::reset() { lastKinds().reset(); }

QCoro::Task<void> NetworkListener::init() {
    if (QNetworkInformation::loadDefaultBackend() || QNetworkInformation::instance()) {
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            // One change of network can raise both signals; the comparison in
            // onConnectivityChanged drops the second if the kinds are the same.
            auto changed = [info] { onConnectivityChanged(kindsOf(info)); };
            QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, changed);
            QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, changed);
        }
    } else {
        AppLogger::warning(QStringLiteral("[NetworkListener] no reachability backend on this system"));
    }
    co_return;
}

BroadcastStream<std::any>& kwEventBus() {
    static auto* bus = new BroadcastStream<std::any>();
    return *bus;
}

}  // namespace qp
