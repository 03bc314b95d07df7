/*
 * Filters log lines by level and writes those that pass to a console sink, or to stderr when none
 * is set. Logger and level are thread-local, so a level set on one thread leaves the others alone,
 * while the sink is shared by all threads under one mutex. log asks the current filter, formats
 * the line and hands it to libusbConsolePrint. createFilter prints there directly, so its own
 * lines appear at any level.
 */
#include "norvo_printer_support/libusb_logger/libusb_logger.h"

#include <QTime>
#include <cstdio>
#include <memory>
#include <mutex>

#include "fluxon_component/async/dependency_container.h"

namespace qp {

namespace {

thread_local std::unique_ptr<LibusbLogger> tInstance;
// Outlives the logger itself: after resetInstance the next logger on this thread starts from this
// value. A new thread begins at warning whatever the other threads have set.
thread_local LibusbLogLevel tGlobalLevel = LibusbLogLevel::warning;

// Guards both the published weak reference and the sink function inside the slot.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
// The console sink is kept in the DependencyContainer (set on the UI thread); every thread reaches it
// through a weak reference, so the container's reset removes it for all of them.
struct ConsoleSinkSlot {
    std::function<void(const QString&)> sink;
};
std::weak_ptr<ConsoleSinkSlot>& publishedSink() {
    static std::weak_ptr<ConsoleSinkSlot> slot;
    return slot;
}

// Filters compare these numbers, so the enumerators must stay in order of rising severity.
int rank(LibusbLogLevel level) { return static_cast<int>(level); }

class LevelFilter : public LibusbLogFilter {
  public:
    LevelFilter(LibusbLogLevel minimum, QString name) : minimum_(minimum), name_(std::move(name)) {}
    // The minimum itself passes: with warning as minimum, warning and error are logged and info is
    // not.
    bool shouldLog(LibusbLogLevel level) const override { return rank(level) >= rank(minimum_); }
    QString name() const override { return name_; }

