// The in-app web pages (agreements, PDF tutorial) with the real web engine, on an X server, against
// the loopback server: the title bar following the page's history, the loading overlay, failed loads
// and "Refresh", the pages the shell installs, and a picture of the page as drawn.
#include "quillet_pro_pc/pages/accounts/agreement_webview.h"

#include <QAccessible>
#include <QDir>
#include <QScreen>
#include <QTest>

#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/web/web_view_loader.h"
#include "shell_pages_fixture.h"

namespace qp::test {
namespace {

HttpTestResponse html(const QByteArray& body, int status = 200) {
    HttpTestResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = body;
    return response;
}

// A page whose link has the keyboard focus once it loaded.
const QByteArray kFirstPage =
    "<html><head><title>first</title></head><body><a id='next' href='second.html'>next</a>"
    "<script>window.addEventListener('load', () => document.getElementById('next').focus());</script>"
    "</body></html>";
const QByteArray kSecondPage = "<html><head><title>second</title></head><body>second</body></html>";

class AgreementWebEngine : public ShellPagesFixture {
  protected:
    void SetUp() override {
        ShellPagesFixture::SetUp();
        savedLibrary_ = WebViewLoader::libraryPath();
        WebViewLoader::libraryPath() = [] { return QStringLiteral(QP_WEB_VIEW_LIBRARY); };
        LogOptions options = AppLogger::defaultOptions();
        options.debugBuild = true;
        AppLogger::resetForTesting(options, [this](LogLevel, const QString& block) { log += block + u'\n'; });
        window_.resize(1000, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override {
        ShellPagesFixture::TearDown();
        AgreementWebview::registerDialogs();
        AppLogger::resetForTesting();
        WebViewLoader::libraryPath() = savedLibrary_;
    }

    // Opens the privacy policy dialog showing `path` of the loopback server.
    AgreementWebview* open(const QString& path) {
        const QUrl url = server.url(path);
        AppNavigator::setDialogContent(AppDialog::privacyPolicy, [url](const DialogContext& d, const PageContext& p) {
            return new AgreementWebview(d, p, QStringLiteral("Privacy Policy"), url);
        });
        AppNavigator::showPrivacyPolicyDialog(&window_);
        DialogRoute* route = top();
        return route ? route->findChild<AgreementWebview*>() : nullptr;
    }
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const RecordedRequest& r : server.requests()) {
            n += r.path == path;
        }
        return n;
    }
    static bool shows(AgreementWebview* page, QWidget* part) {
        return part && part->isVisible() && page->isAncestorOf(part);
    }
    void press(QWidget* control) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Space);
    }

    // Processes events until `done`, for as long as the engine moves: the page logs every load the
    // engine starts and ends, and the server records every request. The engine's own start (a process
    // of its own, slow on a busy machine) logs nothing, so the quiet time allowed covers it.
    bool waitForEngine(const std::function<bool()>& done) {
        return spinWhileProgressing(
            done, [&] { return log.size() + qsizetype(server.requests().size()); }, std::chrono::seconds(90));
    }

    std::function<QString()> savedLibrary_;
    QString log;
};

TEST_F(AgreementWebEngine, FollowingALinkShowsTheBackArrowAndGoingBackTheTitleAgain) {
    server.route("GET", "/doc/first.html", html(kFirstPage));
    server.route("GET", "/doc/second.html", html(kSecondPage));
    AgreementWebview* page = open(QStringLiteral("/doc/first.html"));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->webView(), nullptr);
    EXPECT_EQ(page->shownTitle(), QStringLiteral("Privacy Policy"));
    EXPECT_FALSE(page->backButton()->isVisible());

    // Return on the focused link follows it: the arrow replaces the title.
    ASSERT_TRUE(waitForEngine([] { return !SmartDialog::isLoadingShown(); }));
    // (The X server has no window manager: the window's own focus widget is where the keys go.)
    QWidget* view = page->webView()->widget();
    QWidget* keys = view->focusProxy() ? view->focusProxy() : view;
    keys->setFocus();
    // The link takes the focus in the page's load handler, which may run after the key came: Return
    // again only while the engine has not started on the second page (nor asked the server for it), each
    // time waiting longer, so that a slow engine does not get the key twice.
    const QString second = server.url(QStringLiteral("/doc/second.html")).toString();
    const auto following = [&] {
        return log.contains(QStringLiteral("网页开始加载 ") + second) ||
               requestsTo(QStringLiteral("/doc/second.html")) > 0;
    };
    std::chrono::milliseconds tryFor(1000);
    ASSERT_TRUE(waitForEngine([&] {
        if (following()) {
            return true;
        }
        QTest::keyClick(keys, Qt::Key_Return);
        const bool followed = spinUntil(following, tryFor);
        tryFor = std::min<std::chrono::milliseconds>(tryFor * 2, std::chrono::seconds(8));
        return followed;
    }));
    ASSERT_TRUE(waitForEngine([&] { return page->canGoBack(); }));
    ASSERT_TRUE(waitForEngine([&] { return requestsTo(QStringLiteral("/doc/second.html")) >= 1; }));
    EXPECT_TRUE(page->backButton()->isVisible());
    EXPECT_EQ(page->shownTitle(), QString());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(top())->text(QAccessible::Name), QStringLiteral("Privacy Policy"));

    // Back by keyboard: the first page again, with its title and no arrow; the focus stays in the dialog.
    press(page->backButton());
    ASSERT_TRUE(waitForEngine([&] { return !page->canGoBack(); }));
    EXPECT_FALSE(page->backButton()->isVisible());
    EXPECT_EQ(page->shownTitle(), QStringLiteral("Privacy Policy"));
    EXPECT_TRUE(top()->isAncestorOf(window_.focusWidget()));
    EXPECT_FALSE(page->loadError());
    EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
    EXPECT_TRUE(log.contains(server.url(QStringLiteral("/doc/second.html")).toString()));
    EXPECT_EQ(toast(), std::make_pair(QString(), QString()));
}

