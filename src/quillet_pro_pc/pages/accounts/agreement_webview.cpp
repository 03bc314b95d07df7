/*
 * Shows one web document in a dialog, with a stacked body that holds either the embedded web view
 * or a refresh page. The constructor builds the bar and both pages, then creates the view and
 * starts the load; after that the view's callbacks drive the state. A finished load takes down the
 * loading overlay, and a failed one also brings up the refresh page, whose action loads the
 * original address again. Title and back arrow follow from the view's history. A null view_ means
 * that no view could be created or that the page is being destroyed, so code checks it before use.
 */
#include "quillet_pro_pc/pages/accounts/agreement_webview.h"

#include <QApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/accessible_text.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "quillet_pro_pc/widgets/web/web_view_loader.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

AgreementWebview::AgreementWebview(DialogContext dialogContext, PageContext context, QString titleKey, QUrl url,
                                   QWidget* parent)
    : QWidget(parent), dialogContext_(dialogContext), titleKey_(std::move(titleKey)), url_(std::move(url)) {
    setAccessibleName(translate(titleKey_));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, Qt::white);
    setPalette(ground);

    // The direction is read once, here, to mirror the arrow images.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    AppButtonDarkIconOptions backOptions;
    backOptions.hoverIcon = Assets::dialogPopHover().hqImage(20, 20, std::nullopt, rtl);
    backOptions.pressedIcon = backOptions.hoverIcon;
    backOptions.iconSize = 20;
    // The button is made before the view, so its action looks up view_ at each click instead of
    // capturing it. It stays hidden until updateCanGoBack() finds history.
    back_ = AppButton::darkIconButton(
        Assets::dialogPop().hqImage(20, 20, std::nullopt, rtl),
        [this] {
            if (view_ && view_->canGoBack()) {
                view_->back();
            }
        },
        backOptions);
    back_->setObjectName(QStringLiteral("webBack"));
    AccessibleDescriptor::of(back_).name(translatedText(QStringLiteral("Back")));
    back_->hide();

    PDialogAppBarOptions barOptions;
    barOptions.title = translate(titleKey_);
    barOptions.leading = back_;
    bar_ = new PDialogAppBar(dialogContext_, context, barOptions, this);

    body_ = new QStackedWidget(this);
    viewHolder_ = new QWidget(body_);
    auto* holderLayout = new QVBoxLayout(viewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    body_->addWidget(viewHolder_);
    refreshView_ = new EmptyWidget(
        translate(QStringLiteral("Refresh")), [this] { refreshWebView(); }, body_);
    body_->addWidget(refreshView_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar_);
    column->addWidget(body_, 1);

    // Has to come after the bar and the body: it places the view in viewHolder_, switches body_ on
    // failure, and its callbacks touch back_ and bar_.
    createWebView();
    if (view_) {
        view_->load(url_);
    }
}

AgreementWebview::~AgreementWebview() {
    // The view may still report while it goes: nothing of this page answers any more.
    web::WebView* view = view_;
    // Cleared before the deletion, so a callback fired by the dying view finds null. Deleting the
    // view here, rather than leaving it to the QWidget destructor, means those callbacks still
    // meet a page whose members exist.
    view_ = nullptr;
    if (view && viewWidget_) {
        delete viewWidget_.data();
    }
    // Closing the dialog in the middle of a load would otherwise leave the loading overlay up,
    // since no load result will reach this page any more.
    dismissOverlay();
}

// The addresses are asked for when a dialog's content is built, not at registration. Titles are
// passed as untranslated keys because the page translates them itself, again after each language
// switch.
void AgreementWebview::registerDialogs() {
    AppNavigator::setDialogContent(AppDialog::privacyPolicy, [](const DialogContext& d, const PageContext& p) {
        return new AgreementWebview(d, p, QStringLiteral("Privacy Policy"), QUrl(AppNavigator::privacyPolicyUrl()));
    });
    AppNavigator::setDialogContent(AppDialog::userAgreement, [](const DialogContext& d, const PageContext& p) {
        return new AgreementWebview(d, p, QStringLiteral("User Agreement"), QUrl(AppNavigator::userAgreementUrl()));
    });
    AppNavigator::setDialogContent(AppDialog::pdfTutorial, [](const DialogContext& d, const PageContext& p) {
        return new AgreementWebview(d, p, QStringLiteral("Platform selection"), QUrl(ServerConfig::pdfTutorialUrl()));
    });
}

QString AgreementWebview::shownTitle() const { return bar_->titleLabel() ? bar_->titleLabel()->text() : QString(); }

// Runs from the constructor and again from refreshWebView() while view_ is still null, so a failed
// start can be retried. On failure it shows the refresh page itself, and callers only need to test
// view_.
void AgreementWebview::createWebView() {
    web::WebViewEvents events;
    events.loadStarted = [this](const QUrl& url) { onLoadStarted(url); };
    events.loadFinished = [this](const QUrl& url, const web::WebLoadResult& result) { onLoadFinished(url, result); };
    events.historyChanged = [this] { updateCanGoBack(); };
    QString whyNot;
    view_ = WebViewLoader::create(events, viewHolder_, &whyNot);
    if (!view_) {
        AppLogger::error(QStringLiteral("网页无法打开 ") + url_.toString(), whyNot);
        loadError_ = true;
        body_->setCurrentWidget(refreshView_);
        // The toast waits for the page to be in its dialog.
        QTimer::singleShot(0, this, [] { AppToast::error(translate(QStringLiteral("Data Error"))); });
        return;
    }
    viewWidget_ = view_->widget();
    viewHolder_->layout()->addWidget(viewWidget_);
}

