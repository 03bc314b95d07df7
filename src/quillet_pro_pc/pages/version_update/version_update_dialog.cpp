/*
 * Asks the server for a newer version, decides from the answer and the running version whether to
 * prompt, toast or only store the marker, and runs the download dialogs. checkAndShow hands over
 * to a replaceable hook or to checkWith, which awaits the service, updates the stored marker and
 * then awaits VersionUpdateDialog::show. Each dialog coroutine finishes only when its dialog has
 * closed, so a caller awaiting the check also waits for the user. Widgets may go while a coroutine
 * is suspended, so the checks hold them through QPointer and test them again after each wait that
 * matters.
 */
#include "quillet_pro_pc/pages/version_update/version_update_dialog.h"

#include <qcoro/qcorosignal.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <memory>

#include "data_bridge/device/device_info.h"
#include "fluxon_component/async/container_hook.h"
#include "fluxon_component/extensions/exception_text.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/apis/help_services.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

namespace {

const QString kTitle = QStringLiteral("New Version Upgrade");
const QString kFailedToCheck = QStringLiteral("Failed to check for updates");
const QString kDownloadFailed = QStringLiteral("Download Failed");

MessageConfirmOptions dialogOptions() {
    MessageConfirmOptions o;
    o.dialogWidth = VersionUpdateDialog::kWidth;
    o.dialogHeight = VersionUpdateDialog::kHeight;
    return o;
}

void openDownload(const std::optional<QString>& url) {
    if (!VersionUpdateDialog::openDownloadUrl(url)) {
        AppToast::warning(translate(kDownloadFailed));
    }
}

// Closes the window of `context`; the main tabs install their own exit (registerAppPages).
void defaultExit(QWidget* context) {
    if (QWidget* window = context ? context->window() : nullptr) {
        window->close();
    }
}

// Keeps a missing text apart from an empty one in the log: nullopt prints as null, an empty string
// as nothing.
QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

// Raised when a download flow connects its listener and lowered when that flow disconnects it, so
// the two places must stay paired.
int g_resumeListeners = 0;

}  // namespace

namespace {
// The struct's type selects the hook. It names no default, and checkAndShow treats an empty
// function as "run the real check".
struct VersionUpdateActionCheckHook : ContainerHook<QCoro::Task<bool>(QWidget*, bool)> {};
}  // namespace

VersionUpdateAction::Check& VersionUpdateAction::check() { return containerHook<VersionUpdateActionCheckHook>(); }

VersionUpdateAction::Service VersionUpdateAction::defaultService() {
    // The lambda is itself a coroutine and captures nothing, so its frame does not depend on the
    // closure still existing. The service is a local of that frame and lives until the answer has
    // arrived.
    return []() -> QCoro::Task<ApiResponse<VersionCheckResult>> {
        VersionUpdateService service;
        co_return co_await service.checkVersion();
    };
}

QCoro::Task<bool> VersionUpdateAction::checkAndShow(QWidget* context, bool manual) {
    // A copy of the hook is run, so replacing it during the await does not destroy the function in
    // progress.
    if (const Check run = check()) {
        co_return co_await run(context, manual);
    }
    co_return co_await checkWith(context, manual, defaultService());
}

