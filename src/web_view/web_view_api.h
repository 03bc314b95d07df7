// The embedded web page behind a plain interface. The web engine is heavy to load, so it lives in a
// library of its own (libweb_view.so, next to the application library) that the application opens
// with QLibrary when a web page first shows, and whose one entry point creates the views:
//
//   auto create = reinterpret_cast<web::CreateWebViewFunction>(library.resolve(web::kCreateWebViewSymbol));
//   web::WebView* view = create(events, parent);   // owned by `parent` through view->widget()
//   view->load(url);
//
// Nothing here refers to the engine's types, so including this header loads nothing.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace qp::web {

// How a load ended: `httpStatus` is the server's status for an HTTP error answer, else 0.
struct WebLoadResult {
    bool ok = false;
    int httpStatus = 0;
    QString error;
};

// What a view reports, on the UI thread.
struct WebViewEvents {
    std::function<void(const QUrl& url)> loadStarted;
    std::function<void(const QUrl& url, const WebLoadResult& result)> loadFinished;
    // The page's address or history changed.
    std::function<void()> historyChanged;
};

class WebView {
  public:
    virtual ~WebView() = default;
    // The view's widget; deleting it deletes the view.
    virtual QWidget* widget() = 0;
    virtual void load(const QUrl& url) = 0;
    virtual bool canGoBack() const = 0;
    virtual void back() = 0;
};

// The library's entry point: a new view inside `parent`. Refuses (returns null) when the engine
// cannot run in this process; `whyNot` then says why.
using CreateWebViewFunction = WebView* (*)(const WebViewEvents& events, QWidget* parent, QString* whyNot);
inline constexpr const char* kCreateWebViewSymbol = "qp_create_web_view";

}  // namespace qp::web