void AgreementWebview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the page reappears; the title and the first overlay are set
    // up only once.
    if (firstFrameShown_) {
        return;
    }
    firstFrameShown_ = true;
    // Assistive technology hears the document's title, also while the bar shows the back arrow (the
    // dialog names itself by its visible title once set up, before the first frame).
    if (QPointer<DialogRoute> route = dialogContext_.route()) {
        // The route may ask for the title after this page is gone, hence the QPointer and the
        // empty fallback. Reading accessibleName() inside the function yields the current language
        // at each call.
        QPointer<AgreementWebview> self(this);
        route->setTitle([self] { return self ? self->accessibleName() : QString(); });
    }
    // Right after the first frame, unless the first load already ended.
    QTimer::singleShot(0, this, [this] {
        // A load that ended before this timer ran has already passed its dismissOverlay(), so an
        // overlay raised now would have no load left to take it down.
        if (view_ && !loadError_ && !firstLoadEnded_) {
            showOverlay();
        }
    });
}

void AgreementWebview::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setAccessibleName(translate(titleKey_));
        // The bar's title is set again through this call, which keeps it empty while the back
        // arrow is showing.
        updateCanGoBack();
    }
    QWidget::changeEvent(event);
}

void AgreementWebview::onLoadStarted(const QUrl& url) {
    if (!view_) {
        return;
    }
    AppLogger::info(QStringLiteral("网页开始加载 ") + url.toString());
    updateCanGoBack();
}

void AgreementWebview::onLoadFinished(const QUrl& url, const web::WebLoadResult& result) {
    if (!view_) {
        return;
    }
    // Set for failures too: what matters to the timer in showEvent() is that the load is over, not
    // how it ended.
    firstLoadEnded_ = true;
    if (result.ok) {
        dismissOverlay();
        AppLogger::info(QStringLiteral("网页加载完成 ") + url.toString());
        updateCanGoBack();
        return;
    }
    // A status of 0 means there is no HTTP answer to report, so the error text is logged instead.
    if (result.httpStatus != 0) {
        AppLogger::error(QStringLiteral("网页加载失败 ") + url.toString(),
                         QStringLiteral("HTTP ") + QString::number(result.httpStatus));
    } else {
        AppLogger::error(QStringLiteral("网页加载失败 ") + url.toString(), result.error);
    }
    failLoad();
}

void AgreementWebview::failLoad() {
    dismissOverlay();
    AppToast::error(translate(QStringLiteral("Data Error")));
    loadError_ = true;
    // Read before the switch, because hiding the web page moves the focus away from it. No focus
    // widget at all counts as focus in the page; focus elsewhere, such as on the close button, is
    // left alone.
    const bool focusInPage = viewHolder_->isAncestorOf(QApplication::focusWidget()) || !QApplication::focusWidget();
    body_->setCurrentWidget(refreshView_);
    if (focusInPage && refreshView_->actionButton()) {
        refreshView_->actionButton()->setFocus();
    }
}

void AgreementWebview::updateCanGoBack() {
    const bool canGoBack = view_ && view_->canGoBack();
    canGoBack_ = canGoBack;
    // Also read before the change: a hidden button loses its focus. If the arrow goes while it
    // holds the focus, the close button takes over, so keyboard users stay in the bar.
    const bool backHadFocus = back_->hasFocus();
    back_->setVisible(canGoBack);
    if (QLabel* title = bar_->titleLabel()) {
        title->setText(canGoBack ? QString() : translate(titleKey_));
    }
    if (backHadFocus && !canGoBack && bar_->closeButton()) {
        bar_->closeButton()->setFocus();
    }
}

void AgreementWebview::refreshWebView() {
    loadError_ = false;
    if (!view_) {
        createWebView();
        // createWebView() has already put up the refresh page and the error message again.
        if (!view_) {
            return;
        }
    }
    body_->setCurrentWidget(viewHolder_);
    // The focus was probably on the refresh button, which the switch has just hidden. viewHolder_
    // must be current first, since a hidden widget cannot take the focus at once.
    viewWidget_->setFocus();
    showOverlay();
    // Loads the address given at construction, not the one that failed, which may have been a link
    // followed inside the document.
    view_->load(url_);
}

// overlayUp_ pairs each showLoading() with one dismissLoading(). Repeated calls do nothing, and
// the page never dismisses a loading overlay that it did not raise itself.
void AgreementWebview::showOverlay() {
    if (!overlayUp_) {
        overlayUp_ = true;
        (void)KWSmartDialogUtils::showLoading();
    }
}

void AgreementWebview::dismissOverlay() {
    if (overlayUp_) {
        overlayUp_ = false;
        (void)KWSmartDialogUtils::dismissLoading();
    }
}

}  // namespace qp
