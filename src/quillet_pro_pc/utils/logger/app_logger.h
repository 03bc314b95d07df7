// The application's console logger.
#pragma once

#include <QString>

#include <exception>

namespace qp {

class AppLogger {
public:
    static AppLogger& instance();

    static void info(const QString& message);
    static void warning(const QString& message);
    static void error(const QString& message, const std::exception* error = nullptr);
    static void network(const QString& message);

private:
    AppLogger() = default;
};

}  // namespace qp
