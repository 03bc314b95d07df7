// A web page inside a dialog: the user agreement, the privacy policy and the PDF tutorial. Its own
// title bar shows the title, or a back arrow while the page has history; the loading overlay covers
// the first load; a failed load shows "Refresh" instead of the page.
#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "web_view/web_view_api.h"

class QStackedWidget;

namespace qp {

class AppButton;
class EmptyWidget;

class AgreementWebview : public QWidget {
    Q_OBJECT
  public:
    // `titleKey` is looked up in the string table (and again after a language switch).
    AgreementWebview(DialogContext dialogContext, PageContext context, QString titleKey, QUrl url,
                     QWidget* parent = nullptr);
    ~AgreementWebview() override;

    // Installs the page as the content of the privacy policy, user agreement and PDF tutorial dialogs.
    static void registerDialogs();

    QUrl url() const { return url_; }
    bool canGoBack() const { return canGoBack_; }
    bool loadError() const { return loadError_; }
    PDialogAppBar* appBar() const { return bar_; }
    AppButton* backButton() const { return back_; }
    // The text the title bar shows (empty while there is history).
    QString shownTitle() const;
    EmptyWidget* refreshView() const { return refreshView_; }
    // The embedded view, null when the web engine could not be started.
    web::WebView* webView() const { return view_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void createWebView();
    void onLoadStarted(const QUrl& url);
    void onLoadFinished(const QUrl& url, const web::WebLoadResult& result);
    void failLoad();
    void updateCanGoBack();
    void refreshWebView();
    void showOverlay();
    void dismissOverlay();

    DialogContext dialogContext_;
    QString titleKey_;
    QUrl url_;
    PDialogAppBar* bar_ = nullptr;
    AppButton* back_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* viewHolder_ = nullptr;
    EmptyWidget* refreshView_ = nullptr;
    web::WebView* view_ = nullptr;
    QPointer<QWidget> viewWidget_;
    bool canGoBack_ = false;
    bool loadError_ = false;
    bool firstFrameShown_ = false;
    bool firstLoadEnded_ = false;
    bool overlayUp_ = false;
};

}  // namespace qp
