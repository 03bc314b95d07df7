// The label item record: reading with its fallbacks and failures, writing, equality, predicates.
#include "fluxon_module/canvas/draw_attribute_item.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qp {
namespace {

// Two steps can fail here: bad JSON text fails in the parser, while a wrong field type fails in
// fromJson with JsonTypeError.
DrawAttributeItem read(const char* json) { return DrawAttributeItem::fromJson(ojson::parse(json)); }

// Uses the same clock and unit as the ids given to items without one, so the two can be compared.
qint64 nowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST(DrawAttributeItem, EmptyObjectReadsAsDefaults) {
    // Taken before the read, so a generated id must lie between this time and the one read
    // afterwards.
    const qint64 before = nowMicros();
    const DrawAttributeItem i = read("{}");
    bool ok = false;
    const qint64 id = i.id.toLongLong(&ok);
    ASSERT_TRUE(ok) << i.id.toStdString();
    EXPECT_GE(id, before);
    EXPECT_LE(id, nowMicros());
    EXPECT_EQ(i.editType, EditType::text);
    EXPECT_TRUE(i.isShow);
    EXPECT_FALSE(i.selected);
    EXPECT_FALSE(i.locked);
    EXPECT_EQ(i.scaleMode, ScaleMode::nonEqual);
    EXPECT_EQ(i.size, QSizeF(0, 0));
    EXPECT_EQ(i.origin, QPointF(0, 0));
    EXPECT_EQ(i.angle, 0);
    // A missing colour reads as fully transparent black. This differs from an item built by
    // ItemInit, which starts with opaque black.
    EXPECT_EQ(quint32(i.color.rgba()), 0u);
    EXPECT_FALSE(i.textItem || i.codeItem || i.dateItem || i.shapeItem || i.pictureItem || i.materialItem ||
                 i.serialNumberItem);
    const ojson out = i.toJson();
    EXPECT_EQ(out["color"], "00000000");
    // The comparison covers the order as well as the names, since the ordered JSON type keeps keys
    // as they were written. isShow and selected are absent because they are not saved.
    const std::vector<std::string> keys = {"id",           "editType",    "locked",       "scaleMode",
                                           "size",         "origin",      "angle",        "color",
                                           "reverseWrite", "textItem",    "codeItem",     "dateItem",
                                           "shapeItem",    "pictureItem", "materialItem", "serialNumberItem"};
    std::vector<std::string> written;
    for (auto it = out.begin(); it != out.end(); ++it) {
        written.push_back(it.key());
    }
    EXPECT_EQ(written, keys);
    for (const char* k :
         {"textItem", "codeItem", "dateItem", "shapeItem", "pictureItem", "materialItem", "serialNumberItem"}) {
        // An absent payload is written as an explicit null, so the key is there in any case.
        EXPECT_TRUE(out[k].is_null()) << k;
    }
    // The angle is written as a real number even when it is whole, so the text is 0.0 and not 0.
    EXPECT_EQ(out["angle"].dump(), "0.0");
}

TEST(DrawAttributeItem, IdOfAnotherTypeBecomesMicrosecondsText) {
    EXPECT_EQ(read(R"({"id": "abc"})").id, "abc");
    // A number is not turned into text: 42 gives a time-based id and not "42". Null and an array
    // are treated the same way.
    for (const char* json : {R"({"id": 42})", R"({"id": null})", R"({"id": ["a"]})"}) {
        const QString id = read(json).id;
        EXPECT_NE(id, "42");
        // The margin is 10,000,000 microseconds, or 10 seconds, which leaves room for a slow run
        // between the read and the check.
        EXPECT_GE(id.toLongLong(), nowMicros() - 10'000'000) << json;
    }
}

// The kinds in declaration order with their stored codes; these codes are in saved templates, the
// materials table and settings keys, so they must never move.
TEST(DrawAttributeItem, KindCodeTable) {
    struct Row {
        EditType kind;
        const char* name;
        int code;
    };
    const Row rows[] = {{EditType::def, "def", -1},
                        {EditType::text, "text", 0},
                        {EditType::oneCode, "oneCode", 1},
                        {EditType::twoCode, "twoCode", 2},
                        {EditType::serialNumber, "serialNumber", 3},
                        {EditType::date, "date", 4},
                        {EditType::shape, "shape", 5},
                        {EditType::excel, "excel", 6},
                        {EditType::decal, "decal", 7},
                        {EditType::picture, "picture", 8},
                        {EditType::border, "border", 9},
                        {EditType::table, "table", 10},
                        {EditType::scan, "scan", 11},
                        {EditType::multipleBox, "multipleBox", 12},
                        {EditType::debugMarkBoxTl, "debugMarkBoxTl", 100},
                        {EditType::debugMarkBoxTr, "debugMarkBoxTr", 200},
                        {EditType::debugMarkBoxBl, "debugMarkBoxBl", 300},
                        {EditType::debugMarkBoxBr, "debugMarkBoxBr", 400}};
    // The sizes must agree, so a kind added to the table fails here until it has a row with its
    // code.
    ASSERT_EQ(std::size(rows), kEditTypeTable.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.name);
        // The position in the table has to match the declaration order, which is separate from the
        // code: def is at index 0 but has code -1.
        EXPECT_EQ(kEditTypeTable.indexOf(r.kind), i);
        EXPECT_EQ(kEditTypeTable.nameOf(r.kind), r.name);
        EXPECT_EQ(editTypeCode(r.kind), r.code);
        // The enumerator's own value has to equal the stored code, so reordering the enum cannot
        // shift what is saved.
        EXPECT_EQ(static_cast<int>(r.kind), r.code);
        EXPECT_EQ(EditTypeJson::from(r.code), r.kind);
        DrawAttributeItem item;
        item.editType = r.kind;
        EXPECT_EQ(item.toJson()["editType"], r.code);
        EXPECT_EQ(DrawAttributeItem::fromJson(item.toJson()).editType, r.kind);
    }
    // These codes lie just outside the used ones, such as 13 after multipleBox and 99 and 101
    // around debugMarkBoxTl. An unknown code falls back to text and does not fail.
    for (long long unknown : {-2LL, 13LL, 99LL, 101LL, 500LL}) {
        EXPECT_EQ(EditTypeJson::from(unknown), EditType::text) << unknown;
    }
    EXPECT_TRUE(isMaterial(EditType::decal) && isMaterial(EditType::border) && !isMaterial(EditType::picture));
    EXPECT_TRUE(isCode(EditType::oneCode) && isCode(EditType::twoCode) && !isCode(EditType::serialNumber));
}

