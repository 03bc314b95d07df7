// Colours, Base64 and JSON bytes, UUIDs, safe completion and the timing wrapper.
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <QColor>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <optional>
#include <stdexcept>
#include <string>

#include "fluxon_component/extensions/kw_async_measure.h"
#include "fluxon_component/extensions/kw_bytes.h"
#include "fluxon_component/extensions/kw_color.h"
#include "fluxon_component/extensions/kw_completer.h"
#include "fluxon_component/extensions/kw_uuid.h"
#include "fluxon_component/format_exception.h"
#include "support/event_loop.h"

namespace qp {
namespace {

using json = nlohmann::ordered_json;

// The text has eight digits, alpha first, and small parts keep their leading zero: alpha 0x0A with
// full blue gives 0a0000ff. fromRgba is used in the rows because it takes the alpha from the
// number.
TEST(KWColorTest, HexIsZeroPaddedArgb) {
    struct Case {
        QColor color;
        const char* hex;
        const char* hexU;
    } const cases[] = {
        {QColor(255, 255, 255), "ffffffff", "FFFFFFFF"},        {QColor(0, 0, 255, 0x0A), "0a0000ff", "0A0000FF"},
        {QColor(0, 0, 0, 0), "00000000", "00000000"},           {QColor::fromRgba(0xFF00CC55), "ff00cc55", "FF00CC55"},
        {QColor::fromRgba(0x01020304), "01020304", "01020304"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KWColor::kwHex(c.color), QString::fromLatin1(c.hex));
        EXPECT_EQ(KWColor::kwHexU(c.color), QString::fromLatin1(c.hexU));
    }
}

// None and empty are kept apart: empty bytes give empty text and back, while none gives none. One,
// two and three bytes cover the two padding lengths and the unpadded form.
TEST(Uint8listExtTest, Base64RoundTripAndNone) {
    struct Case {
        QByteArray bytes;
        const char* text;
    } const cases[] = {
        {QByteArray(), ""},
        {QByteArray("f"), "Zg=="},
        {QByteArray("fo"), "Zm8="},
        {QByteArray("foo"), "Zm9v"},
        {QByteArray("\xFB\xFF\xBF", 3), "+/+/"},  // standard alphabet, not the URL-safe one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Uint8listExt::toBase64JsonCallNull(c.bytes), QString::fromLatin1(c.text));
        EXPECT_EQ(Uint8listExt::fromBase64JsonCallNull(QString::fromLatin1(c.text)), c.bytes);
    }
    EXPECT_EQ(Uint8listExt::toBase64JsonCallNull(std::nullopt), std::nullopt);
    EXPECT_EQ(Uint8listExt::fromBase64JsonCallNull(std::nullopt), std::nullopt);
    // The rows are a sign outside the alphabet, data after padding, a single leftover letter,
    // which holds too few bits for a byte, and a letter outside ASCII.
    for (const char* bad : {"Zm9v!", "Zg=x", "Z", "\xC3\xA9QQ=="}) {
        EXPECT_THROW(Uint8listExt::fromBase64JsonCallNull(QString::fromUtf8(bad)), FormatException) << bad;
    }
}

TEST(Uint8listExtTest, JsonObjectFromUtf8Bytes) {
    const json map = Uint8listExt::kwMapFromUtf8String(QByteArray("{\"b\":1,\"a\":\"\xE4\xB8\xAD\",\"c\":[30.0]}"));
    EXPECT_EQ(map["a"], "中");
    EXPECT_EQ(map.begin().key(), "b");  // key order kept
    // The name is there for the failure message, since the bytes may not be printable. The last
    // three rows are valid JSON but no objects, and they raise the same exception as broken input.
    struct Bad {
        const char* name;
        QByteArray bytes;
    } const bad[] = {
        {"malformed UTF-8", QByteArray("{\"a\":\"\xC3\x28\"}")},
        {"malformed JSON", QByteArray("{\"a\":")},
        {"empty", QByteArray()},
        {"array", QByteArray("[1,2]")},
        {"number", QByteArray("42")},
        {"null", QByteArray("null")},
    };
    for (const auto& b : bad) {
        EXPECT_THROW(Uint8listExt::kwMapFromUtf8String(b.bytes), FormatException) << b.name;
    }
}

TEST(MapConvertExtTest, CompactUtf8JsonRoundTrip) {
    json map;
    map["name"] = "标签";
    map["width"] = 30.0;
    map["n"] = 3;
    map["list"] = json::array({1, "x", nullptr});
    const QByteArray bytes = MapConvertExt::kwUint8list(map);
    // The output has no spaces, keeps the order of insertion and writes text beyond ASCII as raw
    // UTF-8 instead of escapes. 30.0 keeps its decimal point while 3 stays whole, so the number
    // kinds survive the round trip.
    EXPECT_EQ(bytes,
              QByteArray("{\"name\":\"\xE6\xA0\x87\xE7\xAD\xBE\",\"width\":30.0,\"n\":3,\"list\":[1,\"x\",null]}"));
    EXPECT_EQ(Uint8listExt::kwMapFromUtf8String(bytes), map);
}

TEST(UuidKWTest, RandomVersionFourInCanonicalForm) {
    // The fixed 4 is the version digit. The group after it must start with 8, 9, a or b, which
    // marks the variant. Upper-case letters would fail.
    const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = UuidKW::uuidV4();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so its full size means that no two of the 200 values were equal.
    EXPECT_EQ(seen.size(), 200);
    // The Qt parser agrees that it is a random (version 4, RFC 4122 variant) UUID.
    const QUuid parsed(UuidKW::uuidV4());
    EXPECT_EQ(parsed.version(), QUuid::Random);
    EXPECT_EQ(parsed.variant(), QUuid::DCE);
}

// A minimal one-shot handle with the interface the safe completion expects.
template <typename T>
struct OneShot {
    std::optional<T> value;
    std::optional<std::string> error;
    // Completed or not is decided by this counter alone, so a value and an error both use up the
    // handle. A test can also read from it that exactly one completion got through.
    int completions = 0;

