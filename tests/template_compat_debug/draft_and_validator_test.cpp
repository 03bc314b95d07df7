// Item schema, path access, the custom template draft and the validator.
#include <QSignalSpy>

#include "lab_test_config.h"
#include "template_compat_debug/draft/compat_item_schema.h"
#include "template_compat_debug/draft/template_compat_draft.h"
#include "template_compat_debug/draft/template_validator.h"

namespace qp {
namespace {

using test::LabTest;
using test::labTestConfig;

// Follows a custom template from its default items through editing and checking to the record that
// is uploaded. The path helpers and the validator are tried on plain JSON; the draft tests then
// change one shared tree both through the draft's methods and directly through root() and items(),
// and expect the checks to see either kind of edit. Those draft tests install a configuration
// before they construct a draft, and the remaining tests install none. Many checks compare dumped
// text, so key order and the way a number is written count as much as its value.
TemplateJson parse(const char* text) { return TemplateJson::parse(text); }

TEST(CompatItemSchema, KindsAndNewItems) {
    EXPECT_EQ(compatEditTypeInfo(2).label, QStringLiteral("2 二维码"));
    EXPECT_EQ(compatEditTypeInfo(-1).payloadKey, QString());
    EXPECT_EQ(compatFixedSizeHint(4), QStringLiteral("日期按 25×8 mm 起步，字号过大时会被裁剪"));
    EXPECT_FALSE(compatFixedSizeHint(0).has_value());
    // An unknown type still gets usable info: its number in the label and extraItem as the payload
    // key, but no default size.
    const CompatEditTypeInfo unknown = compatEditTypeInfo(42);
    EXPECT_EQ(unknown.label, QStringLiteral("42 未知类型"));
    EXPECT_EQ(unknown.payloadKey, QStringLiteral("extraItem"));
    EXPECT_FALSE(unknown.defaultSize.has_value());

    // With no default size of its own, type 42 falls back to 20×10, and no payload member is
    // written. The dump also tells 20.0 from 0, so a value changing between floating point and
    // integer fails here.
    EXPECT_EQ(compatNewItem(42, QStringLiteral("x")).dump(),
              R"({"id":"x","editType":42,"locked":false,"scaleMode":0,"size":{"width":20.0,"height":10.0},)"
              R"("origin":{"x":2.0,"y":2.0},"angle":0,"color":"FF000000","reverseWrite":false})");
    // Type 2 brings its own 20×20 size and carries two payload objects, codeItem and textItem.
    const TemplateJson qr = compatNewItem(2, QStringLiteral("q"));
    EXPECT_EQ(qr["size"].dump(), R"({"width":20.0,"height":20.0})");
    EXPECT_EQ(
        qr["codeItem"].dump(),
        R"({"barCodeType":0,"textPosition":0,"contentType":0,"textAlignment":0,"serialNumberItem":null,"excelDataItem":null})");
    EXPECT_EQ(qr["textItem"]["content"], "QR-CONTENT");
    QStringList keys;
    const TemplateJson serial = compatNewItem(3, QStringLiteral("s"));
    // Members come in insertion order, which puts the shared ones first and the payload after
    // them.
    for (const auto& [key, value] : serial.items()) {
        keys << QString::fromStdString(key);
    }
    EXPECT_EQ(keys, (QStringList{"id", "editType", "locked", "scaleMode", "size", "origin", "angle", "color",
                                 "reverseWrite", "textItem", "serialNumberItem"}));
    EXPECT_EQ(compatDefaultPayload(3)["textItem"]["textStyle"].dump(), R"({"fontSize":10})");
    EXPECT_EQ(compatDefaultPayload(0)["textItem"].dump(),
              R"({"content":"TEXT","alignment":0,"textStyle":{"color":"FF000000","fontSize":10},"leading":1,)"
              R"("lineHeight":1,"sizeCalcMode":0,"textOrientation":0})");
    EXPECT_EQ(compatDefaultPayload(9)["materialItem"]["name"], "边框素材");
    EXPECT_EQ(compatDefaultPayload(8).dump(), R"({"pictureItem":{"imagePath":"","imageModel":{"ditherAlg":null}}})");
}

TEST(CompatItemSchema, PathAccess) {
    TemplateJson doc = parse(R"({"a":{"n":" 12.5 ","bad":"x","b":true,"s":"t","i":3},"list":[1]})");
    // A string holding a number is read after trimming, so " 12.5 " gives 12.5, while "x" gives no
    // value instead of zero.
    EXPECT_EQ(compatReadNum(doc, "a.n"), 12.5);
    EXPECT_EQ(compatReadNum(doc, "a.i"), 3.0);
    EXPECT_FALSE(compatReadNum(doc, "a.bad").has_value());
    // Path segments are object keys, not array positions, so "list.0" finds nothing in [1].
    // Stepping below a string ends the same way.
    EXPECT_FALSE(compatReadNum(doc, "list.0").has_value());
    EXPECT_FALSE(compatReadNum(doc, "a.n.deeper").has_value());
    EXPECT_EQ(compatReadString(doc, "a.s"), QStringLiteral("t"));
    // Strings are not converted from other types: the integer 3 yields the fallback, not "3".
    EXPECT_EQ(compatReadString(doc, "a.i", QStringLiteral("fb")), QStringLiteral("fb"));
    EXPECT_EQ(compatReadBool(doc, "a.b"), true);
    EXPECT_FALSE(compatReadBool(doc, "a.s").has_value());

    // A write replaces whatever non-object stands in its way. The array [1] is lost and list
    // becomes {"x":{"y":1}}.
    compatWritePath(doc, "list.x.y", TemplateJson(1));
    EXPECT_EQ(doc["list"].dump(), R"({"x":{"y":1}})");
    // Writing nullopt removes the key; it does not store null.
    compatWritePath(doc, "a.n", std::nullopt);
    EXPECT_FALSE(doc["a"].contains("n"));
    // Even a removal creates the parents on its path, so an empty "missing" object stays behind.
    compatWritePath(doc, "missing.key", std::nullopt);
    EXPECT_EQ(doc["missing"].dump(), "{}");
}

TEST(CompatItemSchema, Summary) {
    EXPECT_EQ(compatItemSummary(compatNewItem(0, QStringLiteral("i"))), QStringLiteral("0 文本 · 20×10mm · (2, 2)"));
    // Numeric strings count here too: " 2 " selects type 2 and "3" is the height. The origin lacks
    // y, so the whole position is shown as unknown, not just half of it.
    EXPECT_EQ(compatItemSummary(parse(R"({"editType":" 2 ","size":{"width":20.5,"height":"3"},"origin":{"x":1}})")),
              QStringLiteral("2 二维码 · 20.5×3mm · 位置?"));
    // A fractional type is cut, not rounded: 5.9 becomes 5.
    EXPECT_EQ(
        compatItemSummary(parse(R"({"editType":5.9,"size":{"width":"w","height":1},"origin":{"x":-1,"y":0.25}})")),
        QStringLiteral("5 形状 · 尺寸? · (-1, 0.25)"));
    // A boolean is no number, so the type falls back to 0.
    EXPECT_EQ(compatItemSummary(parse(R"({"editType":true})")), QStringLiteral("0 文本 · 尺寸? · 位置?"));
    EXPECT_EQ(compatItemSummary(parse(R"({"editType":42})")), QStringLiteral("42 未知类型 · 尺寸? · 位置?"));
}

TEST(TemplateValidator, ErrorsInOrder) {
    // A null pointer and a root that is not an object both end in this single error, with no paper
    // or item checks after it.
    EXPECT_EQ(TemplateValidator::errors(nullptr), QStringList{"JSON 解析失败，无法上传"});
    const TemplateJson array = parse("[]");
    EXPECT_EQ(TemplateValidator::errors(&array), QStringList{"JSON 解析失败，无法上传"});
    const TemplateJson empty = parse(R"({"canvasInfo":"x","drawInfo":[]})");
    EXPECT_EQ(TemplateValidator::errors(&empty),
              (QStringList{"纸张宽度必须大于 0", "纸张高度必须大于 0", "drawInfo 不能为空，至少放一个元素"}));
    // Items are numbered from 1. The first passes with " 20 " and "10" as sizes, the second is not
    // an object, the third fails width before height, and the fourth has no width, which counts as
    // not above 0.
    const TemplateJson items = parse(
        R"({"canvasInfo":{"size":{"width":" 50 ","height":0}},"drawInfo":[)"
        R"({"size":{"width":" 20 ","height":"10"}},3,{"size":{"width":"abc","height":-1}},{"size":{"height":1}}]})");
    EXPECT_EQ(TemplateValidator::errors(&items),
              (QStringList{"纸张高度必须大于 0", "元素 2 不是对象", "元素 3 宽度必须大于 0", "元素 3 高度必须大于 0",
                           "元素 4 宽度必须大于 0"}));
}

TEST(TemplateValidator, WarningsOnlyToTheRightAndBottom) {
    // Puts one box on the base template's 50×33 paper by overwriting its first item, leaving the
    // rest of the root valid.
    auto warnings = [](double x, double y, double w = 20, double h = 10) {
        TemplateJson root = TemplateCompatDraft::baseRoot();
        root["drawInfo"][0]["origin"] = {{"x", x}, {"y", y}};
        root["drawInfo"][0]["size"] = {{"width", w}, {"height", h}};
        return TemplateValidator::warnings(&root);
    };
    // The right edge is 40 + 20 = 60, beyond 50. In the next check 30 + 20 = 50 only touches the
    // edge, which is allowed.
    EXPECT_EQ(warnings(40, 2), QStringList{"元素 1 横向超出纸张（纸宽 50mm）"});
    EXPECT_TRUE(warnings(30, 2).isEmpty());
    EXPECT_TRUE(warnings(-30, -5).isEmpty());
    // The bottom edge is 30 + 10 = 40, beyond 33.
    EXPECT_EQ(warnings(0, 30), QStringList{"元素 1 纵向超出纸张（纸高 33mm）"});
    EXPECT_EQ(warnings(0, 0, 60, 40),
              (QStringList{"元素 1 横向超出纸张（纸宽 50mm）", "元素 1 纵向超出纸张（纸高 33mm）"}));

    TemplateJson fractional = TemplateCompatDraft::baseRoot();
    fractional["canvasInfo"]["size"]["width"] = 20.5;
    EXPECT_EQ(TemplateValidator::warnings(&fractional), QStringList{"元素 1 横向超出纸张（纸宽 20.5mm）"});
    // The copy keeps the narrow width that has just caused a warning, so the empty result shows
    // that a missing height switches off the horizontal check as well.
    TemplateJson noPaper = fractional;
    noPaper["canvasInfo"]["size"].erase("height");
    EXPECT_TRUE(TemplateValidator::warnings(&noPaper).isEmpty());
}

TEST_F(LabTest, DraftEditing) {
    TemplateCompatDebug::configure(labTestConfig(true));
    TemplateCompatDraft draft;
    EXPECT_TRUE(TemplateValidator::errors(&draft.root()).isEmpty());
    EXPECT_TRUE(draft.itemWarnings().isEmpty());
    // Stops the test here if the item is missing, since the next lines dereference items()[0].
    ASSERT_EQ(draft.items().size(), 1u);
    EXPECT_EQ(compatItemSummary(*draft.items()[0]), QStringLiteral("0 文本 · 20×10mm · (2, 2)"));
    EXPECT_EQ((*draft.items()[0])["id"], "item-1");
    EXPECT_EQ(draft.name(), QStringLiteral("V1-自定义-模板"));

    // The spy is attached after construction and counts later changes only. Setting the name is
    // not announced.
    QSignalSpy changed(&draft, &ObservableBase::changed);
    draft.setName(QStringLiteral("n"));
    EXPECT_EQ(changed.count(), 0);

    // Ids: n starts after the item count and skips taken ones.
    draft.root()["drawInfo"].push_back(compatNewItem(0, QStringLiteral("item-3")));
    // Two items exist, so the search starts at 3, finds item-3 taken and settles on item-4. The
    // direct push_back above emits nothing, which leaves the signal count at 1.
    draft.addItem(5);
    EXPECT_EQ((*draft.items()[2])["id"], "item-4");
    EXPECT_EQ(changed.count(), 1);

    // A copy lands right after its source, one height plus 2 lower.
    (*draft.items()[0])["origin"]["y"] = 5.0;
    // The copy's y is 5 + 10 + 2 = 17. With three items present the id search starts at 4, where
    // item-4 is taken, so it becomes item-5. The return value is the copy's index.
    EXPECT_EQ(draft.duplicateItemAt(0), 1);
    EXPECT_EQ((*draft.items()[1])["origin"]["y"], 17.0);
    EXPECT_EQ((*draft.items()[1])["id"], "item-5");
    // An index outside the list comes back unchanged and nothing is added; an entry that is not an
    // object is treated the same way.
    EXPECT_EQ(draft.duplicateItemAt(9), 9);
    draft.root()["drawInfo"].push_back("not an item");
    EXPECT_EQ(draft.duplicateItemAt(4), 4);
    // items() leaves out the string entry, so it shows 4 of the 5 entries in drawInfo.
    EXPECT_EQ(draft.items().size(), 4u);
    // Removal counts positions in drawInfo itself, so 4 reaches the string that items() hides. The
    // negative index is ignored.
    draft.removeItemAt(4);
    draft.removeItemAt(-1);
    EXPECT_EQ(draft.root()["drawInfo"].size(), 4u);

    // Live views write into the template.
    (*draft.items()[0])["size"]["width"] = "nope";
    EXPECT_EQ(draft.itemErrors(), QStringList{"元素 1 宽度必须大于 0"});

    draft.setVersion(QStringLiteral(" 2.0.0 "));
    EXPECT_EQ(draft.version(), QStringLiteral("2.0.0"));
    // A number where text is expected reads as the default version.
    draft.root()["minReaderVersion"] = 5;
    EXPECT_EQ(draft.minReaderVersion(), QStringLiteral("1.1.0"));
    // The setter stores the zero; it is paperErrors() that reports it.
    draft.setPaperWidth(0);
    EXPECT_EQ(draft.paperErrors(), QStringList{"纸张宽度必须大于 0"});
    draft.setShapeType(1);
    draft.setPrintBgImage(true);
    EXPECT_EQ(draft.shapeType(), 1);
    EXPECT_TRUE(draft.printBgImage());

    // Without an object there, canvas edits change nothing.
    draft.root()["canvasInfo"] = "text";
    draft.setPaperHeight(99);
    EXPECT_EQ(draft.root()["canvasInfo"], "text");
    // Reads fall back to defaults once the object is gone: the shape type set to 1 above reads as
    // 2 again.
    EXPECT_EQ(draft.paperHeight(), 0.0);
    EXPECT_EQ(draft.shapeType(), 2);

    // An empty item list belongs to neither error group.
    draft.root()["drawInfo"] = TemplateJson::array();
    EXPECT_TRUE(draft.itemErrors().isEmpty());
    // canvasInfo is still text here, so other paper errors may remain; only the empty-list message
    // must be absent.
    EXPECT_FALSE(draft.paperErrors().contains(TemplateValidator::kEmptyDrawInfo));
}

TEST_F(LabTest, FeaturesKeepOneExtraIdAtATime) {
    TemplateCompatDebug::configure(labTestConfig(true));
    TemplateCompatDraft draft;
    draft.setFeature(QStringLiteral("text.fontRef"), true);
    draft.root()["requiredFeatures"].push_back("pasted.other");
    // The id is trimmed before it is stored. Setting future.b then drops future.a and the pasted
    // id alike, and the list ends up sorted.
    draft.setExtraFeature(QStringLiteral(" future.a "));
    draft.setExtraFeature(QStringLiteral("future.b"));
    EXPECT_EQ(draft.root()["requiredFeatures"].dump(), R"(["future.b","pattern.rotationBaseBox","text.fontRef"])");
    EXPECT_EQ(draft.extraFeature(), QStringLiteral("future.b"));
    // An empty id removes the extra feature and leaves the known ones alone.
    draft.setExtraFeature(QString());
    draft.setFeature(QStringLiteral("pattern.rotationBaseBox"), false);
    EXPECT_EQ(draft.root()["requiredFeatures"].dump(), R"(["text.fontRef"])");
    draft.root()["requiredFeatures"] = "not a list";
    EXPECT_TRUE(draft.features().isEmpty());
}

// Formatting keeps the member order, the 50.0 notation and unescaped characters. " 7 " loses its
// spaces but " null " does not: a text whose value is null is handed back as it came, like one
// that fails to parse.
TEST(CompatPrettyJson, ReindentsOnlyTextsThatParse) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {QStringLiteral(R"({"b":1,"a":[50.0,"文"]})"),
         QStringLiteral("{\n  \"b\": 1,\n  \"a\": [\n    50.0,\n    \"文\"\n  ]\n}")},
        {QStringLiteral("[]"), QStringLiteral("[]")},
        {QStringLiteral(" 7 "), QStringLiteral("7")},
        {QStringLiteral("null"), QStringLiteral("null")},
        {QStringLiteral(" null "), QStringLiteral(" null ")},
        {QStringLiteral(R"({"a":)"), QStringLiteral(R"({"a":)")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compatPrettyJson(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(FixtureFromDraftJson, KeepsTheTextAndReadsTheRecordValues) {
    // The uneven spacing matters: parsing and dumping this text again would change the bytes
    // compared below.
    const QString text = QStringLiteral(
        "{ \"version\": \"2.0.0\", \"canvasInfo\": {\"size\": {\"width\": \"70\"}}, \"requiredFeatures\": [\"a\", 1] "
        "}");
    const TemplateCompatFixture f = fixtureFromDraftJson(QStringLiteral("  名字 "), text);
    EXPECT_EQ(f.id, QStringLiteral("custom"));
    EXPECT_EQ(f.title, QStringLiteral("名字"));
    EXPECT_EQ(f.bytes, text.toUtf8());
    // The string "70" is read as the width. The absent height and reader version take the defaults
    // 33.0 and 1.1.0, and the number in requiredFeatures is dropped.
    EXPECT_EQ(f.width, 70.0);
    EXPECT_EQ(f.height, 33.0);
    EXPECT_EQ(f.version, QStringLiteral("2.0.0"));
    EXPECT_EQ(f.minReader, QStringLiteral("1.1.0"));
    EXPECT_EQ(f.features, QStringList{"a"});
    EXPECT_EQ(f.artifact, QStringLiteral("自定义 JSON"));

    // Text that does not parse is still carried byte for byte; only the record values around it
    // fall back to defaults.
    const TemplateCompatFixture broken = fixtureFromDraftJson(QString(), QStringLiteral("[1"));
    EXPECT_EQ(broken.title, QStringLiteral("V1-自定义-模板"));
    EXPECT_EQ(broken.bytes, QByteArray("[1"));
    EXPECT_EQ(broken.width, 50.0);
    EXPECT_TRUE(broken.features.isEmpty());
}

}  // namespace
}  // namespace qp