TEST(DrawAttributeItem, KindAndScaleModeCodes) {
    struct Case {
        const char* value;
        EditType kind;
    };
    // Only a whole JSON number with a known code selects a kind. Code 4 is the date kind, yet the
    // real 4.0 and the string "4" both read as text.
    const Case kinds[] = {
        {"12", EditType::multipleBox}, {"300", EditType::debugMarkBoxBl}, {"13", EditType::text},
        {"99", EditType::text},        {"4.0", EditType::text},           {"\"4\"", EditType::text},
        {"-1", EditType::def},         {"9", EditType::border},           {"400", EditType::debugMarkBoxBr}};
    for (const auto& c : kinds) {
        // The joined text is a temporary that lives until the end of this whole expression, so the
        // pointer stays valid while read uses it.
        EXPECT_EQ(read((std::string(R"({"editType": )") + c.value + "}").c_str()).editType, c.kind) << c.value;
    }
    struct ModeCase {
        const char* value;
        ScaleMode mode;
    };
    // The scale mode is less strict than the kind: the real 2.0 counts as 2. Unknown numbers, null
    // and strings give nonEqual, the same as a missing key.
    const ModeCase modes[] = {{"0", ScaleMode::equal},        {"1", ScaleMode::widthOnly},
                              {"2.0", ScaleMode::heightOnly}, {"7", ScaleMode::nonEqual},
                              {"null", ScaleMode::nonEqual},  {"\"0\"", ScaleMode::nonEqual}};
    for (const auto& c : modes) {
        EXPECT_EQ(read((std::string(R"({"scaleMode": )") + c.value + "}").c_str()).scaleMode, c.mode) << c.value;
    }
    EXPECT_EQ(read("{}").scaleMode, ScaleMode::nonEqual);
}

