// The check for a newer application and what it shows: nothing, a download prompt, a download
// prompt that cannot be dismissed, toasts for a manual check, and the stored marker the small red
// dot next to the settings entries follows (widgets/new_version_red_dot.h).
//
// Downloading opens the address in the browser (http and https only); the application downloads
// and runs nothing itself. After a download it waits for the user to come back to it, checks again
// and offers to close this copy so that the new one can be installed.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "fluxon_component/models/version_check_result.h"
#include "quillet_pro_pc/core/network/api_response.h"
#include "ui_kit/palette/palette.h"

namespace qp {

class VersionUpdateAction {
  public:
    using Check = std::function<QCoro::Task<bool>(QWidget* context, bool manual)>;
    using Service = std::function<QCoro::Task<ApiResponse<VersionCheckResult>>()>;

    // Replaces the whole check (tests of its callers); none runs the real one.
    static Check& check();

    // Asks the server and handles the answer (marker, dialogs, toasts when `manual`): true when the
    // server answered and the answer was handled, false when the check failed.
    static QCoro::Task<bool> checkAndShow(QWidget* context, bool manual);
    // The real check with the given service.
    static QCoro::Task<bool> checkWith(QWidget* context, bool manual, Service service);
    // The version service on the shared client.
    static Service defaultService();
};

class VersionUpdateDialog {
  public:
    static constexpr qreal kWidth = 440;
    static constexpr qreal kHeight = 200;

    // The forced dialog (only "Download", never dismissed) when `force`, else the prompt ("Cancel"
    // and "Download", dismissible). Completes when the dialog closes.
    static QCoro::Task<void> show(QWidget* context, std::optional<QString> downloadUrl, bool force, QString message);
    // Opens the download, waits for the user to come back, checks again and, while an update still
    // holds, calls `beforeClosePrompt` and asks to close this copy.
    static QCoro::Task<void> downloadAndPromptClose(QWidget* context, QString downloadUrl,
                                                    std::function<void()> beforeClosePrompt,
                                                    VersionUpdateAction::Service service);
    // The dialog that asks to close this copy after the update ("Exit" only, never dismissed).
    static QCoro::Task<void> showCloseOldCopy(QWidget* context);

    // Opens an http or https address in the browser; false for a missing, blank or unparsable
    // address, another scheme, or when the system cannot open it.
    static bool openDownloadUrl(const std::optional<QString>& url);

    // Download flows still listening for the user's return.
    static int resumeListenerCount();

    // What "Exit" of the close-old-copy dialog does: the main window's closing flow without its
    // final question (each label tab is offered to the save flow first). Replaceable (tests; kept in
    // the DependencyContainer).
    static std::function<void(QWidget* context)>& exitApplication();
};

}  // namespace qp
