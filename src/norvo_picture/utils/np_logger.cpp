/*
 * Filters log messages and prints them through Qt's debug and warning streams. A message must
 * reach two limits: the level set at run time, held in an atomic shared by all threads, and a
 * floor fixed when the program is built.
 */
#include "norvo_picture/utils/np_logger.h"

#include <QDebug>
#include <atomic>

namespace qp {

namespace {

std::atomic<int> gLevel{static_cast<int>(NPLogger::Level::all)};

#ifdef NDEBUG
constexpr NPLogger::Level kOutputFloor = NPLogger::Level::warning;
#else
constexpr NPLogger::Level kOutputFloor = NPLogger::Level::all;
#endif

const char* tagOf(NPLogger::Level level) {
    switch (level) {
        case NPLogger::Level::trace:
            return "[NP trace]";
        case NPLogger::Level::debug:
            return "[NP debug]";
        case NPLogger::Level::info:
            return "[NP info]";
        case NPLogger::Level::warning:
            return "[NP warning]";
        case NPLogger::Level::error:
            return "[NP error]";
        case NPLogger::Level::all:
        case NPLogger::Level::off:
            break;
    }
    return "[NP]";
}

}  // namespace

void NPLogger::setLevel(Level level) { gLevel.store(static_cast<int>(level)); }

NPLogger::Level NPLogger::level() { return static_cast<Level>(gLevel.load()); }

bool NPLogger::isEnabled(Level level) {
    // These two are limits, not message levels; without this test off, the highest value, would
    // pass the comparison below.
    if (level == Level::off || level == Level::all) {
        return false;
    }
    const int v = static_cast<int>(level);
    // With NDEBUG defined, setLevel(trace) still writes no info line, because info (2) is under
    // the warning floor (3).
    return v >= gLevel.load() && v >= static_cast<int>(kOutputFloor);
}

void NPLogger::write(Level level, const QString& message) {
    if (!isEnabled(level)) {
        return;
    }
    if (level >= Level::warning) {
        qWarning().noquote() << tagOf(level) << message;
    } else {
        qDebug().noquote() << tagOf(level) << message;
    }
}

}  // namespace qp
