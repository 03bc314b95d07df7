/*
 * Checks how log calls become framed text blocks, from the pure formatting functions up to the two
 * global loggers. The formatting tests feed fixed records and compare whole lines. The logger
 * tests put a Capture sink in place of the console and take the written blocks apart by their
 * borders and stack lines. AppLogger and logger() keep global state, so a test that gives them a
 * sink on local data must reset them before that data is gone. Build mode is set through the
 * options, which lets one test binary cover both debug and release behaviour.
 */
#include "quillet_pro_pc/utils/logger/console_logger.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <stdexcept>
#include <vector>

#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/utils/logger/logger.h"

namespace qp {
namespace {

// One block as the sink received it, split at its line breaks. Index 0 is the top border and the
// last line the bottom border, so the last message line is at size() - 2.
struct Written {
    LogLevel level;
    QStringList lines;
};

// Collects what a logger writes.
struct Capture {
    std::vector<Written> blocks;
    // The sink holds a pointer to this Capture, which must therefore outlive the logger using it
    // and must not be moved meanwhile.
    ConsoleLogger::Sink sink() {
        return [this](LogLevel level, const QString& block) {
            blocks.push_back({level, block.split(QLatin1Char('\n'))});
        };
    }
};

// The application logger's settings as a debug build has them.
LogOptions debugOptions() {
    LogOptions options = AppLogger::defaultOptions();
    // Without this the outcome would depend on how the tests were built, as a release build writes
    // nothing.
    options.debugBuild = true;
    return options;
}

// The lines between the top border and the first middle border.
QStringList firstSection(const QStringList& lines) {
    QStringList out;
    // Index 1 skips the top border. The bottom border ends the loop too, because a block with a
    // single section has no middle border.
    for (qsizetype i = 1; i < lines.size() && !lines[i].startsWith(u'├') && !lines[i].startsWith(u'└'); ++i) {
        out << lines[i];
    }
    return out;
}

// Finds frames by their "│ #" prefix, wherever the section stands in the block. Error and message
// lines carry an emoji after the bar and so do not match.
QStringList stackSection(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("│ #"))) {
            out << line;
        }
    }
    return out;
}

// Fills every part of a record to fix the order of the sections: error, stack, time, message. Both
// lines of the message get the level's emoji, not just the first.
TEST(LogBlockFormat, FramesErrorStackTimeAndMessageInOrder) {
    LogRecord record;
    record.level = LogLevel::error;
    record.message = QStringLiteral("写入失败\nsecond line");
    record.error = QStringLiteral("disk full");
    record.stackLines = {QStringLiteral("#0   a"), QStringLiteral("#1   b")};
    record.timeOfDay = QTime(9, 5, 7, 42);
    // 3,723,004 ms is 3,600,000 + 120,000 + 3,000 + 4, shown as 1:02:03.004.
    record.elapsedMs = 3'723'004;

    const QStringList lines = formatLogBlock(record, 120);
    // The corner counts towards the width: 1 + 119 characters make the 120 asked for.
    const QString top = QStringLiteral("┌") + QString(119, u'─');
    const QString middle = QStringLiteral("├") + QString(119, u'┄');
    const QString bottom = QStringLiteral("└") + QString(119, u'─');
    const QStringList expected = {
        top,
        QStringLiteral("│ ⛔ disk full"),
        middle,
        QStringLiteral("│ #0   a"),
        QStringLiteral("│ #1   b"),
        middle,
        QStringLiteral("│ 09:05:07.042 (+1:02:03.004)"),
        middle,
        QStringLiteral("│ ⛔ 写入失败"),
        QStringLiteral("│ ⛔ second line"),
        bottom,
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(top.size(), 120);
}

// An absent error, stack or time takes its middle border along, so only the frame and the message
// remain. At width 10 a border is one corner and nine dashes.
TEST(LogBlockFormat, OmitsSectionsThatAreEmpty) {
    LogRecord record;
    record.level = LogLevel::info;
    record.message = QStringLiteral("hello");
    const QStringList lines = formatLogBlock(record, 10);
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("┌─────────"), QStringLiteral("│ 💡 hello"), QStringLiteral("└─────────")}));
}

