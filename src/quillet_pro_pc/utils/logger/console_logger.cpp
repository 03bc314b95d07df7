/*
 * Turns a log call into one framed text block and passes it to a replaceable sink.
 * ConsoleLogger::log filters by level, fills a LogRecord with stack lines and time, has
 * formatLogBlock lay it out, and calls the sink under a mutex. Stack lines come either from the
 * caller's text or from walking the current stack. The free functions keep no state of their own
 * beyond the start time fixed when the library loads.
 */
#include "quillet_pro_pc/utils/logger/console_logger.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <QMessageLogger>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace qp {

namespace {

// Initialised during static initialisation. The steady clock keeps elapsed times unaffected by
// changes to the system time.
const auto kProgramStart = std::chrono::steady_clock::now();

constexpr QChar kTopLeft = u'┌';
constexpr QChar kBottomLeft = u'└';
constexpr QChar kMiddleLeft = u'├';
constexpr QChar kVertical = u'│';
constexpr QChar kDoubleDivider = u'─';
constexpr QChar kSingleDivider = u'┄';

// The clamp keeps the fill count from going negative: 120 gives the corner plus 119 fill
// characters, and 0 or less gives the corner alone.
QString borderLine(QChar corner, QChar fill, int lineLength) {
    const int width = std::max(lineLength, 1);
    return QString(corner) + QString(width - 1, fill);
}

// Returns an empty string for a missing symbol, which captureStackLines shows as "<unknown>".
// Names that are not mangled C++ names, such as "main", make the demangler report a non-zero
// status and are returned as they are.
QString demangle(const char* name) {
    if (name == nullptr || *name == '\0') {
        return {};
    }
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the buffer must be released with free,
    // not delete.
    std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    if (status == 0 && out) {
        return QString::fromUtf8(out.get());
    }
    return QString::fromUtf8(name);
}

// Frames of the logging code itself, which the frame never shows.
bool isLoggingFrame(const QString& function) {
    // These are compared with demangled names, so renaming one of these classes or functions means
    // changing its prefix too.
    static const char* const kPrefixes[] = {
        "qp::captureStackLines", "qp::ConsoleLogger::", "qp::AppLogger::", "qp::logger()", "qp::LoggingInterceptor::",
    };
    for (const char* prefix : kPrefixes) {
        if (function.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

// Fatal maps to critical on purpose: Qt ends the process after handling a QtFatalMsg, and a log
// line must not do that.
QtMsgType qtTypeOf(LogLevel level) {
    switch (level) {
        case LogLevel::trace:
        case LogLevel::debug:
            return QtDebugMsg;
        case LogLevel::info:
            return QtInfoMsg;
        case LogLevel::warning:
            return QtWarningMsg;
        case LogLevel::error:
        case LogLevel::fatal:
        case LogLevel::off:
            return QtCriticalMsg;
    }
    return QtCriticalMsg;
}

// Reports a failure of the log output itself with plain console prints and no allocation.
void writeOutputFailure(const char* what) {
    std::fprintf(stderr, "Log output failed: %s\n", what);
    void* frames[32];
    // backtrace_symbols_fd writes straight to descriptor 2 (stderr), whereas backtrace_symbols
    // would allocate its result.
    const int count = ::backtrace(frames, 32);
    ::backtrace_symbols_fd(frames, count, 2);
}

}  // namespace

// An empty result means no marker; formatLogBlock then also leaves out the space that would follow
// it.
QString logLevelEmoji(LogLevel level) {
    switch (level) {
        case LogLevel::trace:
            return QString();
        case LogLevel::debug:
            return QStringLiteral("🐛");
        case LogLevel::info:
            return QStringLiteral("💡");
        case LogLevel::warning:
            return QStringLiteral("⚠️");
        case LogLevel::error:
            return QStringLiteral("⛔");
        case LogLevel::fatal:
            return QStringLiteral("👾");
        case LogLevel::off:
            return QString();
    }
    return QString();
}

// Hours are not wrapped at 24, and negative input counts as 0. For example, 3723045 ms gives 1
// hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds and 45 ms, so "+1:02:03.045".
QString formatElapsed(qint64 elapsedMs) {
    const qint64 ms = std::max<qint64>(elapsedMs, 0);
    const qint64 hours = ms / 3'600'000;
    const qint64 minutes = (ms / 60'000) % 60;
    const qint64 seconds = (ms / 1000) % 60;
    const qint64 millis = ms % 1000;
    return QStringLiteral("+%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(millis, 3, 10, QLatin1Char('0'));
}

qint64 elapsedSinceProgramStart() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProgramStart)
        .count();
}

// Each optional section adds its own divider after itself, so an omitted section leaves no stray
// divider. A record with only a one-line message gives three lines: top border, message, bottom
// border. An empty message still gives one content line, because split returns one empty part.
QStringList formatLogBlock(const LogRecord& record, int lineLength) {
    const QString side = QString(kVertical) + QLatin1Char(' ');
    const QString middle = borderLine(kMiddleLeft, kSingleDivider, lineLength);
    QStringList lines;
    lines << borderLine(kTopLeft, kDoubleDivider, lineLength);

    if (record.error) {
        const QString emoji = logLevelEmoji(record.level);
        for (const QString& line : record.error->split(QLatin1Char('\n'))) {
            lines << side + (emoji.isEmpty() ? line : emoji + QLatin1Char(' ') + line);
        }
        lines << middle;
    }
    if (!record.stackLines.isEmpty()) {
        for (const QString& line : record.stackLines) {
            lines << side + line;
        }
        lines << middle;
    }
    if (record.timeOfDay) {
        lines << side + record.timeOfDay->toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" (") +
                     formatElapsed(record.elapsedMs) + QLatin1Char(')');
        lines << middle;
    }
    const QString emoji = logLevelEmoji(record.level);
    for (const QString& line : record.message.split(QLatin1Char('\n'))) {
        lines << side + (emoji.isEmpty() ? line : emoji + QLatin1Char(' ') + line);
    }
    lines << borderLine(kBottomLeft, kDoubleDivider, lineLength);
    return lines;
}

// Walks at most 64 frames from the innermost outwards. Leading logging frames are skipped and do
// not count towards maxLines.
QStringList captureStackLines(int maxLines) {
    QStringList lines;
    if (maxLines <= 0) {
        return lines;
    }
    constexpr int kMaxFrames = 64;
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    // Once set, this stays set, so a logging function further out in the stack is still shown.
    bool inCaller = false;
    for (int i = 0; i < count && lines.size() < maxLines; ++i) {
        Dl_info info{};
        QString function;
        QString module;
        quintptr offset = 0;
        if (::dladdr(frames[i], &info) != 0) {
            function = demangle(info.dli_sname);
            if (info.dli_fname != nullptr) {
                module = QString::fromLocal8Bit(info.dli_fname).section(QLatin1Char('/'), -1);
            }
            // The offset from the module's load base stays the same when the module is loaded at
            // another address, which a raw address would not.
            offset = reinterpret_cast<quintptr>(frames[i]) - reinterpret_cast<quintptr>(info.dli_fbase);
        }
        if (!inCaller) {
            // The first frames belong to this function and the logger that called it.
            if (i == 0 || isLoggingFrame(function)) {
                continue;
            }
            inCaller = true;
        }
        const QString location =
            QStringLiteral("%1+0x%2").arg(module.isEmpty() ? QStringLiteral("?") : module).arg(offset, 0, 16);
        // Numbering uses the lines kept so far, so the first visible frame is #0. The two-string
        // arg() fills both places in one pass, so a percent sequence in the function name is not
        // taken for a placeholder.
        lines << QStringLiteral("#%1   %2 (%3)")
                     .arg(lines.size())
                     .arg(function.isEmpty() ? QStringLiteral("<unknown>") : function, location);
    }
    return lines;
}

// Blank lines do not use up the limit: "a", "", " b", "c" with a limit of 2 gives "a" and "b".
QStringList takeStackLines(const QString& stackTrace, int maxLines) {
    QStringList lines;
    if (maxLines <= 0) {
        return lines;
    }
    for (const QString& line : stackTrace.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        lines << trimmed;
        if (lines.size() >= maxLines) {
            break;
        }
    }
    return lines;
}

ConsoleLogger::ConsoleLogger(LogOptions options, Sink sink) : m_options(options), m_sink(std::move(sink)) {
    // Guarantees that log() can call m_sink without a check; calling an empty std::function would
    // throw.
    if (!m_sink) {
        m_sink = &ConsoleLogger::writeToQtConsole;
    }
}

void ConsoleLogger::writeToQtConsole(LogLevel level, const QString& block) {
    const QByteArray text = block.toUtf8();
    QMessageLogger logger;
    switch (qtTypeOf(level)) {
        // The block is passed as an argument to "%s", so percent signs in a message are not read
        // as format directives.
        case QtDebugMsg:
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", text.constData());
            break;
        default:
            logger.critical("%s", text.constData());
            break;
    }
}

bool ConsoleLogger::isEnabled(LogLevel level) const {
    // Off has the highest value and would pass any threshold, so it is rejected explicitly as a
    // message level. With threshold error (4), warning (3) is dropped and fatal (5) passes;
    // threshold off (6) drops everything.
    return m_options.debugBuild && level != LogLevel::off && level >= m_options.threshold;
}

void ConsoleLogger::log(LogLevel level, const QString& message, const std::optional<QString>& error,
                        const QString& stackTrace) {
    // Checked first so that a dropped message costs no stack walk or formatting.
    if (!isEnabled(level)) {
        return;
    }
    try {
        LogRecord record;
        record.level = level;
        record.message = message;
        record.error = error;
        // The presence of an error text decides the count, not the level: error() without one uses
        // methodCount.
        const int stackCount = error ? m_options.errorMethodCount : m_options.methodCount;
        record.stackLines =
            stackTrace.trimmed().isEmpty() ? captureStackLines(stackCount) : takeStackLines(stackTrace, stackCount);
        if (m_options.printTime) {
            record.timeOfDay = QTime::currentTime();
            record.elapsedMs = elapsedSinceProgramStart();
        }
        const QString block = formatLogBlock(record, m_options.lineLength).join(QLatin1Char('\n'));
        // Only the sink call is serialised; formatting runs in parallel. The mutex is not
        // recursive, so a sink must not log through the same logger.
        std::lock_guard lock(m_writeMutex);
        m_sink(level, block);
    } catch (const std::exception& e) {
        writeOutputFailure(e.what());
    } catch (...) {
        writeOutputFailure("unknown error");
    }
}

}  // namespace qp
