// The entry for JSON documents from outside and the saturating number conversions.
#include "fluxon_component/values/outside_json.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "fluxon_component/values/saturating_cast.h"

namespace qp {
namespace {

// The depth counts arrays, the empty innermost one included: nestedArrays(2) gives "[[]]". The
// size_t cast needs a depth that is not negative, since a negative one would turn into a huge
// length.
std::string nestedArrays(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// Each level is an object whose key "c" holds the next one, and a null sits in the middle so that
// the depth counts objects alone. nestedObjects(2) gives {"c":{"c":null}}.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"c":)";
    text += "null";
    return text + std::string(size_t(depth), '}');
}

TEST(OutsideJson, ReadsLikeTheLibraryParser) {
    // The text gathers the spots where two readers could differ: a repeated key, a negative zero,
    // an exponent and the largest unsigned 64-bit number. The second "z" replaces the value but
    // keeps the first one's place, so the dump starts with "z":2.
    const std::string text =
        R"({"z":1,"a":[30.0,-0,1e3,18446744073709551615,"名",true,null],"m":{"k":{"deep":[[]]}},"z":2})";
    const auto plain = nlohmann::ordered_json::parse(text);
    const auto outside = OutsideJson::parse(text);
    EXPECT_EQ(outside.dump(), plain.dump());
    EXPECT_EQ(outside.dump(),
              R"({"z":2,"a":[30.0,0,1000.0,18446744073709551615,"名",true,null],"m":{"k":{"deep":[[]]}}})");
    EXPECT_TRUE(OutsideJson::parse<nlohmann::json>(QByteArray("[1]")).is_array());
    // The second argument picks how bad text is reported. By default it throws the library's parse
    // error; with false the caller gets a discarded value and has to test for it.
    EXPECT_THROW(OutsideJson::parse(std::string("{\"a\":")), nlohmann::json::parse_error);
    EXPECT_TRUE(OutsideJson::parse(std::string("{\"a\":"), false).is_discarded());
}

TEST(OutsideJson, NestingBeyondTheLimitIsMalformed) {
    // The limit itself is still allowed, so kMaxDepth levels parse and kMaxDepth + 1 do not.
    for (const auto& deep : {nestedArrays(OutsideJson::kMaxDepth), nestedObjects(OutsideJson::kMaxDepth)}) {
        EXPECT_NO_THROW(OutsideJson::parse(deep));
    }
    // One level too many and 100000 levels have to end in the same parse error, whether the
    // nesting is made of arrays or objects.
    for (const auto& tooDeep :
         {nestedArrays(OutsideJson::kMaxDepth + 1), nestedObjects(OutsideJson::kMaxDepth + 1), nestedArrays(100000)}) {
        EXPECT_THROW(OutsideJson::parse(tooDeep), nlohmann::json::parse_error);
        EXPECT_TRUE(OutsideJson::parse(tooDeep, false).is_discarded());
    }
    // Unbalanced brackets fail the same way, whichever the parser sees first.
    EXPECT_TRUE(OutsideJson::parse(std::string(100000, '['), false).is_discarded());
}

// Every value counts once, containers and keys' values included, whatever its kind.
TEST(OutsideJson, ValuesBeyondTheBoundAreMalformed) {
    // Here values is the exact count for the text, so parsing with that bound passes and with one
    // less fails. The third case holds 8: the outer object, the array, 1, "x", null, the empty
    // object, the object under "b" and true. Keys themselves add nothing.
    struct Case {
        const char* text;
        long long values;
    };
    const Case cases[] = {
        {"7", 1},
        {"[]", 1},
        {R"({"a":[1,"x",null,{}],"b":{"c":true}})", 8},
        {"[[],[],[],[]]", 5},
    };
    for (const auto& c : cases) {
        EXPECT_NO_THROW(OutsideJson::parse(std::string(c.text), true, c.values)) << c.text;
        try {
            OutsideJson::parse(std::string(c.text), true, c.values - 1);
            // Reached only when the parse did not throw. ADD_FAILURE notes it and lets the loop go
            // on to the other cases.
            ADD_FAILURE() << c.text;
        } catch (const nlohmann::json::parse_error& e) {
            // The message has to name the bound that was passed, so the number is built from the
            // case and not fixed.
            EXPECT_NE(std::string(e.what()).find("more than " + std::to_string(c.values - 1) + " values"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(OutsideJson::parse(std::string(c.text), false, c.values - 1).is_discarded()) << c.text;
        EXPECT_NO_THROW(OutsideJson::parse(std::string(c.text))) << c.text;
    }
}

TEST(SaturatingCast, RealsTruncateAndStayInRange) {
    // Both targets are listed because a value can fit one and not the other: 2147483648.0 is exact
    // as a 64-bit integer but stops at INT_MAX as an int.
    struct Case {
        double value;
        long long asInt64;
        int asInt;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Fractions are cut towards zero before the range matters, so 2147483647.9 is a plain
    // 2147483647. The real written as 9223372036854775807.0 rounds up to 2^63, one more than
    // LLONG_MAX, and has to be clamped. NaN has no nearest integer and gives 0.
    const Case cases[] = {
        {0.0, 0, 0},
        {-0.9, 0, 0},
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {1e300, LLONG_MAX, INT_MAX},
        {-1e300, LLONG_MIN, INT_MIN},
        {inf, LLONG_MAX, INT_MAX},
        {-inf, LLONG_MIN, INT_MIN},
        {std::nan(""), 0, 0},
        {9223372036854775807.0, LLONG_MAX, INT_MAX},  // 2^63 as a real
        {-9223372036854775808.0, LLONG_MIN, INT_MIN},
        {9223372036854774784.0, 9223372036854774784LL, INT_MAX},  // the largest real below 2^63
        {2147483647.9, 2147483647, INT_MAX},
        {-2147483648.9, -2147483648LL, INT_MIN},
        {2147483648.0, 2147483648LL, INT_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturatingCast<long long>(c.value), c.asInt64) << c.value;
        EXPECT_EQ(saturatingCast<int>(c.value), c.asInt) << c.value;
    }
    EXPECT_EQ(saturatingCast<unsigned>(-5.0), 0u);
}

TEST(SaturatingCast, IntegersAndJsonNumbers) {
    EXPECT_EQ(saturatingCast<int>(4294967496LL), INT_MAX);  // 2^32 + 200 must not read as 200
    EXPECT_EQ(saturatingCast<int>(-4294967296LL), INT_MIN);
    EXPECT_EQ(saturatingCast<long long>(18446744073709551615ULL), LLONG_MAX);
    // A plain cast would wrap -1 to the largest unsigned value; saturation stops at the lower
    // bound, 0.
    EXPECT_EQ(saturatingCast<unsigned>(-1), 0u);
    // The parser stores these in different number kinds: the first is unsigned, the second signed,
    // and 1e300 and -7.5 are reals. Each kind has to reach the target type without wrapping.
    const auto numbers =
        nlohmann::ordered_json::parse(R"([18446744073709551615, -9223372036854775808, 1e300, -7.5, 42])");
    EXPECT_EQ(saturatingIntOf<long long>(numbers[0]), LLONG_MAX);
    EXPECT_EQ(saturatingIntOf<long long>(numbers[1]), LLONG_MIN);
    EXPECT_EQ(saturatingIntOf<int>(numbers[2]), INT_MAX);
    EXPECT_EQ(saturatingIntOf<int>(numbers[3]), -7);
    EXPECT_EQ(saturatingIntOf<short>(numbers[4]), 42);
}

}  // namespace
}  // namespace qp