QCoro::Task<bool> VersionUpdateAction::checkWith(QWidget* context, bool manual, Service service) {
    // The raw pointer must not be used after the first co_await, as the page can be closed while
    // the server is answering.
    QPointer<QWidget> ctx(context);
    std::exception_ptr failure;
    try {
        QCoro::Task<ApiResponse<VersionCheckResult>> asking = service();
        const ApiResponse<VersionCheckResult> response = co_await std::move(asking);
        AppLogger::info(QStringLiteral("检查更新返回: success=") + (response.success ? "true" : "false") +
                        QStringLiteral(" code=") + QString::number(response.code) + QStringLiteral(" data=") +
                        (response.data ? response.data->toString() : QStringLiteral("null")) + QStringLiteral(" msg=") +
                        orNull(response.msg));
        // A successful answer without data counts as a failed check too. Only a manual check tells
        // the user; an automatic one fails silently apart from the log.
        if (!response.success || !response.data) {
            if (manual) {
                AppToast::warning(translate(kFailedToCheck));
            }
            co_return false;
        }
        const VersionCheckResult& result = *response.data;
        // Code 1 forces the update and code 2 offers it. With any other code a newer version is
        // only marked, unless the user asked for the check.
        const bool needUpdate = result.updateCode == 1 || result.updateCode == 2;
        const bool force = result.updateCode == 1;
        const QString code = QString::number(result.updateCode);
        // The version comparison comes before the code: an answer with updateCode 1 whose version
        // is not newer than the running one opens no dialog and takes the stored marker back.
        if (!result.hasUpdateOver(GlobalParams::appversion())) {
            co_await AppSettingStorageService::setNewVersionNotify(std::nullopt);
            AppLogger::info(QStringLiteral("无需升级(updateCode=") + code + QStringLiteral(")，不弹窗"));
            if (manual) {
                AppToast::success(translate(QStringLiteral("Already the latest version")));
            }
            co_return true;
        }
        // The marker is stored before any dialog opens, so it holds even when the page has gone or
        // the user cancels the prompt.
        co_await AppSettingStorageService::markNewVersionFound();
        const QString message = response.msg.value_or(QString());
        if (needUpdate) {
            AppLogger::info(QStringLiteral("触发升级弹窗 needUpdate=true force=") + (force ? "true" : "false") +
                            QStringLiteral(" updateCode=") + code + QStringLiteral(" debugForce=false"));
            // Still true without a page to show the dialog on: the server answered and the marker
            // is stored.
            if (!ctx) {
                co_return true;
            }
            co_await VersionUpdateDialog::show(ctx, result.downloadUrl, force, message);
            co_return true;
        }
        AppLogger::info(QStringLiteral("版本号更新但未要求弹框(updateCode=") + code + QStringLiteral(", latest=") +
                        orNull(result.latestVersion) + QStringLiteral(")，manual=") + (manual ? "true" : "false"));
        // For example, updateCode 0 with a newer version: an automatic check ends here with the
        // marker alone, a manual one gets the dismissible prompt.
        if (manual && ctx) {
            const QString prompt =
                message.isEmpty() ? translate(QStringLiteral("A new version is available. Do you want to download it?"))
                                  : message;
            co_await VersionUpdateDialog::show(ctx, result.downloadUrl, false, prompt);
        }
        co_return true;
    } catch (...) {
        // Also catches what the service or a dialog throws while awaited, so a failure reaches
        // callers as false and not as an exception.
        failure = std::current_exception();
    }
    AppLogger::error(QStringLiteral("检查版本更新失败"), failure);
    if (manual && ctx) {
        AppToast::warning(translate(kFailedToCheck));
    }
    co_return false;
}

namespace {
struct ExitApplicationHook : ContainerHook<void(QWidget*)> {
    static Function makeDefault() { return &defaultExit; }
};
}  // namespace

std::function<void(QWidget*)>& VersionUpdateDialog::exitApplication() { return containerHook<ExitApplicationHook>(); }

int VersionUpdateDialog::resumeListenerCount() { return g_resumeListeners; }

