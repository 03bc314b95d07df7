#include "quillet_pro_pc/app_entry.h"

#include <png.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <vector>

#include "fluxon_component/platform/memory_tuning.h"
#include "norvo_picture/dithers/pdf_helper.h"
#include "norvo_picture/utils/worker.h"
#include "quillet_pro_pc/core/app_window.h"
#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/my_app.h"
#include "quillet_pro_pc/services/platform/app_messenger.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "ui_kit/accessibility/scroll_area_accessible.h"

namespace qp {

QImage decodeIconPng(const QByteArray& bytes) {
    if (bytes.size() > kIconPngMaxBytes) {
        return {};
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size()))) {
        return {};
    }
    QImage image;
    if (png.width <= png_uint_32(kIconPngMaxSide) && png.height <= png_uint_32(kIconPngMaxSide)) {
        png.format = PNG_FORMAT_RGBA;
        image = QImage(int(png.width), int(png.height), QImage::Format_RGBA8888);
    }
    if (image.isNull() || !png_image_finish_read(&png, nullptr, image.bits(), image.bytesPerLine(), nullptr)) {
        png_image_free(&png);
        return {};
    }
    return image;
}

void applyApplicationIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("QuilletPro"));
    // The installed desktop entry, icon and AppStream metadata are named by this id: desktops match the
    // windows to the entry by it (the Wayland app id) and by the application name (the X11 window class).
    QGuiApplication::setDesktopFileName(QStringLiteral(QP_APP_ID));
    // DevicePackageInfo reads the application's version from here.
    QCoreApplication::setApplicationVersion(GlobalParams::buildVersion());
}

namespace {
// The pictures of the window icon: the sizes of the application icon installed into the hicolor icon theme
// (the user's data folder first, then the system's), else the ones built in, up to 256 pixels a side (window
// managers show window icons far smaller; a 512-pixel picture would be a megabyte in this process and again
// at the window server). Read on a helper thread: no class of Qt's GUI is used here.
std::vector<QImage> applicationIconPictures() {
    const QString name = QStringLiteral(QP_APP_ID ".png");
    const QDir bundled(QStringLiteral(":/assets/app_icon"));  // <side>.png
    std::vector<QImage> pictures;
    for (const QString& file : bundled.entryList(QDir::Files)) {
        const QString side = QFileInfo(file).completeBaseName();
        const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                         QStringLiteral("icons/hicolor/%1x%1/apps/").arg(side) + name);
        QFile source(installed.isEmpty() ? bundled.filePath(file) : installed);
        QImage image = source.open(QIODevice::ReadOnly) && source.size() <= kIconPngMaxBytes
                           ? decodeIconPng(source.readAll())
                           : QImage();
        if (!image.isNull()) {
            pictures.push_back(std::move(image));
        }
    }
    return pictures;
}

// Sets the window icon once its pictures are decoded on a helper thread and the window has shown its first
// frame. Decoding them takes several milliseconds and handing them to the window server some more, so the
// window and its first view are shown first and the icon follows a moment later.
QCoro::Task<void> setWindowIconWhenDecoded() {
    auto decoding = runOnWorker(&applicationIconPictures);
    std::vector<QImage> pictures = co_await std::move(decoding);
    WindowManager::instance().window()->afterFirstFrame(qApp, [pictures = std::move(pictures)] {
        QIcon icon;
        for (const QImage& picture : pictures) {
            icon.addPixmap(QPixmap::fromImage(picture));
        }
        QApplication::setWindowIcon(icon);
    });
}

// The first view has loaded and been drawn this long after the start.
constexpr std::chrono::milliseconds kStartSettled{1000};

QCoro::Task<void> start(int* exitCode) {
    try {
        co_await appMain();
        // Memory the start used only for a moment is handed back once the first view is up.
        QTimer::singleShot(kStartSettled, qApp, [] { MemoryTuning::releaseFreeMemory(); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quillet Pro could not start: %s\n", e.what());
        *exitCode = 1;
        QCoreApplication::exit(1);
    }
}
}  // namespace

}  // namespace qp

extern "C" qp::BinaryMessenger* qp_app_messenger() { return &qp::appMessenger(); }

extern "C" int qp_app_run() {
    qp::applyApplicationIdentity();
    qp::installScrollAreaAccessible();
    static int exitCode = 0;
    QTimer::singleShot(0, [] {
        qp::start(&exitCode);
        qp::setWindowIconWhenDecoded();  // the window is not kept waiting for its icon
    });
    const int rc = QApplication::exec();
    // The per-user databases finish their queued statements and stop their threads now, while the
    // application still delivers the events that stop them: left to the end of the process they
    // would wait for a thread that is never told to stop, and the process would never end.
    qp::DatabaseService::resetInstance();
    qp::UserDatabaseService::resetInstance();
    qp::AppDatabase::resetInstances();
    return exitCode != 0 ? exitCode : rc;
}

extern "C" int qp_app_pdf_helper() { return qp::PdfHelper::run(QCoreApplication::arguments()); }
