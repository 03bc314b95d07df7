// Console logger of the printer SDK.
#pragma once

#include <QString>

namespace qp {

// The printer SDK's logger: plain console lines with a level tag.
class NPLogger {
public:
    enum class Level { trace = 0, debug, info, warning, error, off };

    static void trace(const QString& message);
    static void debug(const QString& message);
    static void info(const QString& message);
    static void warning(const QString& message);
    static void error(const QString& message);

    // Lowest level that is written (default: all).
    static void setLevel(Level level);
    static Level level();

private:
    static void write(Level level, const QString& message);
};

}  // namespace qp
