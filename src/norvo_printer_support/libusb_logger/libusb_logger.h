// The USB log: a levelled console log that every piece of the USB transport writes to.
//
//     libusbLog().d("...");  libusbLog().i(...);  libusbLog().w(...);  libusbLog().e(...);
//     NorvoPrinterSupport::setLogLevel(LibusbLogLevel::error);   // rebuilds the filter
//
// There is one logger per thread (the USB worker thread has its own) and one global level per thread.
// A logger takes the global level of its thread when it is created; `setGlobalLevel` afterwards
// changes only the recorded level of an existing logger, never its filter (only `setLevel` does).
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <memory>

namespace qp {

// From least to most severe; `all` and `off` are the two ends used only for filtering.
enum class LibusbLogLevel { all, trace, debug, info, warning, error, fatal, off };

// "Level.error" and so on.
QString toString(LibusbLogLevel level);

// Decides by the message level alone whether a line is printed.
class LibusbLogFilter {
  public:
    virtual ~LibusbLogFilter() = default;
    virtual bool shouldLog(LibusbLogLevel level) const = 0;
    virtual QString name() const = 0;
};

class LibusbLogger {
  public:
    // The logger of the calling thread, created on first use.
    static LibusbLogger& instance();
    // Drops the calling thread's logger (the next use creates a new one); its global level stays.
    static void resetInstance();

    static void setGlobalLevel(LibusbLogLevel level);
    static LibusbLogLevel globalLevel();

    // Sets the global level and rebuilds the filter for `level`.
    void setLevel(LibusbLogLevel level);
    LibusbLogLevel level() const { return level_; }
    QString filterName() const { return filter_->name(); }

    void t(const QString& text) { log(LibusbLogLevel::trace, text); }
    void d(const QString& text) { log(LibusbLogLevel::debug, text); }
    void i(const QString& text) { log(LibusbLogLevel::info, text); }
    void w(const QString& text) { log(LibusbLogLevel::warning, text); }
    void e(const QString& text) { log(LibusbLogLevel::error, text); }
    void f(const QString& text) { log(LibusbLogLevel::fatal, text); }
    void log(LibusbLogLevel level, const QString& text);

    // Where console lines go (every thread); stderr when unset. Kept in the DependencyContainer (set
    // it on the UI thread; the reset removes it). For tests.
    static void setConsoleSink(std::function<void(const QString&)> sink);
    // Level of the library-wide default that the production filter passes at and above.
    static constexpr LibusbLogLevel kProductionDefaultLevel = LibusbLogLevel::trace;

    static std::unique_ptr<LibusbLogFilter> createFilter(LibusbLogLevel level);

    LibusbLogger(const LibusbLogger&) = delete;
    LibusbLogger& operator=(const LibusbLogger&) = delete;

  private:
    LibusbLogger();

    LibusbLogLevel level_;
    std::unique_ptr<LibusbLogFilter> filter_;
    QElapsedTimer sinceStart_;
};

inline LibusbLogger& libusbLog() { return LibusbLogger::instance(); }

// Prints one console line through the current sink.
void libusbConsolePrint(const QString& line);

// The USB transport's public settings.
class NorvoPrinterSupport {
  public:
    static void setLogLevel(LibusbLogLevel level) { LibusbLogger::instance().setLevel(level); }
};

// Lower-case hexadecimal text of a number, as the USB log lines write ids and endpoints.
inline QString usbHex(int v) { return QString::number(v, 16); }

}  // namespace qp
