// The text payload: its JSON, the font binding keys and the derived values.
#include <gtest/gtest.h>

#include "fluxon_module/canvas/vek_text_item.h"

namespace qp {
namespace {

// ojson::parse throws on malformed text, so a broken literal fails its test instead of looking
// like a payload that fell back to defaults.
VEKTextItem readTextItem(const char* json) { return VEKTextItem::fromJson(ojson::parse(json)); }

// ojson iterates in insertion order, so comparing this list checks the order in which the keys
// were written, not only their presence.
std::vector<std::string> keysOf(const ojson& j) {
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// An empty object reads as a complete default text. The two font keys are left out when there is
// no font, while the spreadsheet binding key is written all the same.
TEST(TextPayload, EmptyMapDefaultsAndKeyOrder) {
    const VEKTextItem t = readTextItem("{}");
    EXPECT_EQ(t.content, "");
    EXPECT_EQ(t.alignment, Alignment::center());
    EXPECT_EQ(t.textStyle, TextStyleJson::defaultStyle());
    EXPECT_EQ(t.sizeCalcMode, TextCalcMode::legacy);
    EXPECT_FALSE(t.singleCharPerLine);
    const ojson out = t.toJson();
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{"content", "alignment", "textStyle", "leading", "lineHeight",
                                                     "singleCharPerLine", "sizeCalcMode", "textOrientation",
                                                     "arcDegree", "excelDataItem"}));
    EXPECT_EQ(
        out["textStyle"].dump(),
        R"({"color":"FF000000","fontSize":5.0,"fontWeight":3,"fontStyle":0,"letterSpacing":0.0,"wordSpacing":null,"height":0.0,"textDecoration":0,"fontFamily":null})");
}

// An unreadable colour becomes fully transparent black, and weights are stored as an index, so 6
// means w700. The tabular figures feature is added on reading although the JSON does not name it.
TEST(TextPayload, StyleReadAddsTabularFiguresAndFallsBack) {
    const VEKTextItem t = readTextItem(
        R"({"textStyle": {"color": "nope", "fontSize": 12, "fontWeight": 6, "fontStyle": 1, "textDecoration": 1, "fontFamily": "Noto"}})");
    EXPECT_EQ(quint32(t.textStyle.color->rgba()), 0u);
    EXPECT_EQ(t.textStyle.fontSize, 12.0);
    EXPECT_EQ(t.textStyle.fontWeight, FontWeight::w700);
    EXPECT_EQ(t.textStyle.fontStyle, FontStyle::italic);
    EXPECT_EQ(t.textStyle.decoration, TextDecoration::underline());
    EXPECT_EQ(t.textStyle.fontFamily, QString("Noto"));
    // A style object that lacks a key leaves that value unset. This differs from a missing style,
    // which takes the default with a letter spacing of 0.
    EXPECT_EQ(t.textStyle.letterSpacing, std::nullopt);
    EXPECT_EQ(t.textStyle.fontFeatures, (QList<FontFeature>{{"tnum", 1}}));
    EXPECT_TRUE(VEKTextItemArg::isUnderLine(t));
    // A style that is not an object is replaced as a whole by the default style, hence font size
    // 5.
    const VEKTextItem listStyle = readTextItem(R"({"textStyle": [1]})");
    EXPECT_EQ(listStyle.textStyle.fontSize, 5.0);
    // An unset colour is written as opaque white, not as null, whereas an unset weight is written
    // as null.
    const TextStyle unset;
    EXPECT_EQ(TextStyleJson::json(unset)["color"], "FFFFFFFF");
    EXPECT_TRUE(TextStyleJson::json(unset)["fontWeight"].is_null());
}

TEST(TextPayload, EnumCodes) {
    struct Case {
        const char* json;
        TextCalcMode mode;
        TextOrientation orientation;
    };
    // Codes must be known integers: 2 and 7 have no meaning here, and "1" and 2.0 have the wrong
    // JSON type. Each field falls back separately, without an exception.
    const Case cases[] = {
        {R"({"sizeCalcMode": 1, "textOrientation": 3})", TextCalcMode::scaled, TextOrientation::arc},
        {R"({"sizeCalcMode": 2, "textOrientation": 7})", TextCalcMode::legacy, TextOrientation::horizontal},
        {R"({"sizeCalcMode": "1", "textOrientation": 2.0})", TextCalcMode::legacy, TextOrientation::horizontal},
        {R"({})", TextCalcMode::legacy, TextOrientation::horizontal},
    };
    for (const auto& c : cases) {
        const VEKTextItem t = readTextItem(c.json);
        EXPECT_EQ(t.sizeCalcMode, c.mode) << c.json;
        EXPECT_EQ(t.textOrientation, c.orientation) << c.json;
    }
}

// On output a usable reference governs the paths: an upload removes them, a cloud font replaces
// them with its address, and an unknown source leaves them alone. Without a reference, one http or
// https path produces a cloud reference, while two paths or a plain file name do not.
TEST(TextPayload, FontKeysAreBroughtIntoStep) {
    struct Case {
        const char* in;
        const char* fontPaths;  // written "fontPaths", "-" when absent
        const char* fontRef;    // written "fontRef", "-" when absent
    };
    // Texts in a reference are trimmed and id 9.0 becomes 9. A missing name is filled from the
    // file name, and an upload's address is dropped. Empty or non-text entries leave the path
    // list, and a list with nothing left is not written.
    const Case cases[] = {
        // A single font URL becomes a cloud reference named after its last path segment.
        {R"({"fontPaths": ["https://cdn.example.com/fonts/A.ttf"]})", R"(["https://cdn.example.com/fonts/A.ttf"])",
         R"({"source":"cloud","name":"A.ttf","fileName":"A.ttf","url":"https://cdn.example.com/fonts/A.ttf"})"},
        {R"({"fontPaths": ["http://cdn.example.com"]})", R"(["http://cdn.example.com"])",
         R"({"source":"cloud","name":"font","fileName":"font","url":"http://cdn.example.com"})"},
        {R"({"fontPaths": ["https://a/x.ttf", "https://a/y.ttf"]})", R"(["https://a/x.ttf","https://a/y.ttf"])", "-"},
        {R"({"fontPaths": ["", "a.ttf", 3]})", R"(["a.ttf"])", "-"},
        {R"({"fontPaths": []})", "-", "-"},
        {R"({"fontPaths": ["", ""]})", "-", "-"},
        {R"({"fontPaths": ["a.ttf"], "fontRef": {"source": "upload", "fileName": "u.ttf", "url": "https://x/u.ttf"}})",
         "-", R"({"source":"upload","name":"u.ttf","fileName":"u.ttf"})"},
        {R"({"fontRef": {"source": "cloud", "fileName": " c.ttf ", "name": " C ", "id": 9.0, "url": "https://x/c.ttf"}})",
         R"(["https://x/c.ttf"])",
         R"({"source":"cloud","name":"C","fileName":"c.ttf","id":9,"url":"https://x/c.ttf"})"},
        {R"({"fontPaths": ["k.ttf"], "fontRef": {"source": "kib", "fileName": "k.ttf"}})", R"(["k.ttf"])",
         R"({"source":"unknown","name":"k.ttf","fileName":"k.ttf"})"},
        {R"({"fontRef": {"source": "weird", "fileName": "k.ttf"}})", "-",
         R"({"source":"unknown","name":"k.ttf","fileName":"k.ttf"})"},
        // Unusable references are dropped.
        {R"({"fontRef": {"source": "cloud", "fileName": "c.ttf"}})", "-", "-"},
        {R"({"fontRef": {"source": 1, "fileName": "c.ttf"}})", "-", "-"},
        {R"({"fontRef": {"source": "upload", "fileName": "  "}})", "-", "-"},
        {R"({"fontRef": "upload"})", "-", "-"},
    };
    for (const auto& c : cases) {
        const ojson out = readTextItem(c.in).toJson();
        // The key is looked up first because indexing a const ojson with a missing key is not
        // allowed.
        const std::string paths = out.contains("fontPaths") ? out["fontPaths"].dump() : "-";
        const std::string ref = out.contains("fontRef") ? out["fontRef"].dump() : "-";
        EXPECT_EQ(paths, c.fontPaths) << c.in;
        EXPECT_EQ(ref, c.fontRef) << c.in;
        // Where present the keys sit in their declared places, after "textStyle".
        const auto keys = keysOf(out);
        EXPECT_EQ(keys[2], "textStyle") << c.in;
        // Index 3 follows content, alignment and textStyle. It holds the paths if written,
        // otherwise the reference, and leading when there is no font key.
        EXPECT_EQ(keys[3], out.contains("fontPaths") ? "fontPaths"
                           : out.contains("fontRef") ? "fontRef"
                                                     : "leading")
            << c.in;
        // Written and read back, it writes the same again.
        EXPECT_EQ(VEKTextItem::fromJson(out).toJson().dump(), out.dump()) << c.in;
    }
    // Reading alone does not create the reference; it is derived while writing. It therefore
    // appears in the item only after a write and a second read, as the next check shows.
    EXPECT_EQ(readTextItem(R"({"fontPaths": ["https://cdn.example.com/fonts/A.ttf"]})").fontRef, std::nullopt);
    const VEKTextItem migrated =
        VEKTextItem::fromJson(readTextItem(R"({"fontPaths": ["https://c/f/A.ttf"]})").toJson());
    ASSERT_TRUE(migrated.fontRef);
    EXPECT_EQ(migrated.fontRef->source, VekFontSource::cloud);
}

// withFont keeps the stored paths in line with the chosen source, and fontLoadPaths then says what
// to load: the file name of an upload, the address of a cloud font, or the stored paths when there
// is no reference.
TEST(TextPayload, WithFontAndLoadPaths) {
    VEKTextItem t;
    t.fontPaths = QStringList{"old.ttf"};
    // An empty display name is replaced by the file name.
    const VekFontRef up = VekFontRef::upload("u.ttf", "");
    EXPECT_EQ(up.name, "u.ttf");
    const VekFontRef cl = VekFontRef::cloud("c.ttf", "C", "https://x/c.ttf", 3);
    const VekFontRef unknown{"k", "k.ttf", std::nullopt, std::nullopt, VekFontSource::unknown};

    EXPECT_EQ(t.withFont(up).fontPaths, std::nullopt);
    EXPECT_EQ(t.withFont(up).fontLoadPaths(), QStringList{"u.ttf"});
    EXPECT_EQ(t.withFont(cl).fontPaths, QStringList{"https://x/c.ttf"});
    EXPECT_EQ(t.withFont(cl).fontLoadPaths(), QStringList{"https://x/c.ttf"});
    // An unknown source keeps the old paths in the item but offers nothing to load, so stored
    // paths do not imply that a font can be loaded.
    EXPECT_EQ(t.withFont(unknown).fontPaths, QStringList{"old.ttf"});
    EXPECT_EQ(t.withFont(unknown).fontLoadPaths(), QStringList{});
    // Passing no font clears both the reference and the paths, so the old file is not picked up
    // again.
    EXPECT_EQ(t.withFont(std::nullopt).fontRef, std::nullopt);
    EXPECT_EQ(t.withFont(std::nullopt).fontPaths, std::nullopt);
    EXPECT_EQ(t.fontLoadPaths(), QStringList{"old.ttf"});
    EXPECT_EQ(VEKTextItemArg::curFontPath(t), QString("old.ttf"));
    EXPECT_EQ(VEKTextItemArg::curFontPath(VEKTextItem{}), std::nullopt);

    // A cloud font without an address is refused. The exception is caught by hand because its
    // argument name and message are checked too, and FAIL ends the test if nothing is thrown.
    try {
        VekFontRef::cloud("c.ttf", "C", "");
        FAIL();
    } catch (const FontRefArgumentError& e) {
        EXPECT_EQ(e.argumentName, "url");
        EXPECT_EQ(e.argumentMessage, "云端字体必须有下载地址");
    }
    EXPECT_THROW(VekFontRef::upload("", "x"), FontRefArgumentError);
}

// Values computed from the item and not stored in it. The placeholder appears only while the
// content is empty.
TEST(TextPayload, DerivedValues) {
    VEKTextItem t;
    EXPECT_EQ(VEKTextItemArg::myShowString(t, "Double-click"), "Double-click");
    t.content = "A";
    EXPECT_EQ(VEKTextItemArg::myShowString(t, "Double-click"), "A");
    struct Case {
        Alignment a;
        Qt::AlignmentFlag align;
    };
    // The horizontal part decides only when the vertical part is 0. {0, -1} and {1, 1} both come
    // out left, although their horizontal parts would suggest centre and right.
    for (const auto& c : {Case{{0, -1}, Qt::AlignLeft}, Case{{-1, 0}, Qt::AlignLeft}, Case{{1, 0}, Qt::AlignRight},
                          Case{{0, 0}, Qt::AlignHCenter}, Case{{1, 1}, Qt::AlignLeft}}) {
        t.alignment = c.a;
        EXPECT_EQ(VEKTextItemArg::textAlign(t), c.align);
    }
    // These four bytes are one character beyond the 16-bit range, which QString stores as two
    // units, so the emoji test has to cope with surrogate pairs.
    t.content = QString::fromUtf8("ok \xF0\x9F\x98\x80");
    EXPECT_TRUE(VEKTextItemArg::containsEmoji(t));
    EXPECT_EQ(VEKTextItemCalcModeExt::migratedCalc(t).sizeCalcMode, TextCalcMode::scaled);
    // Changing only the nested style's font size already makes two items unequal.
    VEKTextItem u = t;
    u.textStyle.fontSize = 9;
    EXPECT_NE(t, u);
    EXPECT_EQ(t.copyWith(std::nullopt, std::nullopt, SetField(QStringList{"a"})).fontPaths, QStringList{"a"});
    EXPECT_TRUE(TextRenderConfig::scaled());
    // The strut takes its font size from the item's style, here 9, with no leading and a forced
    // height.
    const StrutStyle strut = VEKTextItemArg::strutStyle(u);
    EXPECT_EQ(strut.fontSize, 9.0);
    EXPECT_EQ(strut.leading, 0.0);
    EXPECT_EQ(strut.forceStrutHeight, true);
    EXPECT_EQ(VEKTextItemArg::myTextSpan(VEKTextItem{}, "fallback").text, QString("fallback"));
}

}  // namespace
}  // namespace qp
