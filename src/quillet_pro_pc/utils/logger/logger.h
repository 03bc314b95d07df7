// The printer code's own console logger: same framed format as AppLogger, but only error lines pass
// its threshold, and like every console logger it writes in debug builds only.
#pragma once

#include <optional>

#include "quillet_pro_pc/utils/logger/console_logger.h"

namespace qp {

// The threshold of `logger()`.
inline constexpr LogLevel LoggerLevel = LogLevel::error;

// The logger, created on first use with threshold LoggerLevel and default settings otherwise.
ConsoleLogger& logger();

// The settings `logger()` is created with.
LogOptions loggerDefaultOptions();

// Tests only: recreates `logger()` with other options or another output; without arguments,
// restores the default.
void resetLoggerForTesting(std::optional<LogOptions> options = std::nullopt, ConsoleLogger::Sink sink = {});

}  // namespace qp