// Hours are not padded and may grow past one digit: 36,000,000 ms plus 59,000 ms is 10 h 0 min 59
// s. A negative time, as after a clock change, is shown as zero.
TEST(LogBlockFormat, ElapsedTime) {
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, QStringLiteral("+0:00:00.000")},      {999, QStringLiteral("+0:00:00.999")},
        {61'001, QStringLiteral("+0:01:01.001")}, {36'000'000 + 59'000, QStringLiteral("+10:00:59.000")},
        {-5, QStringLiteral("+0:00:00.000")},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(formatElapsed(ms), text) << ms;
    }
}

// The limit counts kept lines, not raw ones: with 2, the blank line between "#0 a" and "#1 b" is
// skipped and both frames come back. With 8, the trace simply yields its four non-blank lines, and
// 0 yields none.
TEST(LogBlockFormat, TakesAtMostTheCountedLinesOfAGivenTrace) {
    const QString trace = QStringLiteral("#0 a\n\n#1 b\n  #2 c  \n#3 d\n");
    EXPECT_EQ(takeStackLines(trace, 2), (QStringList{QStringLiteral("#0 a"), QStringLiteral("#1 b")}));
    EXPECT_EQ(takeStackLines(trace, 8).size(), 4);
    EXPECT_TRUE(takeStackLines(trace, 0).isEmpty());
}

// Covers three sources of stack lines: captured without an error (2 lines), captured with an error
// (8 lines), and a trace handed in by the caller, which is cut to 8.
TEST(ConsoleLoggerTest, ShowsTwoCallerLinesWithoutErrorAndEightWithOne) {
    Capture capture;
    ConsoleLogger log(debugOptions(), capture.sink());
    log.info(QStringLiteral("plain"));
    log.error(QStringLiteral("failed"), QStringLiteral("cause"));
    QStringList given;
    for (int i = 0; i < 12; ++i) {
        // A single arg() call replaces both %1 marks, so i = 3 gives "#3   frame3". Twelve frames
        // are more than the limit of 8, so the cut becomes visible.
        given << QStringLiteral("#%1   frame%1").arg(i);
    }
    log.error(QStringLiteral("failed"), QStringLiteral("cause"), given.join(QLatin1Char('\n')));

    ASSERT_EQ(capture.blocks.size(), 3u);
    const QStringList plainStack = stackSection(capture.blocks[0].lines);
    // Must be an ASSERT, since the lines are indexed below.
    ASSERT_EQ(plainStack.size(), 2);
    // The frames start at the caller, never inside the logging code.
    for (const QString& line : plainStack) {
        EXPECT_FALSE(line.contains(QStringLiteral("ConsoleLogger"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("captureStackLines"))) << line.toStdString();
    }
    // The numbering starts at 0 with the caller, after the logger's own frames have been dropped.
    EXPECT_TRUE(plainStack[0].startsWith(QStringLiteral("│ #0   ")));
    EXPECT_TRUE(plainStack[1].startsWith(QStringLiteral("│ #1   ")));

    EXPECT_EQ(firstSection(capture.blocks[1].lines), QStringList{QStringLiteral("│ ⛔ cause")});
    EXPECT_EQ(stackSection(capture.blocks[1].lines).size(), 8);

    const QStringList givenStack = stackSection(capture.blocks[2].lines);
    ASSERT_EQ(givenStack.size(), 8);
    EXPECT_EQ(givenStack.first(), QStringLiteral("│ #0   frame0"));
    // Frames 0 to 7 are kept, so the cut takes the far end of the trace and leaves the frames
    // nearest the failure.
    EXPECT_EQ(givenStack.last(), QStringLiteral("│ #7   frame7"));
}

TEST(ConsoleLoggerTest, StampsTimeOfDayAndElapsedTime) {
    Capture capture;
    ConsoleLogger log(debugOptions(), capture.sink());
    log.warning(QStringLiteral("w"));
    ASSERT_EQ(capture.blocks.size(), 1u);
    // The clock time has fixed digits, while the hours of the elapsed time may have one or more.
    // The anchors make the pattern match a whole line, so a message that merely contains a time
    // would not count.
    static const QRegularExpression stamp(QStringLiteral(R"(^│ \d\d:\d\d:\d\d\.\d{3} \(\+\d+:\d\d:\d\d\.\d{3}\)$)"));
    int stamps = 0;
    for (const QString& line : capture.blocks[0].lines) {
        stamps += stamp.match(line).hasMatch() ? 1 : 0;
    }
    // Exactly one stamp per block; a loop over all lines finds a second one as well as a missing
    // one.
    EXPECT_EQ(stamps, 1);
    EXPECT_EQ(capture.blocks[0].lines.at(capture.blocks[0].lines.size() - 2), QStringLiteral("│ ⚠️ w"));
}

// Logging must not break the code that logs: an exception from the sink ends inside the logger.
TEST(ConsoleLoggerTest, AFailingOutputNeverReachesTheCaller) {
    ConsoleLogger log(debugOptions(), [](LogLevel, const QString&) { throw std::runtime_error("console gone"); });
    EXPECT_NO_THROW(log.error(QStringLiteral("x"), QStringLiteral("y")));
}

// The default output goes through Qt's message system, with the level's message type.
std::vector<std::pair<QtMsgType, QString>>* g_qtMessages = nullptr;

// Qt takes a plain function pointer as message handler, so this cannot capture the test's vector
// and reaches it through the global pointer. The null check covers messages that arrive while no
// test is collecting.
void collectQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (g_qtMessages != nullptr) {
        g_qtMessages->emplace_back(type, message);
    }
}