bool VersionUpdateDialog::openDownloadUrl(const std::optional<QString>& url) {
    if (!url) {
        return false;
    }
    const QString text = url->trimmed();
    if (text.isEmpty()) {
        return false;
    }
    // Strict parsing refuses malformed text instead of repairing it. An address written without
    // its scheme parses as a bare path with an empty host, so the host test refuses it as well.
    const QUrl address(text, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty()) {
        return false;
    }
    // Compared in lower case against the two allowed schemes; an ftp address with a host passes
    // the tests above and stops here.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
    try {
        return QDesktopServices::openUrl(address);
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> VersionUpdateDialog::show(QWidget* context, std::optional<QString> downloadUrl, bool force,
                                            QString message) {
    MessageConfirmOptions o = dialogOptions();
    o.confirmButtonTitle = translate(QStringLiteral("Download"));
    // With both buttons and the barrier disabled, no control of a forced dialog dismisses it; all
    // three options are needed for that.
    if (force) {
        o.showCancelButton = false;
        o.showCloseButton = false;
        o.barrierDismissible = false;
    } else {
        o.cancelButtonTitle = translate(QStringLiteral("Cancel"));
        o.onCancel = [](const DialogContext& dialog, const PageContext&) { dialog.pop(); };
    }
    // The dialog stays open after "Download"; a forced one stays until the application quits.
    DialogCallback onDownload = [downloadUrl](const DialogContext&, const PageContext&) { openDownload(downloadUrl); };
    auto shown = PDialog::openMessageWithConfirm(context, message, std::move(onDownload), translate(kTitle), o);
    co_await shown;
}

QCoro::Task<void> VersionUpdateDialog::showCloseOldCopy(QWidget* context) {
    MessageConfirmOptions o = dialogOptions();
    o.confirmButtonTitle = translate(QStringLiteral("Exit"));
    o.showCancelButton = false;
    o.showCloseButton = false;
    o.barrierDismissible = false;
    QPointer<QWidget> ctx(context);
    DialogCallback onExit = [ctx](const DialogContext& dialog, const PageContext&) {
        // The hook is copied before the call and may be empty, in which case "Exit" does nothing.
        // If the page has gone, the dialog's own route stands in, so the exit still gets a widget
        // from which to find the window.
        if (const auto exitNow = exitApplication()) {
            exitNow(ctx ? ctx.data() : dialog.route());
        }
    };
    auto shown = PDialog::openMessageWithConfirm(
        context,
        translate(QStringLiteral(
            "After installing the latest version, please close the current app to complete the upgrade.")),
        std::move(onExit), translate(kTitle), o);
    co_await shown;
}

QCoro::Task<void> VersionUpdateDialog::downloadAndPromptClose(QWidget* context, QString downloadUrl,
                                                              std::function<void()> beforeClosePrompt,
                                                              VersionUpdateAction::Service service) {
    // Listens first, then opens the browser, waits for the return, asks the service again and only
    // then prompts. Connecting before the browser opens keeps a quick return from being missed.
    QPointer<QWidget> ctx(context);
    // The user coming back to the application (it becomes active again) completes this once.
    auto resumed = std::make_shared<OneShotSignal>();
    QMetaObject::Connection listener;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The signal object is also the connection's context, so the connection ends with it. The
        // lambda takes the raw pointer because a shared one would keep the object alive through
        // its own connection.
        listener = QObject::connect(app, &QGuiApplication::applicationStateChanged, resumed.get(),
                                    [resumed = resumed.get()](Qt::ApplicationState state) {
                                        if (state == Qt::ApplicationActive) {
                                            resumed->complete();
                                        }
                                    });
        ++g_resumeListeners;
    }
    std::exception_ptr failure;
    try {
        if (!openDownloadUrl(downloadUrl)) {
            AppToast::warning(translate(kDownloadFailed));
        } else {
            // The return may already have been noted while the address was being opened; awaiting
            // a signal that has already fired would never resume.
            if (!resumed->isCompleted()) {
                co_await qCoro(resumed.get(), &OneShotSignal::completed);
            }
            std::optional<VersionCheckResult> result;
            // Without a page or a service there is no second check, result stays empty and the
            // flow ends without a prompt. A failed answer ends it the same way.
            if (ctx && service) {
                QCoro::Task<ApiResponse<VersionCheckResult>> asking = service();
                const ApiResponse<VersionCheckResult> response = co_await std::move(asking);
                if (response.success) {
                    result = response.data;
                }
            }
            if (result && result->hasUpdateOver(GlobalParams::appversion()) && ctx) {
                if (beforeClosePrompt) {
                    beforeClosePrompt();
                }
                // Tested again because beforeClosePrompt is the caller's code and may close the
                // page.
                if (ctx) {
                    co_await showCloseOldCopy(ctx);
                }
            }
        }
    } catch (...) {
        // Kept for later so that the listener is removed first, whether the flow succeeded, was
        // refused or threw.
        failure = std::current_exception();
    }
    if (listener) {
        QObject::disconnect(listener);
        --g_resumeListeners;
    }
    if (failure) {
        AppLogger::error(QStringLiteral("下载后复查版本失败"), failure);
    }
}

}  // namespace qp
