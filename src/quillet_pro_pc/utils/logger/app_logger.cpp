#include "quillet_pro_pc/utils/logger/app_logger.h"

#include <QDebug>

namespace qp {

AppLogger& AppLogger::instance() {
    static AppLogger logger;
    return logger;
}

void AppLogger::info(const QString& message) {
#ifndef NDEBUG
    qInfo().noquote() << message;
#else
    Q_UNUSED(message);
#endif
}

void AppLogger::warning(const QString& message) {
#ifndef NDEBUG
    qWarning().noquote() << message;
#else
    Q_UNUSED(message);
#endif
}

void AppLogger::error(const QString& message, const std::exception* error) {
#ifndef NDEBUG
    if (error) {
        qCritical().noquote() << message << error->what();
    } else {
        qCritical().noquote() << message;
    }
#else
    Q_UNUSED(message);
    Q_UNUSED(error);
#endif
}

void AppLogger::network(const QString& message) {
    info(QStringLiteral("🌐 NETWORK: ") + message);
}

}  // namespace qp
