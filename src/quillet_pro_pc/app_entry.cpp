#include "quillet_pro_pc/app_entry.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "norvo_printer/dithers/pdf_helper.h"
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
    static int exitCode = 0;
    QTimer::singleShot(0, [] { qp::start(&exitCode); });
    const int rc = QApplication::exec();
    return exitCode != 0 ? exitCode : rc;
}

extern "C" int qp_app_pdf_helper() { return qp::PdfHelper::run(QCoreApplication::arguments()); }
