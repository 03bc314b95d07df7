#include "quillet_pro_pc/app_entry.h"

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "quillet_pro_pc/my_app.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

BinaryMessenger& appMessenger() {
    static auto* messenger = new BinaryMessenger();
    return *messenger;
}

namespace {
QCoro::Task<void> start(int* exitCode) {
    try {
        co_await appMain();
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
    QCoreApplication::setApplicationName(QStringLiteral("QuilletPro"));
    // The installed desktop entry, icon and AppStream metadata are named by this id: desktops match the
    // windows to the entry by it (the Wayland app id) and by the application name (the X11 window class).
    QGuiApplication::setDesktopFileName(QStringLiteral(QP_APP_ID));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral(QP_APP_ID), QIcon(QStringLiteral(":/assets/app_icon.svg"))));
    static int exitCode = 0;
    QTimer::singleShot(0, [] { qp::start(&exitCode); });
    const int rc = QApplication::exec();
    return exitCode != 0 ? exitCode : rc;
}
