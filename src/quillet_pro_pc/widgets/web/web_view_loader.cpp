/*
 * Opens the web view library on request, looks up its factory function and calls it. The path
 * comes from a replaceable hook that is read on each create call, so a replacement counts from the
 * next call on.
 */
#include "quillet_pro_pc/widgets/web/web_view_loader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include "fluxon_component/async/container_hook.h"

namespace qp {

namespace {

// The folder of the library holding this code (the application library).
QString ownFolder() {
    Dl_info info{};
    // dladdr finds the loaded file that contains this function's address; if that fails, the
    // folder of the executable is used.
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) != 0 && info.dli_fname) {
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    }
    return QCoreApplication::applicationDirPath();
}

struct WebViewLibraryPathHook : ContainerHook<QString()> {
    static Function makeDefault() {
        return [] { return ownFolder() + QStringLiteral("/libweb_view.so"); };
    }
};

}  // namespace

std::function<QString()>& WebViewLoader::libraryPath() { return containerHook<WebViewLibraryPathHook>(); }

web::WebView* WebViewLoader::create(const web::WebViewEvents& events, QWidget* parent, QString* whyNot) {
    const QString path = libraryPath() ? libraryPath()() : QString();
    // The library stays loaded once opened (the engine cannot be unloaded).
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto create = reinterpret_cast<web::CreateWebViewFunction>(library.resolve(web::kCreateWebViewSymbol));
    // resolve() loads the library if needed, so a failed load and a missing symbol both end here.
    if (!create) {
        if (whyNot) {
            *whyNot = library.errorString();
        }
        return nullptr;
    }
    // The factory gets `whyNot` too, so it can report its own failure.
    return create(events, parent, whyNot);
}

}  // namespace qp