TEST(DrawAttributeItem, WrongTypesFailTheWholeItem) {
    // A wrong type at any depth rejects the whole item and not just the field: a font size given
    // as text inside a text style is enough. Missing required fields fail too, as with a material
    // that lacks its path or its typeId. The serial number's start is text and its interval a
    // number, so swapping those types fails for both.
    const char* failing[] = {
        R"({"locked": "true"})",
        R"({"isShow": 1})",
        R"({"selected": "no"})",
        R"({"reverseWrite": 0})",
        R"({"angle": "45"})",
        R"({"textItem": []})",
        R"({"codeItem": "x"})",
        R"({"shapeItem": {"isDash": "yes"}})",
        R"({"shapeItem": {"roundedCorner": "2"}})",
        R"({"textItem": {"content": 5}})",
        R"({"textItem": {"textStyle": {"fontSize": "12"}}})",
        R"({"textItem": {"excelDataItem": []}})",
        R"({"textItem": {"excelDataItem": {"sheetName": {}, "cellName": {}}}})",
        R"({"codeItem": {"serialNumberItem": 3}})",
        R"({"serialNumberItem": {"startNumber": 1}})",
        R"({"serialNumberItem": {"interval": "2"}})",
        R"({"dateItem": {"timeOffset": "60"}})",
        R"({"dateItem": {"ymdFormat": 1}})",
        R"({"materialItem": {"typeId": 1}})",
        R"({"materialItem": {"imagePath": "u"}})",
        R"({"materialItem": {"imagePath": "u", "typeId": "1"}})",
        R"({"pictureItem": {}})",
        R"({"pictureItem": {"imageModel": "x"}})",
        R"([])",
    };
    for (const char* json : failing) {
        EXPECT_THROW(read(json), JsonTypeError) << json;
    }
    // Fields with their own fallbacks never fail.
    const char* passing[] = {
        R"({"id": 1, "editType": "x", "scaleMode": "y", "size": 3, "origin": "o", "color": 5})",
        R"({"shapeItem": {"strokeWidth": "2", "shapeType": "x", "dashValues": [1]}})",
        R"({"textItem": {"alignment": 3, "textStyle": [], "sizeCalcMode": "1", "fontRef": 5, "fontPaths": 1}})",
        R"({"dateItem": {"ymdDateTime": 5, "hmsDateTime": "bad"}})",
        R"({"textItem": null, "codeItem": null})",
    };
    // Besides the fields with fallbacks, a null payload is accepted and counts as absent, which
    // matches how toJson writes it.
    for (const char* json : passing) {
        EXPECT_NO_THROW(read(json)) << json;
    }
}

TEST(DrawAttributeItem, RoundTripKeepsEverythingButShowAndSelection) {
    // An item built this way starts out selected, and the lines below set the other flags away
    // from their defaults. A field lost on the way would then show up as a difference.
    DrawAttributeItem i = ItemInit::drawAttributeItemDef(EditType::shape, {30, 10}, {1.5, 2},
                                                         {.shapeItem = VEKShapeItem{}}, ScaleMode::widthOnly);
    i.isShow = false;
    i.angle = 90;
    i.reverseWrite = true;
    i.locked = true;
    const DrawAttributeItem back = DrawAttributeItem::fromJson(i.toJson());
    EXPECT_TRUE(back.isShow);
    EXPECT_FALSE(back.selected);
    // The two flags that are not saved come back with their defaults, so the expected item differs
    // from the source in exactly these.
    DrawAttributeItem expected = i;
    expected.isShow = true;
    expected.selected = false;
    EXPECT_EQ(back, expected);
    // Writing the item that was read back gives the same text, so saving and loading again changes
    // nothing further.
    EXPECT_EQ(back.toJson().dump(), i.toJson().dump());
    // The flags are not written, but they are still read when the input has them.
    EXPECT_TRUE(read(R"({"isShow": false, "selected": true})").selected);
    EXPECT_FALSE(read(R"({"isShow": false, "selected": true})").isShow);
}

TEST(DrawAttributeItem, EqualityIncludesSelectionAndCopyKeepsPayloads) {
    const DrawAttributeItem a =
        ItemInit::drawAttributeItemDef(EditType::text, {10, 5}, {0, 0}, {.textItem = VEKTextItem{}});
    EXPECT_TRUE(a.selected);
    EXPECT_EQ(quint32(a.color.rgba()), 0xFF000000u);
    EXPECT_EQ(a.id.size(), 36);
    // A new id is a version 4 UUID in its usual 36-character form, where the character at index 14
    // is the version digit. An id filled in while reading is decimal digits instead.
    EXPECT_EQ(a.id[14], QLatin1Char('4'));
    // Only the named field changes. The id is kept too, which is why turning the flag back gives
    // an item equal to the first.
    const DrawAttributeItem b = a.copyWith({.selected = false});
    EXPECT_NE(a, b);
    EXPECT_EQ(a, b.copyWith({.selected = true}));
    EXPECT_NE(a, a.copyWith({.isShow = false}));
    EXPECT_TRUE(b.textItem.has_value());
    // Passing a payload replaces the one in the copy, so the new content is what comes out.
    VEKTextItem t;
    t.content = "x";
    EXPECT_EQ(a.copyWith({.textItem = t}).textItem->content, "x");
}