TEST_F(AgreementWebEngine, TheOverlayCoversTheFirstLoadAndEveryFailureOffersRefresh) {
    struct Case {
        const char* name;
        HttpTestResponse failure;  // none: the server is gone
        bool serverGone;
        const char* logged;
    };
    const Case cases[] = {
        {"not found", html("<html><body>missing</body></html>", 404), false, "HTTP 404"},
        {"server error", html("<html><body>broken</body></html>", 500), false, "HTTP 500"},
        {"no connection", HttpTestResponse::stalled(), true, "网页加载失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/doc/%1.html").arg(QString::fromLatin1(c.name).replace(u' ', u'_'));
        server.clearRequests();
        log.clear();
        server.route("GET", path, c.failure);
        AgreementWebview* page = open(path);
        ASSERT_NE(page, nullptr);
        // The overlay shows from the first frame until the load ends.
        ASSERT_TRUE(waitForEngine([] { return SmartDialog::isLoadingShown(); }));
        ASSERT_TRUE(waitForEngine([&] { return !server.requests().empty(); }));
        if (c.serverGone) {
            EXPECT_TRUE(SmartDialog::isLoadingShown());
            server.goAway();
        }
        ASSERT_TRUE(waitForEngine([&] { return page->loadError(); }));
        EXPECT_TRUE(shows(page, page->refreshView()));
        EXPECT_EQ(toast(), std::make_pair(QStringLiteral("error"), translate(QStringLiteral("Data Error"))));
        EXPECT_TRUE(spinUntil([] { return !SmartDialog::isLoadingShown(); }));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.toStdString();
        EXPECT_TRUE(log.contains(server.url(path).toString()));
        EXPECT_EQ(window_.focusWidget(), page->refreshView()->actionButton());

        // "Refresh" by keyboard: the overlay again, the same address loaded again, the page back.
        if (c.serverGone) {
            ASSERT_TRUE(server.comeBack());
        }
        server.route("GET", path, html(kSecondPage));
        const int before = requestsTo(path);
        press(page->refreshView()->actionButton());
        EXPECT_FALSE(page->loadError());
        EXPECT_TRUE(SmartDialog::isLoadingShown());
        ASSERT_TRUE(waitForEngine([&] { return requestsTo(path) == before + 1; }));
        ASSERT_TRUE(waitForEngine([] { return !SmartDialog::isLoadingShown(); }));
        EXPECT_FALSE(page->loadError());
        EXPECT_TRUE(shows(page, page->webView()->widget()));
        EXPECT_TRUE(page->isAncestorOf(window_.focusWidget()));
        top()->pop();
        ASSERT_TRUE(spinUntil([&] { return openDialogs() == 0; }));
    }
}

TEST_F(AgreementWebEngine, TheShellOpensItsDocumentsInThePage) {
    AgreementWebview::registerDialogs();
    struct Case {
        const char* title;
        std::function<QCoro::Task<void>(QWidget*)> show;
        QString url;
    };
    const Case cases[] = {
        {"Privacy Policy", &AppNavigator::showPrivacyPolicyDialog, AppNavigator::privacyPolicyUrl()},
        {"User Agreement", &AppNavigator::showUserAgreementDialog, AppNavigator::userAgreementUrl()},
        {"Platform selection", &AppNavigator::pdfTutorialDialog, ServerConfig::pdfTutorialUrl()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.show(&window_);
        DialogRoute* route = top();
        ASSERT_NE(route, nullptr);
        auto* page = route->findChild<AgreementWebview*>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->shownTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(page->url(), QUrl(c.url));
        // Closed while its page loads (the address is not the loopback server's): the page goes with
        // its dialog, and its loading overlay at once, whatever the load does.
        const QPointer<AgreementWebview> closed(page);
        route->pop();
        EXPECT_EQ(openDialogs(), 0);
        settle();
        EXPECT_TRUE(closed.isNull());
        EXPECT_FALSE(SmartDialog::isLoadingShown());
    }
}

TEST_F(AgreementWebEngine, ThePageIsDrawnInsideItsDialog) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.webengine)";
    }
    server.route("GET", "/doc/red.html", html("<html><body style='background:#ff0000;margin:0'>&nbsp;</body></html>"));
    AgreementWebview* page = open(QStringLiteral("/doc/red.html"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    ASSERT_TRUE(waitForEngine([] { return !SmartDialog::isLoadingShown(); }));
    QWidget* view = page->webView()->widget();
    const QPoint inside = view->mapTo(&window_, view->rect().center());
    QImage shot;
    // The engine draws on its own schedule: wait until its red reached the screen.
    const bool red = waitForEngine([&] {
        shot = window_.screen()->grabWindow(window_.winId()).toImage();
        const QColor c = shot.pixelColor(inside);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    });
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/agreement_webview_xvfb.png")));
    EXPECT_TRUE(red);
}

}  // namespace
}  // namespace qp::test
