// The application's side of the template open gate: its dialog frame, toasts, loading overlay,
// text lookup and logger, with the version check and the download flow passed in.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "template_open_policy/template_compat_gate.h"

namespace qp {

class TemplateCompatGateAppPort : public TemplateCompatGatePort {
  public:
    using VersionCheck = std::function<QCoro::Task<VersionCheckResponse>()>;
    using DownloadAndPromptClose =
        std::function<QCoro::Task<void>(QWidget* context, QString url, std::function<void()> onUpdated)>;

    // The context is the screen that opens the template; the gate answers cancel once it is gone.
    // Without a check or a download flow, the application's version service and update flow serve.
    TemplateCompatGateAppPort(QWidget* context, VersionCheck checkVersion = {}, DownloadAndPromptClose download = {});

    // The version service on the shared client, as the gate reads it.
    static VersionCheck defaultVersionCheck();
    // The update flow of the version dialogs: open the download, wait for the user to come back,
    // check again and ask to close this copy.
    static DownloadAndPromptClose defaultDownloadAndPromptClose();

    bool isMounted() const override;
    void showLoading() override;
    void dismissLoading() override;
    QCoro::Task<VersionCheckResponse> checkVersion() override;
    QString appVersion() const override;
    QString translate(const QString& source) const override;
    QString translateWithArgs(const QString& source, const QStringList& args) const override;
    QCoro::Task<std::optional<int>> showGateDialog(TemplateCompatGateDialog dialog) override;
    void closeGateDialog(int result) override;
    void showToast(GateToastKind kind, const QString& message) override;
    QCoro::Task<void> downloadAndPromptClose(QString url, std::function<void()> onUpdated) override;
    void logError(const QString& message, const QString& error) override;

  private:
    QPointer<QWidget> context_;
    VersionCheck checkVersion_;
    DownloadAndPromptClose download_;
    DialogContext openDialog_;
};

}  // namespace qp