    bool isCompleted() const { return completions > 0; }
    // A second completion throws here, so a safe completer that passed it on would be noticed by
    // the EXPECT_NO_THROW checks.
    void complete(T v) {
        if (isCompleted()) throw std::logic_error("completed twice");
        value = std::move(v);
        ++completions;
    }
    void completeError(const std::exception& e) {
        if (isCompleted()) throw std::logic_error("completed twice");
        error = e.what();
        ++completions;
    }
};

// The first completion wins, whatever its kind. One handle gets a value first and then a value and
// an error, the other gets an error first and then a value.
TEST(KWCompleterTest, SecondCompletionIsIgnored) {
    OneShot<int> handle;
    KWCompleter::kwCompleteSafe(handle, 1);
    EXPECT_NO_THROW(KWCompleter::kwCompleteSafe(handle, 2));
    EXPECT_NO_THROW(KWCompleter::kwCompleteErrorSafe(handle, std::runtime_error("late")));
    EXPECT_EQ(handle.value, 1);
    EXPECT_FALSE(handle.error.has_value());
    EXPECT_EQ(handle.completions, 1);

    OneShot<int> failed;
    KWCompleter::kwCompleteErrorSafe(failed, std::runtime_error("boom"));
    EXPECT_NO_THROW(KWCompleter::kwCompleteSafe(failed, 3));
    EXPECT_EQ(failed.error, "boom");
    EXPECT_FALSE(failed.value.has_value());
}

// Collects the console lines written while it lives.
class ConsoleCapture {
  public:
    // The list is static and outlives each capture, so it is emptied first. Otherwise lines from
    // an earlier test would be counted. The lambda must not capture anything, because Qt takes a
    // plain function pointer, and so the list cannot be a normal member.
    ConsoleCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); });
    }
    // The earlier handler is put back, so later tests write to the console as before.
    ~ConsoleCapture() { qInstallMessageHandler(previous_); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

  private:
    QtMessageHandler previous_ = nullptr;
};

// The timer lives in the coroutine's frame and so stays alive while the task is suspended.
// Awaiting it resumes the task at its timeout.
QCoro::Task<int> valueAfter(int value, std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return value;
}

// Yields the value after at least `duration` by a stopwatch of its own, started only once the event
// loop has run: by then the caller's stopwatch is running, so the time it measures is at least
// `duration` however late the machine runs the timers.
QCoro::Task<int> valueAfterAtLeast(int value, std::chrono::milliseconds duration) {
    co_await valueAfter(0, std::chrono::milliseconds(0));
    QElapsedTimer own;
    own.start();
    // Qt's default timers are coarse and may fire a little early, so a single wait is not enough.
    // If 28 of 30 ms have passed, the loop waits for the remaining 2 and checks again.
    while (own.elapsed() < duration.count()) {
        co_await valueAfter(0, duration - std::chrono::milliseconds(own.elapsed()));
    }
    co_return value;
}

