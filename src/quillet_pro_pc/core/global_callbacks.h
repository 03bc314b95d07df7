// What happens when the network comes back, when the user changes, when the application starts
// with a remembered user and when an anonymous user registers; and the reachability listener
// that turns connectivity changes into those callbacks.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <any>
#include <chrono>
#include <functional>
#include <optional>

#include "data_bridge/device/connectivity_kind.h"
#include "fluxon_component/async/stream.h"

namespace qp {

class GlobalCallbacks {
  public:
    static QCoro::Task<void> onNetworkConnected();
    static void onNetworkDisconnected();
    static QCoro::Task<void> onUserChanged();
    static QCoro::Task<void> onAppStartedWithCachedUser();
    // Merges the anonymous user's templates and label sizes into the current account (one transaction),
    // then clears them from the anonymous database. A failed copy changes nothing and clears nothing.
    static QCoro::Task<void> onDefaultUserRegistered();
    // Whether the account of `uuid` is new; none when the server gave no answer.
    static QCoro::Task<std::optional<bool>> judgeNewAccount(QString uuid);

    // The device-information and new-account tasks; a start that finds its task running is skipped.
    static QCoro::Task<void> startUploadDeviceInfoTask(QString uuid);
    static QCoro::Task<void> startJudgeNewAccountTask(QString uuid);
    static bool uploadDeviceInfoRetryPending();
    static bool judgeNewAccountRetryPending();
    // Whether either task is running now (a start would be skipped).
    static bool tasksRunning();

    // Server calls of the account and record services: the device-log upload (true for a
    // successful answer) and the new-account question (its `isNew`, or none for an unsuccessful
    // answer). Errors are raised. None installed counts as an unsuccessful answer. Kept in the
    // DependencyContainer (its reset removes them).
    static std::function<QCoro::Task<bool>()>& uploadDeviceLog();
    static std::function<QCoro::Task<std::optional<bool>>(QString uuid)>& askIsNewAccount();
    // The spreadsheet network recovery's retry, awaited when the network comes back.
    static std::function<QCoro::Task<void>()>& spreadsheetNetworkRecovery();
    // The retry period of both tasks (600 s).
    static std::chrono::milliseconds retryInterval;
    // Stops the retry timers (tests).
    static void reset();
};

class NetworkListener {
  public:
    // Subscribes to reachability changes for the life of the process.
    static QCoro::Task<void> init();
    // One change event: a list containing `none` counts as disconnected. A list equal to the
    // previous one is not delivered again.
    static void onConnectivityChanged(const QList<ConnectivityKind>& kinds);
    static void reset();
};

// The application-wide event bus: events are delivered on a later turn of the event loop.
BroadcastStream<std::any>& kwEventBus();

}  // namespace qp
