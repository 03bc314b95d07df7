/*
 * Checks the building blocks shared by printer command languages: hex text, recognising a
 * fixed-length frame in a byte buffer, parsing a reply in two stages, swapping bytes through a
 * table, and TSPL's setting ranges. Each test builds its own inputs and shares no state with the
 * others, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "norvo_printer/isa/cmd_response_helper.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/uint8_list_ext.h"
#include "norvo_printer/isa/value_replace.h"
#include "support/byte_test_util.h"

using namespace qp;

namespace {
using qp::test::bytesOf;
}  // namespace

TEST(IsaFramework, HexText) {
    EXPECT_EQ(Uint8ListExt::toHexString(QByteArray()), "");
    EXPECT_EQ(Uint8ListExt::toHexString(bytesOf({0x0A, 0xFF, 0x00})), "0a ff 00");
}

// The frame is a two-byte head, a total length of 6 and a two-byte tail. The end index is
// exclusive and counted from the start of the buffer, so extra bytes after the frame leave it at
// 6.
TEST(IsaFramework, FixedLengthFrameAndItsPrefixTest) {
    const ISACMDStruct frame{bytesOf({0xAA, 0x55}), 6, bytesOf({0x0D, 0x0A})};
    const QByteArray whole = bytesOf({0xAA, 0x55, 1, 2, 0x0D, 0x0A});
    EXPECT_EQ(frame.getCommandEndIndex(whole), 6);
    EXPECT_EQ(frame.getCommandEndIndex(whole + bytesOf({9, 9})), 6);
    // Five of the six bytes are not yet a frame. The next two cases have the full length but a
    // wrong second head byte, then a wrong last tail byte.
    EXPECT_EQ(frame.getCommandEndIndex(whole.first(5)), std::nullopt);
    EXPECT_EQ(frame.getCommandEndIndex(bytesOf({0xAA, 0x54, 1, 2, 0x0D, 0x0A})), std::nullopt);
    EXPECT_EQ(frame.getCommandEndIndex(bytesOf({0xAA, 0x55, 1, 2, 0x0D, 0x0B})), std::nullopt);

    // A partial frame answers with the full length, 6, and not with the number of bytes still to
    // come.
    for (int n = 1; n < 6; ++n) EXPECT_EQ(frame.framePrefixLength(whole.first(n)), 6) << n;
    EXPECT_EQ(frame.framePrefixLength(QByteArray()), std::nullopt);
    EXPECT_EQ(frame.framePrefixLength(whole), std::nullopt);  // complete: the length test's business
    EXPECT_EQ(frame.framePrefixLength(bytesOf({0xAB})), std::nullopt);
    // The fifth byte is where the tail starts, so 0x0C in place of 0x0D rules the prefix out
    // before the sixth byte arrives.
    EXPECT_EQ(frame.framePrefixLength(bytesOf({0xAA, 0x55, 1, 2, 0x0C})), std::nullopt);
}

TEST(IsaFramework, ParseContentRunsTheStagesAsDeclared) {
    int finalCalls = 0;
    auto same = CMDResponseHelper::create<int>({
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<int> {
            return b.isEmpty() ? std::nullopt : std::optional<int>(b.size());
        },
        .parseFinalContent = [&](const int& v) -> std::optional<int> {
            ++finalCalls;
            return v * 10;
        },
    });
    EXPECT_EQ(same.parseContentAs<int>(QByteArray()), std::nullopt);
    // The first stage gave nothing for empty input, so the final stage must not have run. This has
    // to be checked before the next call, which does raise the counter.
    EXPECT_EQ(finalCalls, 0);
    // Three bytes become 3 in the first stage and 30 in the final one; the raw parse below stops
    // at 3.
    EXPECT_EQ(same.parseContentAs<int>("abc"), 30);
    EXPECT_EQ(same.parseRawAs<int>("abc"), 3);

    // Identity when both types are the same and no final stage is given.
    auto identity = CMDResponseHelper::create<int>(
        {.parseContentFromOriBytes = [](const QByteArray& b) { return std::optional<int>(b.size()); }});
    EXPECT_EQ(identity.parseContentAs<int>("ab"), 2);

    // Different types without a final stage: none.
    auto mismatched = CMDResponseHelper::create<int, QString>(
        {.parseContentFromOriBytes = [](const QByteArray& b) { return std::optional<int>(b.size()); }});
    EXPECT_FALSE(mismatched.parseContent("ab").has_value());
    auto converted = CMDResponseHelper::create<int, QString>({
        .parseContentFromOriBytes = [](const QByteArray& b) { return std::optional<int>(b.size()); },
        .parseFinalContent = [](const int& v) { return std::optional<QString>(QString::number(v)); },
    });
    EXPECT_EQ(converted.parseContentAs<QString>("ab"), QStringLiteral("2"));

    const auto none = CMDResponseHelper::noneResponse();
    EXPECT_FALSE(none.parseContent("x").has_value());
    EXPECT_FALSE(none.contentType().has_value());
    EXPECT_FALSE(none.isThisCommandPossible("x"));
    // Without a check of its own the helper answers "unknown" here, not false.
    EXPECT_EQ(none.hasThisCommandEnsure("x"), std::nullopt);
    EXPECT_EQ(none.toString(),
              "CMDResponseHelper{contentType: null, responseType: PrinterResponseType.response, "
              "hasThisCommandEnsure: null, isThisCommandPossible: null, parseContent: null}");
    EXPECT_EQ(TSPL().printProgressResponseHelper().toString(),
              "CMDResponseHelper{contentType: PrinterResponseContentType.printProgress, responseType: "
              "PrinterResponseType.notify, "
              "hasThisCommandEnsure: Closure, isThisCommandPossible: Closure, parseContent: Closure}");
}

TEST(IsaFramework, ByteSubstitution) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    // The input holds each byte value once, so a single wrong entry in a table would show.
    EXPECT_EQ(ValueReplaceExt::getBytesAfterReplace(ValueReplaceUtil::unknown, all), all);
    const QByteArray replaced = ValueReplaceExt::getBytesAfterReplace(ValueReplaceUtil::standard, all);
    EXPECT_EQ(replaced.size(), all.size());
    EXPECT_EQ(replaced, ValueReplaceExt::applyTable(ValueReplaceExt::standardTable(), all));

    ByteSubstitutionTable reverse{};
    for (int i = 0; i < 256; ++i) reverse[i] = static_cast<uint8_t>(255 - i);
    EXPECT_EQ(ValueReplaceExt::applyTable(reverse, bytesOf({0, 1, 0xFE})), bytesOf({0xFF, 0xFE, 0x01}));
}

TEST(IsaFramework, SpeedAndDensityRanges) {
    const TSPL tspl;
    // 0.5 and 8.0 are exact in binary, so comparing doubles with EXPECT_EQ is sound here.
    EXPECT_EQ(tspl.minSpeed(), 0.5);
    EXPECT_EQ(tspl.maxSpeed(), 8.0);
    EXPECT_EQ(tspl.minDensity(), 0);
    EXPECT_EQ(tspl.maxDensity(), 15);
}
