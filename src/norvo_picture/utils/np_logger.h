// Console logger of the printer SDK.
#pragma once

#include <QDateTime>
#include <QString>
#include <type_traits>
#include <utility>

#include "fluxon_component/extensions/exception_text.h"

namespace qp {

// The printer SDK's one logger: plain console lines with a level tag. Messages below the level set
// with setLevel are dropped; a release build writes warnings and errors only. Pass a callable
// instead of a text to format the message only when its level is written (byte dumps).
class NPLogger {
  public:
    enum class Level { all = -1, trace = 0, debug, info, warning, error, off };

    static void trace(const QString& message) { write(Level::trace, message); }
    static void debug(const QString& message) { write(Level::debug, message); }
    static void info(const QString& message) { write(Level::info, message); }
    static void warning(const QString& message) { write(Level::warning, message); }
    static void error(const QString& message) { write(Level::error, message); }

    template <typename F>
    requires std::is_invocable_r_v<QString, F>
    static void trace(F&& format) { writeLazy(Level::trace, std::forward<F>(format)); }
    template <typename F>
    requires std::is_invocable_r_v<QString, F>
    static void debug(F&& format) { writeLazy(Level::debug, std::forward<F>(format)); }
    template <typename F>
    requires std::is_invocable_r_v<QString, F>
    static void error(F&& format) { writeLazy(Level::error, std::forward<F>(format)); }

    // Lowest level that is written (default: all).
    static void setLevel(Level level);
    static Level level();
    // Whether a message of this level is written now.
    static bool isEnabled(Level level);

  private:
    template <typename F>
    static void writeLazy(Level level, F&& format) {
        if (isEnabled(level)) {
            write(level, std::forward<F>(format)());
        }
    }
    static void write(Level level, const QString& message);
};

// The local time of day the print log lines carry (ISO 8601 with milliseconds).
inline QString nowText() { return QDateTime::currentDateTime().toString(Qt::ISODateWithMs); }

}  // namespace qp
