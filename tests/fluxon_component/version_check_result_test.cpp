// The version check answer: reading the server's object, the lenient version order and the update test.
#include "fluxon_component/models/version_check_result.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

using Json = nlohmann::ordered_json;

TEST(VersionCheckResult, ReadsCodeAndFallbackKeys) {
    // The expected result is given in the order code, version, download link, as toString prints
    // them. std::nullopt means that no usable text was found.
    struct Case {
        const char* json;
        VersionCheckResult expected;
    };
    // Text is trimmed, and a blank or non-text newestVersion gives way to "version". A code may be
    // a number or whole-number text: " 2 " gives 2, -2.7 is cut to -2 and 1e300 stops at
    // 2147483647, while "2.5" and true give 0.
    const Case cases[] = {
        {R"({"code":1,"newestVersion":" 2.0.0 ","downloadUrl":"https://d"})", {1, "2.0.0", "https://d"}},
        {R"({"code":"3","newestVersion":"  ","version":"1.9","url":"","download":"https://e"})",
         {3, "1.9", "https://e"}},
        {R"({"code":-2.7,"newestVersion":7,"version":"v1"})", {-2, "v1", std::nullopt}},
        {R"({"code":" 2 "})", {2, std::nullopt, std::nullopt}},
        {R"({"code":"2.5"})", {0, std::nullopt, std::nullopt}},
        {R"({"code":true})", {0, std::nullopt, std::nullopt}},
        {R"({"code":1e300})", {2147483647, std::nullopt, std::nullopt}},
        {R"({"code":99999999999})", {2147483647, std::nullopt, std::nullopt}},
        {R"({})", {0, std::nullopt, std::nullopt}},
        {R"(null)", {0, std::nullopt, std::nullopt}},
        {R"([1,2])", {0, std::nullopt, std::nullopt}},
    };
    // Null and an array are read too: they give the defaults and do not throw.
    for (const auto& c : cases) {
        EXPECT_EQ(VersionCheckResult::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
    // The extra parentheses are needed because the preprocessor would split the macro's arguments
    // at the commas inside the braces.
    EXPECT_EQ((VersionCheckResult{1, "2.0.0", std::nullopt}).toString(),
              QStringLiteral("VersionCheckResult(updateCode: 1, latestVersion: 2.0.0, downloadUrl: null)"));
}

TEST(VersionCheckResult, LenientVersionOrder) {
    struct Case {
        std::optional<QString> a;
        std::optional<QString> b;
        bool greater;
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as 0, so 1.2 equals
    // 1.2.0. One leading v and a suffix such as -beta are ignored. The 21-digit part does not fit
    // 64 bits and must still compare correctly. If either side is missing or unreadable the answer
    // is false, in both directions.
    const Case cases[] = {
        {"1.2.1", "1.2.0", true},
        {"1.2.0", "1.2.1", false},
        {"1.2", "1.2.0", false},
        {"1.2.0", "1.2", false},
        {"1.2.0.1", "1.2", true},
        {"1.10", "1.9", true},
        {" v2.0 ", "1.99.99", true},
        {"V1.0.1", "1.0.0", true},
        {"1.2.3-beta", "1.2.2", true},
        {"1.2.3-beta", "1.2.3", false},
        {"01.002", "1.1", true},
        {"100000000000000000000.0", "99999999999999999999.9", true},
        {"1.x", "0.1", false},
        {"2.0", "1.x", false},
        {"vv2", "1", false},
        {"2..0", "1", false},
        {"  ", "1", false},
        {std::nullopt, "1", false},
        {"2", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionCheckResult::isVersionGreater(c.a, c.b), c.greater)
            << c.a.value_or("<null>").toStdString() << " > " << c.b.value_or("<null>").toStdString();
    }
}

// A code other than 0, negative ones included, announces an update by itself, even with no
// version. With code 0 the version has to be greater, so 1.0 is no update over 1.0.0.
TEST(VersionCheckResult, UpdateWhenCodeSetOrNewerVersion) {
    EXPECT_TRUE((VersionCheckResult{0, "1.0.1", std::nullopt}).hasUpdateOver("1.0.0"));
    EXPECT_FALSE((VersionCheckResult{0, "1.0", std::nullopt}).hasUpdateOver("1.0.0"));
    EXPECT_TRUE((VersionCheckResult{2, "1.0.0", std::nullopt}).hasUpdateOver("1.0.0"));
    EXPECT_TRUE((VersionCheckResult{-1, std::nullopt, std::nullopt}).hasUpdateOver("1.0.0"));
    EXPECT_FALSE((VersionCheckResult{0, std::nullopt, std::nullopt}).hasUpdateOver("1.0.0"));
}

}  // namespace
}  // namespace qp
