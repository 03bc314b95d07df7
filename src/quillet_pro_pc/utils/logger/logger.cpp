/*
 * Holds one shared ConsoleLogger in a function-local slot, created on first use or replaced by the
 * test reset.
 */
#include "quillet_pro_pc/utils/logger/logger.h"

#include <memory>

namespace qp {

namespace {

std::unique_ptr<ConsoleLogger>& loggerSlot() {
    static std::unique_ptr<ConsoleLogger> slot;
    return slot;
}

}  // namespace

LogOptions loggerDefaultOptions() {
    LogOptions options;
    options.threshold = LoggerLevel;
    return options;
}

ConsoleLogger& logger() {
    // Initialised once, even with concurrent first calls; the check keeps a logger that a reset
    // installed earlier.
    static const bool created = [] {
        if (!loggerSlot()) {
            loggerSlot() = std::make_unique<ConsoleLogger>(loggerDefaultOptions());
        }
        return true;
    }();
    Q_UNUSED(created);
    return *loggerSlot();
}

void resetLoggerForTesting(std::optional<LogOptions> options, ConsoleLogger::Sink sink) {
    // Destroys the previous logger, so references taken from logger() before must not be used
    // afterwards.
    loggerSlot() = std::make_unique<ConsoleLogger>(options.value_or(loggerDefaultOptions()), std::move(sink));
}

}  // namespace qp