TEST(ConsoleLoggerTest, DefaultOutputIsTheQtConsoleWithMatchingMessageTypes) {
    std::vector<std::pair<QtMsgType, QString>> messages;
    g_qtMessages = &messages;
    // The pointer is set before the handler goes in, and the old handler comes back before the
    // pointer is cleared. No message can then reach a vector that is gone.
    const QtMessageHandler previous = qInstallMessageHandler(collectQtMessage);
    ConsoleLogger log(debugOptions());
    log.debug(QStringLiteral("d"));
    log.info(QStringLiteral("i"));
    log.warning(QStringLiteral("w"));
    log.error(QStringLiteral("e"));
    qInstallMessageHandler(previous);
    g_qtMessages = nullptr;

    // Four calls make four messages, so a block reaches Qt as one message and not line by line.
    ASSERT_EQ(messages.size(), 4u);
    // Same order as the calls above. An error maps to QtCriticalMsg and not to QtFatalMsg, which
    // would end the program.
    const QtMsgType types[] = {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg};
    const char* texts[] = {"│ 🐛 d", "│ 💡 i", "│ ⚠️ w", "│ ⛔ e"};
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].first, types[i]);
        EXPECT_TRUE(messages[i].second.startsWith(u'┌'));
        EXPECT_TRUE(messages[i].second.contains(QString::fromUtf8(texts[i])));
    }
}

// The two loggers share width and build mode but differ in threshold: AppLogger starts at trace,
// while the printer logger lets only errors through.
TEST(LoggerSettings, DefaultsAreTheFramedConsoleSettings) {
    const LogOptions app = AppLogger::defaultOptions();
    EXPECT_EQ(app.lineLength, 120);
    EXPECT_EQ(app.methodCount, 2);
    EXPECT_EQ(app.errorMethodCount, 8);
    EXPECT_EQ(app.threshold, LogLevel::trace);
    EXPECT_TRUE(app.printTime);
    EXPECT_EQ(app.debugBuild, kIsDebugBuild);

    const LogOptions printer = loggerDefaultOptions();
    EXPECT_EQ(LoggerLevel, LogLevel::error);
    EXPECT_EQ(printer.threshold, LogLevel::error);
    EXPECT_EQ(printer.lineLength, 120);
    EXPECT_EQ(printer.debugBuild, kIsDebugBuild);
}

// Which calls write, and at which level, in debug and release builds.
struct LevelCase {
    // Names the call in failure output, as all cases run in one loop.
    const char* name;
    std::function<void()> call;
    // Whether the call writes in a debug build; in a release build the test expects silence from
    // every case.
    bool debugWrites;
    LogLevel level;
    // The line above the bottom border; left empty for calls that write in neither build.
    const char* lastLine;
};

class BuildModeTest : public ::testing::TestWithParam<bool> {
  protected:
    // Runs after a failed ASSERT too, when the test's Capture is already gone but both loggers
    // still hold a sink pointing at it.
    void TearDown() override {
        AppLogger::resetForTesting();
        resetLoggerForTesting();
    }
};