QCoro::Task<int> failingTaskAfter(std::chrono::milliseconds delay) {
    // The wait comes first, so the exception is thrown after the task was suspended and not while
    // it is being created.
    co_await valueAfter(0, delay);
    throw std::runtime_error("task failed");
}

TEST(AsyncMeasureTest, ReportLineFormat) {
    // Milliseconds are cut and not rounded: 1234567 microseconds give 1234 ms, and 999 give 0.
    EXPECT_EQ(AsyncMeasure::timingReportLine(QStringLiteral("滤镜时间"), 1234567),
              QStringLiteral("任务 滤镜时间 耗时: 1234 ms Or 1234567 microseconds"));
    // The label looks like Qt's own placeholders. Filling the line with one arg() call after
    // another would replace parts of the label, so this row guards against that.
    EXPECT_EQ(AsyncMeasure::timingReportLine(QStringLiteral("%2 %1"), 999),
              QStringLiteral("任务 %2 %1 耗时: 0 ms Or 999 microseconds"));
}

TEST(AsyncMeasureTest, YieldsTheValueAndReportsOnce) {
    ConsoleCapture capture;
    // The label contains a colon and a number, and it has to appear in the line unchanged.
    const int value = test::await(AsyncMeasure::kwMeasureTime(valueAfterAtLeast(7, std::chrono::milliseconds(30)),
                                                              QStringLiteral("图片滤镜批处理:3")));
    EXPECT_EQ(value, 7);
    // Only the timing lines count: Qt itself may write a warning of its own while the loop runs.
    const QStringList reports = ConsoleCapture::lines().filter(QStringLiteral("耗时"));
    // The index access below needs one entry, so this has to be an ASSERT. On failure all captured
    // lines are printed.
    ASSERT_EQ(reports.size(), 1) << ConsoleCapture::lines().join(QLatin1Char('\n')).toStdString();
    const QRegularExpression line(QStringLiteral("^任务 图片滤镜批处理:3 耗时: (\\d+) ms Or (\\d+) microseconds$"));
    const auto match = line.match(reports.first());
    ASSERT_TRUE(match.hasMatch()) << reports.first().toStdString();
    const qint64 millis = match.captured(1).toLongLong();
    const qint64 micros = match.captured(2).toLongLong();
    // Both numbers have to come from the same measurement, or this exact relation could fail now
    // and then.
    EXPECT_EQ(millis, micros / 1000);
    EXPECT_GE(millis, 30);  // it waited for the task, not just for its creation
}

// The failure text of a task, caught inside a coroutine (QCoro 0.8's waitFor never returns when the
// awaited task throws).
QCoro::Task<std::optional<std::string>> failureOf(QCoro::Task<int> task) {
    try {
        // The task is moved in because it cannot be copied, and it is awaited inside the try
        // block, where its exception comes out.
        co_await std::move(task);
    } catch (const std::runtime_error& error) {
        co_return std::string(error.what());
    }
    // None means that the task did not fail, so it cannot be mistaken for a failure with empty
    // text.
    co_return std::nullopt;
}

// The wrapper lets the task's own exception through with its text unchanged, and a failed task
// leaves no timing line.
TEST(AsyncMeasureTest, FailurePassesThroughWithoutReport) {
    ConsoleCapture capture;
    const auto failure = test::await(
        failureOf(AsyncMeasure::kwMeasureTime(failingTaskAfter(std::chrono::milliseconds(5)), QStringLiteral("x"))));
    EXPECT_EQ(failure, "task failed");
    EXPECT_TRUE(ConsoleCapture::lines().isEmpty());
}

TEST(AsyncMeasureTest, VoidTasksAreMeasuredToo) {
    ConsoleCapture capture;
    // A task without a value needs separate handling in the wrapper, since there is no result to
    // store and return. The lambda captures nothing, so the coroutine does not depend on the
    // closure staying alive.
    auto work = []() -> QCoro::Task<void> { co_await valueAfter(1, std::chrono::milliseconds(1)); };
    test::await(AsyncMeasure::kwMeasureTime(work(), QStringLiteral("void")));
    ASSERT_EQ(ConsoleCapture::lines().size(), 1);
    EXPECT_TRUE(ConsoleCapture::lines().first().startsWith(QStringLiteral("任务 void 耗时: ")));
}

}  // namespace
}  // namespace qp
