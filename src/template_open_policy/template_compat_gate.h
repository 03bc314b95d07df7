// The open gate: turns an inspection result into open, open read-only, an update of the
// application, or a refusal, showing the gate dialog and checking for a newer version where needed.
//
// Everything the gate shows or asks goes through TemplateCompatGatePort, so that the application
// wires it to its dialogs, toasts, loading overlay, version service and text lookup, and tests
// script it without a screen.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_component/models/version_check_result.h"
#include "template_open_policy/template_reader_policy.h"

namespace qp {

// The service's answer: success means the server's code was 200.
struct VersionCheckResponse {
    bool success = false;
    std::optional<VersionCheckResult> data;
};

enum class GateToastKind { success, warning, error };

// The gate dialog: a modal frame with a title, a message, an optional confirm button and a cancel
// button that closes with result 0. Pressing confirm calls onConfirm (the dialog stays open).
struct TemplateCompatGateDialog {
    QString title;
    QString message;
    bool showConfirmButton = false;
    QString confirmButtonTitle;
    QString cancelButtonTitle;
    bool showCloseButton = false;
    bool barrierDismissible = false;
    double width = 440;
    double height = 200;
    std::function<void()> onConfirm;
};

class TemplateCompatGatePort {
  public:
    virtual ~TemplateCompatGatePort() = default;

    // Whether the screen that asked is still there.
    virtual bool isMounted() const = 0;
    virtual void showLoading() = 0;
    virtual void dismissLoading() = 0;
    // The version service; it may throw.
    virtual QCoro::Task<VersionCheckResponse> checkVersion() = 0;
    virtual QString appVersion() const = 0;
    // The localised text of an English source text, and with "%s" replaced in order by the args.
    virtual QString translate(const QString& source) const = 0;
    virtual QString translateWithArgs(const QString& source, const QStringList& args) const = 0;
    // Shows the dialog until it is closed (cancel gives 0, closeGateDialog its result); none when
    // it was closed otherwise.
    virtual QCoro::Task<std::optional<int>> showGateDialog(TemplateCompatGateDialog dialog) = 0;
    virtual void closeGateDialog(int result) = 0;
    virtual void showToast(GateToastKind kind, const QString& message) = 0;
    // Opens the download; when the application has been updated afterwards, calls onUpdated and
    // asks the user to close the running application. Errors are the port's own to log.
    virtual QCoro::Task<void> downloadAndPromptClose(QString url, std::function<void()> onUpdated) = 0;
    virtual void logError(const QString& message, const QString& error) = 0;
};

namespace TemplateCompatGate {

inline const QString kNewerVersionMessage =
    QStringLiteral("This template was saved by a newer version and cannot be opened correctly.");
inline const QString kUnsupportedFeaturesMessage = QStringLiteral(
    "This template contains features that this version does not fully support. Please update to the latest "
    "version to use it.");

// A null result opens. The port must stay alive while the gate and the update flow it starts run;
// hence the shared pointer.
QCoro::Task<TemplateCompatOpenDecision> check(std::shared_ptr<TemplateCompatGatePort> port,
                                              std::optional<TemplateCompatResult> result, TemplateOpenPolicy policy);

TemplateCompatUpdateAvailability resolveUpdateAvailability(const std::optional<VersionCheckResult>& versionCheck,
                                                           const QString& appVersion);

// The message when no update is available, by the writer id of the template.
QString noUpdateMessage(const TemplateCompatGatePort& port, const std::optional<QString>& writerApp);

// The update check behind the loading overlay; never throws (errors give unknown).
QCoro::Task<TemplateCompatUpdateAvailability> checkUpdateAvailability(std::shared_ptr<TemplateCompatGatePort> port);

// The application update flow started by the dialog's Update button.
QCoro::Task<void> runAppUpdate(std::shared_ptr<TemplateCompatGatePort> port, std::function<void()> onUpdated);

}  // namespace TemplateCompatGate

}  // namespace qp