TEST_P(BuildModeTest, AppLoggerWritesEveryLevelAndLoggerOnlyErrorsInDebugBuildsAndNothingInRelease) {
    const bool debugBuild = GetParam();
    Capture capture;
    LogOptions appOptions = AppLogger::defaultOptions();
    appOptions.debugBuild = debugBuild;
    AppLogger::resetForTesting(appOptions, capture.sink());
    LogOptions printerOptions = loggerDefaultOptions();
    printerOptions.debugBuild = debugBuild;
    // Both loggers write into the same Capture, so a block from the wrong one would upset the
    // counts below.
    resetLoggerForTesting(printerOptions, capture.sink());

    const std::runtime_error failure("boom");
    const std::vector<LevelCase> cases = {
        {"AppLogger::info", [] { AppLogger::info(QStringLiteral("i")); }, true, LogLevel::info, "│ 💡 i"},
        {"AppLogger::warning", [] { AppLogger::warning(QStringLiteral("w")); }, true, LogLevel::warning,
         "│ ⚠️ w"},
        {"AppLogger::error", [&] { AppLogger::error(QStringLiteral("e"), &failure); }, true, LogLevel::error, "│ ⛔ e"},
        {"AppLogger::network", [] { AppLogger::network(QStringLiteral("n")); }, true, LogLevel::debug,
         "│ 🐛 🌐 NETWORK: n"},
        {"AppLogger::instance().console()", [] { AppLogger::instance().console().info(QStringLiteral("c")); }, true,
         LogLevel::info, "│ 💡 c"},
        {"logger().debug", [] { logger().debug(QStringLiteral("d")); }, false, LogLevel::debug, ""},
        {"logger().info", [] { logger().info(QStringLiteral("i")); }, false, LogLevel::info, ""},
        {"logger().warning", [] { logger().warning(QStringLiteral("w")); }, false, LogLevel::warning, ""},
        {"logger().error", [] { logger().error(QStringLiteral("e"), QStringLiteral("why")); }, true, LogLevel::error,
         "│ ⛔ e"},
    };
    for (const LevelCase& c : cases) {
        // Emptied before each call, so the blocks checked belong to this case alone.
        capture.blocks.clear();
        c.call();
        if (!debugBuild || !c.debugWrites) {
            EXPECT_TRUE(capture.blocks.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(capture.blocks.size(), 1u) << c.name;
        EXPECT_EQ(capture.blocks[0].level, c.level) << c.name;
        const QStringList& lines = capture.blocks[0].lines;
        EXPECT_EQ(lines.at(lines.size() - 2), QString::fromUtf8(c.lastLine)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(DebugAndRelease, BuildModeTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Debug" : "Release"; });

// The error argument may be a pointer to an exception, an exception_ptr, plain text or nothing. An
// exception shows its what() text; a thrown value that is no std::exception, here the int 42,
// shows "unknown error".
TEST(AppLoggerTest, ErrorObjectsOfEveryKindShowTheirText) {
    Capture capture;
    AppLogger::resetForTesting(debugOptions(), capture.sink());
    const std::invalid_argument invalid("bad width");
    AppLogger::error(QStringLiteral("a"), &invalid);
    AppLogger::error(QStringLiteral("b"), std::make_exception_ptr(std::runtime_error("gone")));
    AppLogger::error(QStringLiteral("c"), std::make_exception_ptr(42));
    AppLogger::error(QStringLiteral("d"), "plain text");
    AppLogger::error(QStringLiteral("e"));
    // Reset before the checks, because a failed ASSERT returns at once and would leave the logger
    // with a sink on the destroyed Capture.
    AppLogger::resetForTesting();

    ASSERT_EQ(capture.blocks.size(), 5u);
    EXPECT_EQ(firstSection(capture.blocks[0].lines), QStringList{QStringLiteral("│ ⛔ bad width")});
    EXPECT_EQ(firstSection(capture.blocks[1].lines), QStringList{QStringLiteral("│ ⛔ gone")});
    EXPECT_EQ(firstSection(capture.blocks[2].lines), QStringList{QStringLiteral("│ ⛔ unknown error")});
    EXPECT_EQ(firstSection(capture.blocks[3].lines), QStringList{QStringLiteral("│ ⛔ plain text")});
    // Without an error object the frame opens with the caller's two stack lines.
    EXPECT_EQ(stackSection(capture.blocks[4].lines).size(), 2);
    EXPECT_TRUE(firstSection(capture.blocks[4].lines).first().startsWith(QStringLiteral("│ #0")));
}

}  // namespace
}  // namespace qp