TEST(DrawAttributeItem, KindPredicates) {
    using namespace DrawAttributesItemArg;
    VEKTextItem text;
    text.content = "12";
    // A serial code needs both parts: the content type set to serial and the serial number
    // payload.
    VEKCodeItem serialCode;
    serialCode.contentType = CodeContentType::serial;
    serialCode.serialNumberItem = VEKSerialNumberItem{};

    const DrawAttributeItem txt = ItemInit::drawAttributeItemDef(EditType::text, {}, {}, {.textItem = text});
    // The kind says text but there is no payload, so the item is not a real text and has no string
    // to show.
    const DrawAttributeItem bare = ItemInit::drawAttributeItemDef(EditType::text, {}, {}, {});
    const DrawAttributeItem code =
        ItemInit::drawAttributeItemDef(EditType::oneCode, {}, {}, {.textItem = text, .codeItem = serialCode});
    // This code item has its code payload but no text payload, and that is enough to stop it from
    // being a real code.
    const DrawAttributeItem codeNoText =
        ItemInit::drawAttributeItemDef(EditType::twoCode, {}, {}, {.codeItem = VEKCodeItem{}});
    const DrawAttributeItem serial = ItemInit::drawAttributeItemDef(
        EditType::serialNumber, {}, {}, {.textItem = text, .serialNumberItem = VEKSerialNumberItem{}});
    VEKDateItem realTime;
    realTime.isRealTime = true;
    const DrawAttributeItem date =
        ItemInit::drawAttributeItemDef(EditType::date, {}, {}, {.textItem = text, .dateItem = realTime});
    // The opposite mismatch: a shape payload on an item whose kind is text. The payload alone does
    // not make it a shape.
    const DrawAttributeItem shapeAsText =
        ItemInit::drawAttributeItemDef(EditType::text, {}, {}, {.shapeItem = VEKShapeItem{}});
    const DrawAttributeItem border =
        ItemInit::drawAttributeItemDef(EditType::border, {}, {}, {.materialItem = VEKMaterialItem{}});

    EXPECT_TRUE(isRealText(txt));
    EXPECT_FALSE(isRealText(bare));
    EXPECT_TRUE(isRealCode(code) && isRealOneCode(code) && !isRealTwoCode(code) && isRealCodeSerial(code));
    EXPECT_FALSE(isRealCode(codeNoText));
    EXPECT_TRUE(isRealSerialNumber(serial) && isRegardAsText(serial));
    EXPECT_TRUE(isRealDate(date) && isRealDateRealTime(date));
    EXPECT_FALSE(isRealShape(shapeAsText));
    EXPECT_TRUE(isRealMaterial(border));
    // Having text and being regarded as text are different tests. A code carries a text payload
    // but is not treated as text, while a serial number is.
    EXPECT_TRUE(isRealHasText(code) && !isRegardAsText(code));
    EXPECT_EQ(showTextString(code), QString("12"));
    EXPECT_EQ(showTextString(bare), std::nullopt);
    EXPECT_TRUE(isMultipleBox(ItemInit::multipleBox()));
    EXPECT_FALSE(ItemInit::multipleBox().isShow);
}

