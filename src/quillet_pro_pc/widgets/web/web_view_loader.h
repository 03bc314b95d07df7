// Creates embedded web views from the web view library, which is opened on the first request (the
// start never loads the web engine).
#pragma once

#include <QString>
#include <functional>

#include "web_view/web_view_api.h"

class QWidget;

namespace qp {

class WebViewLoader {
  public:
    // A new view inside `parent`, or null when the library cannot be opened or the engine cannot run
    // here; `whyNot` then says why (for the log).
    static web::WebView* create(const web::WebViewEvents& events, QWidget* parent, QString* whyNot = nullptr);
    // The library's file: by default "libweb_view.so" in the folder of the application library.
    // Replaceable (tests point it at their build's library or at nothing).
    static std::function<QString()>& libraryPath();
};

}  // namespace qp
