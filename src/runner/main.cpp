// Program entry of Quillet_Pro_PC.
#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <cstdio>
#include <cstring>
#include <thread>

#include "fluxon_component/platform/memory_tuning.h"
#include "norvo_picture/dithers/cv_decode_limits.h"
#include "norvo_picture/dithers/pdf_helper.h"
#include "runner/font_configuration.h"
#include "runner/plugin_registrant.h"
#include "runner/security_bookmark_channel.h"

namespace {
using MessengerEntry = qp::BinaryMessenger* (*)();
using RunEntry = int (*)();

// The application library is loaded from this executable's own folder, never from the working
// directory or the loader's search path.
QString applicationLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libApp.so"));
}

// The PDF helper mode (started by the application itself, see PdfHelper): no window, no plug-ins,
// only the application library's helper entry on standard input and output.
int runPdfHelper(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLibrary library(applicationLibraryPath());
    const auto entry = library.load() ? reinterpret_cast<RunEntry>(library.resolve("qp_app_pdf_helper")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Quillet_Pro_PC: no PDF helper in %s: %s\n", qPrintable(library.fileName()),
                     qPrintable(library.errorString()));
        return 1;
    }
    return entry();
}
}  // namespace

int main(int argc, char** argv) {
    // Page-sized picture buffers stay with the allocator between prints instead of being mapped anew.
    qp::MemoryTuning::keepLargeBuffers();
    // Before the application library, and OpenCV with it, is loaded.
    qp::CvImageUtils::lowerOpenCvPixelLimit();
    if (argc > 1 && std::strcmp(argv[1], qp::PdfHelper::kModeArgument) == 0) {
        return runPdfHelper(argc, argv);
    }
    // Fontconfig reads its configuration and font caches (what the first window's text needs) on a helper
    // thread while Qt starts and the application library loads; it is done before the first window is built.
    std::thread fontConfiguration([] {
        if (FcConfig* config = qp::loadFontConfiguration()) {
            FcConfigSetCurrent(config);
            FcConfigDestroy(config);  // the current configuration keeps its own reference
        } else {
            FcInit();
        }
    });
    QApplication app(argc, argv);
    // Closing the last window ends the application.
    QApplication::setQuitOnLastWindowClosed(true);

    const QString libraryPath = applicationLibraryPath();
    QLibrary library(libraryPath);
    const bool loaded = library.load();
    fontConfiguration.join();
    if (!loaded) {
        std::fprintf(stderr, "Quillet_Pro_PC: cannot load %s: %s\n", qPrintable(libraryPath),
                     qPrintable(library.errorString()));
        return 1;
    }
    const auto messengerEntry = reinterpret_cast<MessengerEntry>(library.resolve("qp_app_messenger"));
    const auto runEntry = reinterpret_cast<RunEntry>(library.resolve("qp_app_run"));
    if (!messengerEntry || !runEntry) {
        std::fprintf(stderr, "Quillet_Pro_PC: %s has no application entry\n", qPrintable(libraryPath));
        return 1;
    }

    qp::BinaryMessenger* messenger = messengerEntry();
    qp::registerAllPlugins(messenger);
    qp::SecurityBookmarkChannel::shared().registerOn(messenger);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { qp::SecurityBookmarkChannel::shared().stopAll(); });

    // The application keeps its window hidden until its start-up shows it.
    return runEntry();
}
