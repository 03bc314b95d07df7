// The binding of an item to a column, its JSON, and the binding a template's per-item link names.
#include "excel_core/binding/excel_binding.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

TEST(ExcelBindingTest, JsonKeysDefaultsAndWrongTypes) {
    // All four fields differ from their defaults or from each other, so a swapped pair of keys
    // would show.
    const ExcelBinding binding{QStringLiteral("item-1"), QStringLiteral("Name"), QStringLiteral("name"), false};
    // The whole text is compared, so the order of the keys is fixed along with their names.
    EXPECT_EQ(binding.toJson().dump(),
              R"({"drawItemId":"item-1","columnName":"Name","originColumnName":"name","showColumnName":false})");
    EXPECT_EQ(ExcelBinding::fromJson(binding.toJson()), binding);
    EXPECT_EQ(binding.copyWith(true).showColumnName, true);
    // nullopt means "leave as it is", not "reset to the default".
    EXPECT_EQ(binding.copyWith(std::nullopt), binding);

    // A null and a missing key are treated alike: texts become empty and showColumnName becomes
    // true.
    const ExcelBinding empty = ExcelBinding::fromJson(ojson::parse(R"({"columnName": null})"));
    EXPECT_EQ(empty, (ExcelBinding{QString(), QString(), QString(), true}));
    // Wrong types are not converted. A number for a name, a text for a flag and an array in place
    // of the object each raise JsonTypeError.
    for (const char* bad : {R"({"columnName": 3})", R"({"showColumnName": "yes"})", R"([])"}) {
        EXPECT_THROW(ExcelBinding::fromJson(ojson::parse(bad)), JsonTypeError) << bad;
    }
}

TEST(ExcelBindingTest, FieldNamesFromObjectsAndPlainValues) {
    using namespace ExcelFieldJson;
    // The origin name comes first, and the display name is used when the origin is empty or
    // absent. A plain value is turned into text, so 12 gives "12".
    EXPECT_EQ(excelFieldName(ojson::parse(R"({"originName": "a", "displayName": "b"})")), "a");
    EXPECT_EQ(excelFieldName(ojson::parse(R"({"originName": "", "displayName": "b"})")), "b");
    EXPECT_EQ(excelFieldName(ojson::parse(R"({})")), "");
    EXPECT_EQ(excelFieldName(ojson("plain")), "plain");
    EXPECT_EQ(excelFieldName(ojson(12)), "12");
    EXPECT_EQ(excelFieldName(ojson()), "");
    // A plain value counts as a name but carries no separate display name.
    EXPECT_EQ(excelFieldDisplayName(ojson("plain")), "");
    EXPECT_EQ(excelFieldOriginName(ojson::parse(R"({"originName": 7})")), "7");
    EXPECT_EQ(excelFieldJson(QStringLiteral("Sheet1")).dump(), R"({"originName":"Sheet1","displayName":"Sheet1"})");
    // An empty display name falls back to the origin name, so "s" is written for both keys.
    EXPECT_EQ(excelFieldJson(QStringLiteral("s"), QString()).dump(), R"({"originName":"s","displayName":"s"})");
    EXPECT_EQ(excelFieldJson(QStringLiteral("s"), QStringLiteral("S")).dump(),
              R"({"originName":"s","displayName":"S"})");
}

TEST(ExcelBindingTest, BindingFromPerItemLink) {
    struct Case {
        const char* link;
        std::optional<ExcelBinding> expected;
    };
    const QString id = QStringLiteral("t1");
    const Case cases[] = {
        {R"({"cellName": {"originName": "name", "displayName": "Name"}, "showCellName": false})",
         ExcelBinding{id, "Name", "name", false}},
        // Equal names leave the origin empty; an absent flag means shown.
        {R"({"cellName": {"originName": "Name", "displayName": "Name"}})", ExcelBinding{id, "Name", "", true}},
        {R"({"cellName": "Price", "showCellName": null})", ExcelBinding{id, "Price", "", true}},
        {R"({"cellName": {"originName": "only"}})", ExcelBinding{id, "only", "", true}},
        {R"({"cellName": {"displayName": ""}})", std::nullopt},
        {R"({"sheetName": "s"})", std::nullopt},
        {R"("text")", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bindingFromExcelDataItem(ojson::parse(c.link), id), c.expected) << c.link;
    }
    // A null flag counts as absent, but the number 1 is a wrong type and raises.
    EXPECT_THROW(bindingFromExcelDataItem(ojson::parse(R"({"cellName": "a", "showCellName": 1})"), id), JsonTypeError);
}

}  // namespace
}  // namespace qp