  private:
    LibusbLogLevel minimum_;
    QString name_;
};

class OffFilter : public LibusbLogFilter {
  public:
    bool shouldLog(LibusbLogLevel) const override { return false; }
    QString name() const override { return QStringLiteral("OffFilter"); }
};

// Passes messages only in a debug build.
class DevelopmentFilter : public LibusbLogFilter {
  public:
    bool shouldLog(LibusbLogLevel level) const override {
#ifdef NDEBUG
        Q_UNUSED(level);
        return false;
#else
        return rank(level) >= rank(LibusbLogger::kProductionDefaultLevel);
#endif
    }
    QString name() const override { return QStringLiteral("DevelopmentFilter"); }
};

const char* label(LibusbLogLevel level) {
    switch (level) {
        case LibusbLogLevel::trace:
            return "TRACE";
        case LibusbLogLevel::debug:
            return "DEBUG";
        case LibusbLogLevel::info:
            return "INFO";
        case LibusbLogLevel::warning:
            return "WARNING";
        case LibusbLogLevel::error:
            return "ERROR";
        case LibusbLogLevel::fatal:
            return "FATAL";
        default:
            return "LOG";
    }
}

}  // namespace

QString toString(LibusbLogLevel level) {
    static const char* names[] = {"all", "trace", "debug", "info", "warning", "error", "fatal", "off"};
    // The names are indexed by the enumerator's value, so their order must match the enum; value 3
    // gives "Level.warning".
    return QStringLiteral("Level.") + QLatin1String(names[static_cast<int>(level)]);
}

void libusbConsolePrint(const QString& line) {
    std::function<void(const QString&)> current;
    {
        std::lock_guard lock(sinkMutex());
        if (const auto slot = publishedSink().lock()) {
            // Copied under the lock and called after it is released, so a sink may itself print or
            // replace the sink without deadlock. It runs on the logging thread, and several
            // threads may be in it at once.
            current = slot->sink;
        }
    }
    if (current) {
        current(line);
    } else {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
}

void LibusbLogger::setConsoleSink(std::function<void(const QString&)> s) {
    std::lock_guard lock(sinkMutex());
    // A slot already in the container is reused, so a later call replaces the function in place.
    // The container holds the lasting reference; once it lets go, the weak one expires and output
    // returns to stderr. An empty function has the same effect.
    const auto slot = DependencyContainer::instance().putIfAbsent<ConsoleSinkSlot>(
        {}, [] { return std::make_shared<ConsoleSinkSlot>(); });
    slot->sink = std::move(s);
    publishedSink() = slot;
}

// Runs inside the constructor, before tInstance is set, so it must print through
// libusbConsolePrint; going through instance() here would recurse.
std::unique_ptr<LibusbLogFilter> LibusbLogger::createFilter(LibusbLogLevel level) {
    libusbConsolePrint(QStringLiteral("[LibusbLogger] _createFilter: level=") + toString(level));
    std::unique_ptr<LibusbLogFilter> filter;
    switch (level) {
        case LibusbLogLevel::off:
            filter = std::make_unique<OffFilter>();
            break;
        case LibusbLogLevel::error:
        // Shares the error filter, so a logger set to fatal still prints error messages.
        case LibusbLogLevel::fatal:
            filter = std::make_unique<LevelFilter>(LibusbLogLevel::error, QStringLiteral("ErrorFilter"));
            break;
        case LibusbLogLevel::warning:
            filter = std::make_unique<LevelFilter>(LibusbLogLevel::warning, QStringLiteral("WarningFilter"));
            break;
        case LibusbLogLevel::info:
            filter = std::make_unique<LevelFilter>(LibusbLogLevel::info, QStringLiteral("InfoFilter"));
            break;
        case LibusbLogLevel::debug:
        case LibusbLogLevel::trace:
            filter = std::make_unique<DevelopmentFilter>();
            libusbConsolePrint(QStringLiteral("[LibusbLogger] using ") + filter->name());
            return filter;
        // Takes the levels that have no case of their own.
        default:
            filter = std::make_unique<LevelFilter>(kProductionDefaultLevel, QStringLiteral("ProductionFilter"));
            libusbConsolePrint(QStringLiteral("[LibusbLogger] using ") + filter->name() + QStringLiteral(" (default)"));
            return filter;
    }
    libusbConsolePrint(QStringLiteral("[LibusbLogger] using ") + filter->name());
    return filter;
}

LibusbLogger::LibusbLogger() : level_(tGlobalLevel), filter_(createFilter(tGlobalLevel)) { sinceStart_.start(); }

LibusbLogger& LibusbLogger::instance() {
    if (!tInstance) {
        tInstance.reset(new LibusbLogger());
    }
    return *tInstance;
}

void LibusbLogger::resetInstance() { tInstance.reset(); }

void LibusbLogger::setGlobalLevel(LibusbLogLevel level) {
    tGlobalLevel = level;
    if (tInstance) {
        tInstance->level_ = level;
    }
}

LibusbLogLevel LibusbLogger::globalLevel() { return tGlobalLevel; }

void LibusbLogger::setLevel(LibusbLogLevel level) {
    setGlobalLevel(level);
    // log consults only the filter, so this is the step that changes what gets printed;
    // setGlobalLevel alone updates the stored levels and leaves an existing filter in place.
    filter_ = createFilter(level);
}

void LibusbLogger::log(LibusbLogLevel level, const QString& text) {
    if (!filter_->shouldLog(level)) {
        return;
    }
    const qint64 ms = sinceStart_.elapsed();
    // The elapsed time counts from the creation of this thread's logger; 5007 ms prints as
    // +5.007s, the zero padding keeping the 7 from reading as 5.7. The text is inserted last so
    // that a "%1" inside it is not taken for a placeholder.
    libusbConsolePrint(QStringLiteral("%1 (+%2.%3s) [%4] %5")
                           .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")))
                           .arg(ms / 1000)
                           .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                           .arg(QLatin1String(label(level)))
                           .arg(text));
}

}  // namespace qp
