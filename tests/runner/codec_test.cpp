/*
 * Checks the channel codec from both sides: values are written and read back, and hand-built byte
 * strings pin down the layout that both directions must agree on. The tests for damaged or too
 * deeply nested input expect a FormatException, and the fuzz body is replayed over stored inputs.
 * The last test sends calls through a messenger and decodes the raw replies, so it covers the
 * envelopes together with the dispatch to a handler.
 */
#include <gtest/gtest.h>

#include "fluxon_component/channel/method_channel.h"
#include "runner/channel_codec_fuzz_body.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

TEST(StandardCodec, ValuesSurviveTheRoundTrip) {
    // The lengths 300 and 70000 are too large for a one-byte and a two-byte count, so the longer
    // size forms are exercised as well.
    const QString longText(300, QLatin1Char('x'));
    const QByteArray bigBytes(70000, '\x7f');
    const QList<QVariant> values = {
        QVariant(),
        true,
        false,
        42,
        -7,
        qlonglong(1) << 40,
        3.25,
        QStringLiteral("简体中文 ✓"),
        longText,
        bigBytes,
        QVariantList{1, QStringLiteral("a"), QVariant(), 2.5},
        QVariantMap{{QStringLiteral("path"), QStringLiteral("/tmp/a.pdf")}, {QStringLiteral("isStale"), true}},
    };
    for (const QVariant& value : values) {
        const QVariant back = StandardMessageCodec::decodeMessage(StandardMessageCodec::encodeMessage(value));
        EXPECT_EQ(back, value) << value.typeName();
    }
}

TEST(StandardCodec, DoublesAreAlignedToEightBytes) {
    QByteArray out;
    // The tags and the size take offsets 0 to 2, five padding bytes follow, and the double fills
    // offsets 8 to 15, which gives 16 bytes.
    StandardMessageCodec::writeValue(out, QVariantList{1.5});
    // list tag, size, float tag, then padding up to offset 8
    ASSERT_EQ(out.size(), 16);
    EXPECT_EQ(out[0], char(12));
    EXPECT_EQ(out[2], char(6));
    EXPECT_EQ(StandardMessageCodec::decodeMessage(out), QVariant(QVariantList{1.5}));
}

TEST(StandardCodec, MalformedBytesAreRefusedNotOverread) {
    // The first literal is split because "ab" directly after \x05 would be read as more hex digits
    // of the same escape.
    const QList<QByteArray> broken = {
        QByteArray("\x07\x05"
                   "ab",
                   4),                              // string longer than the bytes
        QByteArray("\x07\xff\xff\xff\xff\x7f", 6),  // four-gigabyte size
        QByteArray("\x0c\x03\x01", 3),              // list of three with one element
        QByteArray("\x63", 1),                      // unknown type
        QByteArray("\x03\x01\x02", 3),              // short int32
        QByteArray("\x01\x01", 2),                  // trailing byte
    };
    for (const QByteArray& bytes : broken) {
        EXPECT_THROW(StandardMessageCodec::decodeMessage(bytes), FormatException) << bytes.toHex().constData();
    }
}

// Lists nested `depth` deep around an empty list.
QByteArray nestedLists(int depth) {
    // The result holds depth + 1 lists: depth 2 gives 12 1 12 1 12 0, which is three. Passing
    // kMaxNesting - 1 therefore lands exactly on the limit.
    QByteArray out;
    for (int i = 0; i < depth; ++i) {
        out.append(char(12));
        out.append(char(1));
    }
    out.append(char(12));
    out.append(char(0));
    return out;
}

