// The application's console logger: every service writes its diagnostics through it. Messages go
// to the process console as framed blocks, in debug builds only.
#pragma once

#include <QString>
#include <exception>
#include <memory>
#include <optional>

#include "fluxon_component/extensions/exception_text.h"
#include "quillet_pro_pc/utils/logger/console_logger.h"

namespace qp {

class AppLogger {
  public:
    // The singleton, created with its console logger on first access.
    static AppLogger& instance();

    static void info(const QString& message);
    static void warning(const QString& message);
    // An error with an optional error object (its what() text is shown) and an optional stack trace
    // text; the frame then shows up to 8 stack lines.
    static void error(const QString& message, const std::exception* error = nullptr, const QString& stackTrace = {});
    static void error(const QString& message, const std::exception_ptr& error, const QString& stackTrace = {});
    // An error whose error object is only known by its text.
    static void error(const QString& message, const QString& errorText, const QString& stackTrace = {});
    // Debug level, written as "🌐 NETWORK: " followed by the message.
    static void network(const QString& message);

    // The console logger the operations above write through.
    ConsoleLogger& console() { return *m_logger; }

    // The settings the console logger is created with.
    static LogOptions defaultOptions();

    // Tests only: recreates the console logger with other options or another output; without
    // arguments, restores the default logger.
    static void resetForTesting(std::optional<LogOptions> options = std::nullopt, ConsoleLogger::Sink sink = {});

  private:
    AppLogger();
    void initLogger(const LogOptions& options, ConsoleLogger::Sink sink);

    std::unique_ptr<ConsoleLogger> m_logger;
};

}  // namespace qp
