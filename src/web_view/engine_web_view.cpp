// The web engine's view behind the plain interface of web_view_api.h. This is the only file that
// includes the engine's headers.
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "web_view/web_view_api.h"

// The global shared OpenGL context the engine draws with.
#include <QtGui/private/qopenglcontext_p.h>

namespace qp::web {
namespace {

// The engine's sandbox refuses to start for the superuser and ends the whole process when asked to.
// There it runs only when whoever started the application turned the sandbox off explicitly.
bool sandboxAllowsStart(QString* whyNot) {
    if (::geteuid() != 0 || qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1 ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"))) {
        return true;
    }
    if (whyNot) {
        *whyNot = QStringLiteral(
            "the web engine cannot run as root with its sandbox; start with QTWEBENGINE_DISABLE_SANDBOX=1 to allow it");
    }
    return false;
}

// The engine draws through the application's shared OpenGL context, which Qt makes at start only
// when asked before the application object exists. This library is opened long after that (the
// start never pays for OpenGL), so the context is made here, before the engine's first use, where
// the platform offers OpenGL at all.
void ensureSharedOpenGlContext() {
    if (qt_gl_global_share_context()) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create()) {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

class EngineWebView final : public QWebEngineView, public WebView {
  public:
    EngineWebView(const WebViewEvents& events, QWidget* parent) : QWebEngineView(parent), events_(events) {
        QWebEnginePage* page = this->page();
        // A page whose certificate does not verify is not shown.
        connect(page, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) { error.rejectCertificate(); });
        connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
            switch (info.status()) {
                case QWebEngineLoadingInfo::LoadStartedStatus:
                    if (events_.loadStarted) {
                        events_.loadStarted(info.url());
                    }
                    break;
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                case QWebEngineLoadingInfo::LoadFailedStatus: {
                    WebLoadResult result;
                    result.ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
                    if (!result.ok) {
                        result.error = info.errorString();
                        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                            result.httpStatus = info.errorCode();
                        }
                    }
                    if (events_.loadFinished) {
                        events_.loadFinished(info.url(), result);
                    }
                    break;
                }
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                    // Replaced by a newer load, which reports its own end.
                    break;
            }
        });
        connect(this, &QWebEngineView::urlChanged, this, [this] {
            if (events_.historyChanged) {
                events_.historyChanged();
            }
        });
    }

    QWidget* widget() override { return this; }
    void load(const QUrl& url) override { QWebEngineView::load(url); }
    bool canGoBack() const override { return history()->canGoBack(); }
    void back() override { QWebEngineView::back(); }

  private:
    WebViewEvents events_;
};

}  // namespace
}  // namespace qp::web

extern "C" __attribute__((visibility("default"))) qp::web::WebView* qp_create_web_view(
    const qp::web::WebViewEvents& events, QWidget* parent, QString* whyNot) {
    if (!qp::web::sandboxAllowsStart(whyNot)) {
        return nullptr;
    }
    qp::web::ensureSharedOpenGlContext();
    return new qp::web::EngineWebView(events, parent);
}