TEST(StandardCodec, NestingBeyondTheLimitIsACorruptedMessage) {
    // The limit itself reads (and writes back); one level more is refused before the stack runs out.
    const QVariant deepest = StandardMessageCodec::decodeMessage(nestedLists(StandardMessageCodec::kMaxNesting - 1));
    // Comparing bytes shows that no level was lost on the way.
    EXPECT_EQ(StandardMessageCodec::encodeMessage(deepest), nestedLists(StandardMessageCodec::kMaxNesting - 1));
    EXPECT_THROW(StandardMessageCodec::decodeMessage(nestedLists(StandardMessageCodec::kMaxNesting)), FormatException);
    QByteArray deepMap = nestedLists(StandardMessageCodec::kMaxNesting);
    // The outer count of 1 now means one entry, and the zero byte appended below is that entry's
    // null value. The map is thus complete, and only its depth can get it refused.
    deepMap[0] = char(13);  // a map whose key is the nested lists
    EXPECT_THROW(StandardMessageCodec::decodeMessage(deepMap + QByteArray(1, char(0))), FormatException);
    // A method call of about six thousand nested lists and maps (17 KB).
    const QByteArray call =
        test::fixtureBytes(QStringLiteral("channel_codec/regressions/nested-lists-stack-overflow.bin"));
    // An empty fixture would let the checks below run without any nesting to refuse.
    ASSERT_FALSE(call.isEmpty());
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(call), FormatException);
    // The leading zero marks a success envelope, so the nested value is also read as a reply's
    // result.
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(QByteArray(1, char(0)) + call.mid(7)), FormatException);
}

TEST(ChannelCodecFuzzReplay, CorpusAndRegressions) {
    // The minimum makes a missing or empty corpus fail instead of passing with nothing replayed.
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("channel_codec"), fuzz::readChannelMessage), 10);
}

TEST(StandardCodec, MapsWithOtherKeysAreNotTextKeyMaps) {
    // Built by hand because a QVariantMap can only have string keys; here the single key is the
    // integer 1.
    QByteArray out;
    out.append(char(13));
    out.append(char(1));
    StandardMessageCodec::writeValue(out, 1);
    StandardMessageCodec::writeValue(out, QStringLiteral("x"));
    const QVariant value = StandardMessageCodec::decodeMessage(out);
    EXPECT_NE(value.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(value.value<ChannelMapEntries>().entries.size(), 1);
    // The entries must keep the key's own type, or the rewritten bytes would differ.
    EXPECT_EQ(StandardMessageCodec::encodeMessage(value), out);
}

TEST(MethodChannel, EnvelopesCarryResultsErrorsAndNotImplemented) {
    BinaryMessenger messenger;
    MethodChannel channel(&messenger, QStringLiteral("test"));
    channel.setMethodCallHandler([](const MethodCall& call, MethodResult& result) {
        if (call.method == QLatin1String("echo")) {
            result.success(call.arguments);
        } else if (call.method == QLatin1String("fail")) {
            result.error(QStringLiteral("BAD"), QStringLiteral("went wrong"), QStringLiteral("detail"));
        } else {
            result.notImplemented();
        }
    });
    // Each reply is read straight after its call with no event loop running, so the test relies on
    // the callback running before invokeMethod returns.
    QByteArray reply;
    channel.invokeMethod(QStringLiteral("echo"), 5, [&](const QByteArray& r) { reply = r; });
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(reply).result, QVariant(5));
    channel.invokeMethod(QStringLiteral("fail"), {}, [&](const QByteArray& r) { reply = r; });
    const MethodEnvelope error = StandardMethodCodec::decodeEnvelope(reply);
    EXPECT_FALSE(error.success);
    EXPECT_EQ(error.code, QStringLiteral("BAD"));
    EXPECT_EQ(error.message, QStringLiteral("went wrong"));
    EXPECT_EQ(error.details, QVariant(QStringLiteral("detail")));
    channel.invokeMethod(QStringLiteral("other"), {}, [&](const QByteArray& r) { reply = r; });
    // The previous reply was an error envelope with content, so an empty one here shows that the
    // callback ran again.
    EXPECT_TRUE(reply.isEmpty());
    // A channel nobody serves answers empty at once.
    bool answered = false;
    MethodChannel(&messenger, QStringLiteral("nobody")).invokeMethod(QStringLiteral("x"), {}, [&](const QByteArray& r) {
        // The flag starts false, so both a callback that never runs and a reply with content fail
        // the test.
        answered = r.isEmpty();
    });
    EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace qp
