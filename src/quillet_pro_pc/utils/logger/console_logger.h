// A console logger that writes each message as one framed block: the caller's stack lines, the
// error (when there is one), the time stamp and the message, inside a box of line characters.
#pragma once

#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <mutex>
#include <optional>

namespace qp {

enum class LogLevel { trace = 0, debug = 1, info = 2, warning = 3, error = 4, fatal = 5, off = 6 };

// True when this library was built without NDEBUG (a debug build).
#ifdef NDEBUG
inline constexpr bool kIsDebugBuild = false;
#else
inline constexpr bool kIsDebugBuild = true;
#endif

struct LogOptions {
    // Messages below this level are dropped.
    LogLevel threshold = LogLevel::trace;
    // Width of the frame's border lines in characters.
    int lineLength = 120;
    // Stack lines shown for a message without an error object, and for one with an error object.
    int methodCount = 2;
    int errorMethodCount = 8;
    // Whether the frame shows the time of day and the time elapsed since the program started.
    bool printTime = true;
    // The development filter: messages pass only when this is true, which it is in debug builds.
    // Tests set it to check what a release build writes.
    bool debugBuild = kIsDebugBuild;

    bool operator==(const LogOptions&) const = default;
};

// Everything one framed block shows; built by the logger, formatted by formatLogBlock.
struct LogRecord {
    LogLevel level = LogLevel::info;
    QString message;
    // The error object's text form, when one was given.
    std::optional<QString> error;
    // Stack lines already cut to the number the frame shows.
    QStringList stackLines;
    // Time stamp; absent when the logger prints no time.
    std::optional<QTime> timeOfDay;
    qint64 elapsedMs = 0;

    bool operator==(const LogRecord&) const = default;
};

// The lines of one framed block. Border lines are exactly `lineLength` characters wide; content
// lines start with the frame's side character and are not wrapped.
QStringList formatLogBlock(const LogRecord& record, int lineLength = 120);

// The level's marker shown in front of each message line.
QString logLevelEmoji(LogLevel level);

// Elapsed time as "+h:mm:ss.zzz".
QString formatElapsed(qint64 elapsedMs);

// Milliseconds since this program started (measured from the loading of this library).
qint64 elapsedSinceProgramStart();

// Stack lines of the current thread, "#0   function (module+0xoffset)", starting at the first
// frame outside the logging code; at most `maxLines` lines.
QStringList captureStackLines(int maxLines);

// Up to `maxLines` non-empty lines of a given stack trace text, numbered as it numbers them.
QStringList takeStackLines(const QString& stackTrace, int maxLines);

class ConsoleLogger {
  public:
    // Receives one finished block (lines joined by '\n') with its level.
    using Sink = std::function<void(LogLevel level, const QString& block)>;

    explicit ConsoleLogger(LogOptions options = {}, Sink sink = {});

    // The default output: the Qt message system (qDebug, qInfo, qWarning, qCritical), which goes
    // to the process console unless the application installed a message handler.
    static void writeToQtConsole(LogLevel level, const QString& block);

    const LogOptions& options() const { return m_options; }

    // Whether a message of this level is written at all.
    bool isEnabled(LogLevel level) const;

    // Writes one message. `error` is the text form of an error object; `stackTrace` a stack trace
    // text handed in by the caller (when empty, the current stack is shown). Never throws.
    void log(LogLevel level, const QString& message, const std::optional<QString>& error = std::nullopt,
             const QString& stackTrace = {});

    void trace(const QString& message) { log(LogLevel::trace, message); }
    void debug(const QString& message) { log(LogLevel::debug, message); }
    void info(const QString& message) { log(LogLevel::info, message); }
    void warning(const QString& message) { log(LogLevel::warning, message); }
    void error(const QString& message, const std::optional<QString>& error = std::nullopt,
               const QString& stackTrace = {}) {
        log(LogLevel::error, message, error, stackTrace);
    }

  private:
    LogOptions m_options;
    Sink m_sink;
    // Keeps blocks whole when a worker thread logs at the same time as the UI thread.
    std::mutex m_writeMutex;
};

}  // namespace qp