TEST(DrawAttributeItem, LocaleFallbackOnlyFillsMissingLocales) {
    VEKTextItem withLocale;
    withLocale.textStyle.locale = QLocale("fr_FR");
    // One item of each sort: a text without a locale, a text that already has one, and a shape
    // with no text at all. Only the first should change.
    const QList<DrawAttributeItem> items = {
        ItemInit::drawAttributeItemDef(EditType::text, {}, {}, {.textItem = VEKTextItem{}}),
        ItemInit::drawAttributeItemDef(EditType::text, {}, {}, {.textItem = withLocale}),
        ItemInit::drawAttributeItemDef(EditType::shape, {}, {}, {.shapeItem = VEKShapeItem{}}),
    };
    const auto out = DrawAttributeItemListLocaleFallback::withLocaleFallback(items, QLocale("de_DE"));
    EXPECT_EQ(out[0].textItem->textStyle.locale, QLocale("de_DE"));
    EXPECT_EQ(out[1].textItem->textStyle.locale, QLocale("fr_FR"));
    EXPECT_EQ(out[2], items[2]);
    EXPECT_FALSE(items[0].textItem->textStyle.locale);  // the list given is left as it was
    EXPECT_EQ(DrawAttributeItemListLocaleFallback::withLocaleFallback(items, std::nullopt), items);
    // A resolver that throws is treated as having no locale, so the exception does not reach the
    // caller.
    EXPECT_EQ(resolveLocaleContext([]() -> std::optional<QLocale> { throw std::runtime_error("gone"); }), std::nullopt);

    // Each operation tells whether it changed anything.
    bool changed = false;
    // The first pass has filled the gaps, so running it on its own result reports no change, even
    // with the same locale given.
    const auto again = DrawAttributeItemListLocaleFallback::withLocaleFallback(out, QLocale("de_DE"), &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(again, out);
    EXPECT_TRUE(again.isSharedWith(out));  // nothing to fill: the list is handed back, not copied
    // Here the first change comes at index 1, so the result has to pick up the item before it. In
    // the list above the change was at index 0, which would not show a lost start.
    const QList<DrawAttributeItem> shapeFirst = {items[2], items[0]};
    const auto filled = DrawAttributeItemListLocaleFallback::withLocaleFallback(shapeFirst, QLocale("de_DE"));
    ASSERT_EQ(filled.size(), 2);
    EXPECT_EQ(filled[0], items[2]);  // the items before the first change are kept
    EXPECT_EQ(filled[1].textItem->textStyle.locale, QLocale("de_DE"));
    // The flag is still false from the earlier call, so true here shows that this call set it.
    DrawAttributeItemListLocaleFallback::withLocaleFallback(items, QLocale("de_DE"), &changed);
    EXPECT_TRUE(changed);
    // The single-item form returns an empty result when there is nothing to fill or no locale to
    // fill with. The list form hands back the list instead, so callers have to treat the two
    // differently.
    EXPECT_EQ(DrawAttributeItemLocaleFallback::withLocaleFallback(items[2], QLocale("de_DE")), std::nullopt);
    EXPECT_EQ(DrawAttributeItemLocaleFallback::withLocaleFallback(items[0], std::nullopt), std::nullopt);
    EXPECT_EQ(
        DrawAttributeItemLocaleFallback::withLocaleFallback(items[0], QLocale("ja_JP"))->textItem->textStyle.locale,
        QLocale("ja_JP"));
    // A locale that is already set wins over the fallback, however different the two are.
    TextStyle taiwan;
    taiwan.locale = QLocale("zh_TW");
    EXPECT_EQ(TextStyleLocaleFallback::withLocaleFallback(taiwan, QLocale("en_US")), std::nullopt);
    EXPECT_EQ(VEKTextItemLocaleFallback::withLocaleFallback(withLocale, QLocale("en_US")), std::nullopt);

    // A span without a style gets one that only names the locale.
    TextSpan bare;
    bare.text = QStringLiteral("直");
    TextSpan child;
    child.text = QStringLiteral("x");
    bare.children = {child};
    const std::optional<TextSpan> span = TextSpanLocaleFallback::withLocaleFallback(bare, QLocale("ja_JP"));
    ASSERT_TRUE(span);
    // The expected style sets nothing but the locale, so any other field filled in along the way
    // would break the comparison.
    TextStyle onlyLocale;
    onlyLocale.locale = QLocale("ja_JP");
    EXPECT_EQ(span->style, onlyLocale);
    EXPECT_EQ(span->text, bare.text);
    ASSERT_EQ(span->children.size(), 1);
    // Only the outer span gets the locale; the child is left exactly as it was.
    EXPECT_TRUE(span->children[0] == bare.children[0]);
    // The span now has a locale, so a second call with another one finds nothing to fill.
    EXPECT_EQ(TextSpanLocaleFallback::withLocaleFallback(*span, QLocale("de_DE")), std::nullopt);
    EXPECT_EQ(TextSpanLocaleFallback::withLocaleFallback(bare, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace qp
