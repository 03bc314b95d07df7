// The template document: its JSON keys and order, read defaults and failures, the read chain
// (inspection, upgrade, normalisation, typed read, locale fallback, bindings from the items), the
// write chain (bindings injected, compatibility fields), new documents and the change tests.
#include "quillet_pro_pc/document/pattern_model.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "fluxon_component/format_exception.h"
#include "fluxon_module/canvas/edit_type.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/template_document_json.h"
#include "support/fuzz_replay.h"
#include "template_compat_core/template_upgrade.h"
#include "template_fixture.h"
#include "template_open_policy/template_reader_policy.h"

namespace qp {
namespace {

using test::documentWith;
using test::textItem;

// Tests pick items out of this document by position: index 1 is an item with both a text and a
// code payload, index 8 is a picture. Reordering the fixture breaks them, and its exact bytes are
// compared in the round-trip test.
const QString kGoldenDocument = QStringLiteral(QP_FIXTURES_DIR "/templates/golden_document.json");

// A file that cannot be opened is reported with its path and yields empty bytes; the caller goes
// on and fails at its own parse or check.
QByteArray fixture(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Keys come out in stored order, so comparing the result with a list checks the order as well as
// the set of keys.
std::vector<std::string> keysOf(const ojson& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Reads with no context locale, so text items without a locale stay without one. The JSON text
// itself must be valid, as ojson::parse would throw before the document reader is reached.
PatternModel read(const char* json) { return PatternModel::fromJson(ojson::parse(json), std::nullopt); }

// A link of an item to a spreadsheet column.
ojson link(const char* column) {
    // File and sheet are the same for every link and only the column differs, so the column name
    // alone tells a test which of several links was kept.
    return ojson{{"fileId", "f-1"},
                 {"sheetName", {{"originName", "S"}, {"displayName", "S"}}},
                 {"cellName", {{"originName", column}, {"displayName", column}}},
                 {"showCellName", true}};
}

// These numbers are what editType holds in stored documents. Renumbering a kind would make
// existing documents read as another one, and from() has to stay the inverse of editTypeCode().
TEST(EditTypeCodes, StoredCodesOfTheKinds) {
    EXPECT_EQ(editTypeCode(EditType::decal), 7);
    EXPECT_EQ(editTypeCode(EditType::border), 9);
    EXPECT_EQ(editTypeCode(EditType::picture), 8);
    EXPECT_EQ(EditTypeJson::from(7), EditType::decal);
}

TEST(PatternModelJsonTest, WritesEveryKeyInOrderWithNullsAndTheCompatibilityFields) {
    PatternModel model = documentWith({});
    // An outdated version on the model must not reach the output: writing puts 1.1.0 in its place,
    // still as the third key.
    model.version = QStringLiteral("0.9.0");
    const ojson json = model.toJson();
    // Twenty keys, compared as a sequence. The compatibility fields minReaderVersion,
    // requiredFeatures and writerApp close the document, after everything that belongs to the
    // model itself.
    EXPECT_EQ(
        keysOf(json),
        (std::vector<std::string>{
            "createTime",          "modifyTime",       "version",  "appVersion", "author",        "description",
            "systemVersion",       "systemType",       "locale",   "canvasInfo", "modifyAuthor",  "modifyAppVersion",
            "modifySystemVersion", "modifySystemType", "drawInfo", "excelItem",  "excelBindings", "minReaderVersion",
            "requiredFeatures",    "writerApp"}));
    // The version is stamped in its own place.
    EXPECT_EQ(json["version"], "1.1.0");
    EXPECT_EQ(json["writerApp"], "label_pc");
    EXPECT_TRUE(json["requiredFeatures"].is_array());
    // Empty values are written out in a fixed form instead of being left out: no items give [], no
    // bindings give {}, and no spreadsheet gives null.
    EXPECT_EQ(json["drawInfo"], ojson::array());
    EXPECT_TRUE(json["excelItem"].is_null());
    EXPECT_EQ(json["excelBindings"], ojson::object());
    // Comparing the dumped text also fixes the form of the numbers: a width of 40 is written as
    // 40.0, whereas a comparison of parsed values would let 40 pass.
    EXPECT_EQ(
        json["canvasInfo"].dump(),
        R"({"size":{"width":40.0,"height":30.0},"shapeType":2,"bgImageDate":null,"isPrintBgImage":false,"bgItem":null})");
}

// Covers draw() twice: with no creation facts, where it fills in every default, and with some
// passed on, where those must win over the defaults.
TEST(PatternModelJsonTest, NewDocumentDefaults) {
    // Has to come before draw(), which takes the version from here for both appVersion and
    // modifyAppVersion.
    GlobalParams::setAppversion(QStringLiteral("3.2.1"));
    // The creation time is not known exactly, so it is bracketed by the clock read just before and
    // just after the call.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const PatternModel model = PatternModel::draw(PatternCanvasInfoModel{}, {});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(model.version, "1.1.0");
    EXPECT_EQ(model.description, QStringLiteral("暂无描述"));
    EXPECT_EQ(model.systemType, "macOS");
    EXPECT_EQ(model.modifySystemType, "macOS");
    EXPECT_EQ(model.appVersion, "3.2.1");
    EXPECT_EQ(model.modifyAppVersion, "3.2.1");
    EXPECT_EQ(model.author, "default_user");
    EXPECT_EQ(model.modifyAuthor, "default_user");
    // Worked out from the current default locale rather than written as a fixed code, so the check
    // holds on machines set to any language.
    EXPECT_EQ(model.locale, QLocale::languageToCode(QLocale().language()));
    // Both times are kept as text holding milliseconds since the epoch, which is why they are
    // converted before comparing.
    for (const QString& time : {model.createTime, model.modifyTime}) {
        EXPECT_GE(time.toLongLong(), before);
        EXPECT_LE(time.toLongLong(), after);
    }
    EXPECT_TRUE(model.excelBindings.empty());
    EXPECT_FALSE(model.excelItem);

    // Creation facts passed on survive; the modification facts are the current ones.
    const PatternModel kept = PatternModel::draw(PatternCanvasInfoModel{}, {},
                                                 {.appVersion = QStringLiteral("1.0"),
                                                  .author = QStringLiteral("7"),
                                                  .createTime = QStringLiteral("5"),
                                                  .systemType = QStringLiteral("x"),
                                                  .systemVersion = QStringLiteral("9")});
    EXPECT_EQ(kept.appVersion, "1.0");
    EXPECT_EQ(kept.author, "7");
    EXPECT_EQ(kept.createTime, "5");
    EXPECT_EQ(kept.systemType, "x");
    EXPECT_EQ(kept.systemVersion, "9");
    EXPECT_EQ(kept.modifyAppVersion, "3.2.1");
    EXPECT_EQ(kept.modifySystemType, "macOS");
}

TEST(PatternModelJsonTest, ReadDefaultsAndFallbacks) {
    // The smallest document that reads: canvasInfo has to be there, as the failure cases show, but
    // it may be empty and everything else may be missing.
    const PatternModel empty = read(R"({"canvasInfo": {}})");
    // A document without version is from before 1.1.0: the upgrade stamps it.
    EXPECT_EQ(empty.version, "1.1.0");
    // Missing texts read as empty, not as the defaults a new document gets; author, for one, stays
    // empty here and is default_user from draw().
    for (const QString& text : {empty.createTime, empty.modifyTime, empty.appVersion, empty.author, empty.description,
                                empty.systemVersion, empty.systemType, empty.locale, empty.modifyAuthor,
                                empty.modifyAppVersion, empty.modifySystemVersion, empty.modifySystemType}) {
        EXPECT_EQ(text, QString());
    }
    EXPECT_TRUE(empty.drawInfo.isEmpty());
    EXPECT_EQ(empty.canvasInfo.shapeType, CanvasShape::rectangle);
    EXPECT_FALSE(empty.canvasInfo.bgImageBytes);
    EXPECT_FALSE(empty.canvasInfo.isPrintBgImage);
    EXPECT_FALSE(empty.canvasInfo.bgItem);
    EXPECT_EQ(empty.toJson()["drawInfo"], ojson::array());

    // Every odd value here is one the reader puts up with: unknown codes, a number given as text,
    // a fractional id and numbers under text keys. Compare the cases in ReadFailures, which it
    // refuses.
    const PatternModel odd = read(R"({"canvasInfo": {"shapeType": 9, "size": {"width": "12.5", "height": 3},
        "bgItem": {"id": 4.9, "title": "t", "thumbnail": "th", "type": 7,
                   "labelBackgroundImage": {"imagePath": "https://e.invalid/p.png"}}},
        "author": 42, "version": 1})");
    // No shape has the code 9, so the reader falls back to the rectangle instead of failing.
    EXPECT_EQ(odd.canvasInfo.shapeType, CanvasShape::rectangle);
    EXPECT_EQ(odd.canvasInfo.size, QSizeF(12.5, 3));
    ASSERT_TRUE(odd.canvasInfo.bgItem);
    // The fraction is cut off, not rounded: 4.9 becomes 4, where rounding would give 5.
    EXPECT_EQ(odd.canvasInfo.bgItem->id, 4);
    // An unknown background type falls back to color. The item keeps its picture all the same, and
    // colorHex stays empty because the document gives none.
    EXPECT_EQ(odd.canvasInfo.bgItem->type, BackgroundType::color);
    EXPECT_FALSE(odd.canvasInfo.bgItem->colorHex);
    ASSERT_TRUE(odd.canvasInfo.bgItem->labelBackgroundImage);
    // The picture is also the base background's picture.
    EXPECT_EQ(odd.canvasInfo.bgItem->imageUrlModel, odd.canvasInfo.bgItem->labelBackgroundImage);
    // Numbers under the text keys were normalised to text before the typed read.
    EXPECT_EQ(odd.author, "42");
}

TEST(PatternModelJsonTest, ReadFailures) {
    // Shows how narrow the tolerance is. The number 42 under author is turned into text, but 5
    // under createTime is refused; the text "12.5" is accepted as a width, but "1" is refused as a
    // background id.
    const char* cases[] = {
        R"({})",
        R"({"canvasInfo": []})",
        R"({"canvasInfo": {}, "createTime": 5})",
        R"({"canvasInfo": {}, "modifyTime": true})",
        R"({"canvasInfo": {}, "drawInfo": {}})",
        R"({"canvasInfo": {}, "drawInfo": [1]})",
        R"({"canvasInfo": {}, "excelItem": []})",
        R"({"canvasInfo": {}, "excelBindings": [1]})",
        R"({"canvasInfo": {}, "excelBindings": {"a": 1}})",
        R"({"canvasInfo": {"bgItem": {"title": "t", "thumbnail": "th"}}})",
        R"({"canvasInfo": {"bgItem": {"id": "1", "title": "t", "thumbnail": "th"}}})",
        R"({"canvasInfo": {"bgItem": {"id": 1, "title": 2, "thumbnail": "th"}}})",
        R"({"canvasInfo": {"bgItem": {"id": 1, "title": "t"}}})",
        R"({"canvasInfo": {"bgImageDate": "***"}})",
        R"({"canvasInfo": {"isPrintBgImage": "yes"}})",
    };
    // Either of the two error types counts as a refusal, and any other exception escapes and fails
    // the test. A case that reads without error is reported by its JSON, and the loop goes on to
    // the next.
    for (const char* json : cases) {
        try {
            read(json);
            ADD_FAILURE() << "read " << json;
        } catch (const JsonTypeError&) {
        } catch (const FormatException&) {
        }
    }
}

// The records inside the items have readers and error types of their own (pictures, dither forms);
// the document's reader answers every fault in them with its own format error, naming the fault.
TEST(PatternModelJsonTest, FaultsInsideItemRecordsAreFormatErrors) {
    const ojson golden = ojson::parse(fixture(kGoldenDocument).toStdString());
    const ojson picture = golden["drawInfo"][8];
    // Guards the fixed index above: if the fixture's order changes, the test stops here instead of
    // planting faults in the wrong kind of item.
    ASSERT_TRUE(picture["pictureItem"].is_object());
    // One planted fault: pointer is the path inside the picture item, value replaces what stands
    // there, and named is the piece of the message that must point to this fault.
    struct Case {
        const char* pointer;
        ojson value;
        const char* named;
    };
    const Case cases[] = {
        {"/pictureItem/imageModel/oriImage/type", "gif", "\"type\" is not a picture type: gif"},
        {"/pictureItem/imageModel/oriImage/imageData", "***", "\"imageData\" is not Base64"},
        {"/pictureItem/imageModel/oriImage/width", "wide", "\"width\" is not a decimal integer"},
        {"/pictureItem/imageModel/ditherAlg", ojson::parse(R"({"type": 9999, "config": {}})"), "unknown dither type"},
    };
    for (const Case& c : cases) {
        ojson document = golden;
        // The document is cut down to the one picture, so the planted fault is the only one the
        // reader can meet. Each round starts from a fresh copy, so faults do not add up.
        document["drawInfo"] = ojson::array({picture});
        // A pointer that misses its target would add a new key rather than replace a value; the
        // document would then read, and the failure below would report the pointer.
        document["drawInfo"][0][ojson::json_pointer(c.pointer)] = c.value;
        try {
            PatternModel::fromJson(document, std::nullopt);
            ADD_FAILURE() << c.pointer << " read";
        } catch (const FormatException& e) {
            const std::string message = e.what();
            // rfind with position 0 can match only at the very start, so this checks the prefix of
            // the message. The text naming the fault may stand anywhere after it.
            EXPECT_EQ(message.rfind("The template document cannot be read: ", 0), 0U) << message;
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
        }
    }
}

TEST(PatternModelJsonTest, DecodingBoundsDepthAndSize) {
    EXPECT_NO_THROW(TemplateDocumentJson::decodeObject(QByteArray(R"({"a": [[[1]]]})")));
    // 600 arrays inside one object make 601 levels, which is refused. The next input has 510
    // arrays, so 511 levels, and must still decode; the bound lies between the two.
    const QByteArray deep = QByteArray("{\"a\":") + QByteArray(600, '[') + QByteArray(600, ']') + "}";
    EXPECT_THROW(TemplateDocumentJson::decodeObject(deep), FormatException);
    const QByteArray limit = QByteArray("{\"a\":") + QByteArray(510, '[') + QByteArray(510, ']') + "}";
    EXPECT_NO_THROW(TemplateDocumentJson::decodeObject(limit));
    // Four kinds of bad input: a root that is not an object, a byte that is not valid UTF-8, text
    // that is cut off, and no bytes at all.
    for (const QByteArray& bad : {QByteArray("[1]"), QByteArray("{\"a\":\"\xff\"}"), QByteArray("{"), QByteArray()}) {
        EXPECT_THROW(TemplateDocumentJson::decodeObject(bad), FormatException) << bad.toStdString();
    }
    // 120 MB of empty arrays, under the size cap: refused at the value bound, long before the
    // parsed document could outgrow its memory budget.
    const QByteArray emptyArrays =
        test::inflateGzip(fixture(QStringLiteral(QP_FIXTURES_DIR "/templates/regressions/size-cap-3GB.json.gz")));
    // Both asserts are needed for the test to mean anything: the input must be large, yet below
    // kMaxBytes, so that the size cap cannot be what refuses it.
    ASSERT_GT(emptyArrays.size(), 100'000'000);
    ASSERT_LT(emptyArrays.size(), TemplateDocumentJson::kMaxBytes);
    try {
        TemplateDocumentJson::decodeObject(emptyArrays);
        ADD_FAILURE() << "decoded";
    } catch (const FormatException& e) {
        // Other faults throw FormatException too, so the message has to name the value bound. The
        // number is taken from kMaxValues, and the check follows if the bound is changed.
        EXPECT_NE(e.message().indexOf(QStringLiteral("more than %1 values").arg(TemplateDocumentJson::kMaxValues)), -1)
            << e.what();
    }
}

TEST(PatternModelJsonTest, ReadChainInspectsTheSourceThenUpgradesAndNormalises) {
    // A 1.0.0 document stored a turned item as the box around it.
    const ojson source = ojson::parse(R"({"version": "1.0.0", "author": 7, "canvasInfo": {},
        "drawInfo": [{"id": "r", "editType": 5, "size": {"width": 20, "height": 10}, "origin": {"x": 5, "y": 5},
                      "angle": 90, "scaleMode": 1, "shapeItem": {}}]})");
    const PatternModel model = PatternModel::fromJson(source, std::nullopt);
    const TemplateVersionPolicy policy = TemplateReaderPolicies::pcInspectPolicy();
    // Inspection sees the source as it was stored, with version 1.0.0, not the upgraded document.
    // Inspecting after the upgrade would hide which version the file came in.
    EXPECT_EQ(model.compat, TemplateCompat::inspect(source, &policy));
    EXPECT_EQ(model.writeCompat, model.compat);
    EXPECT_EQ(model.version, "1.1.0");
    EXPECT_EQ(model.author, "7");
    ASSERT_EQ(model.drawInfo.size(), 1);
    // The stored box is 20 by 10 at (5, 5), so its centre is (15, 10). Turned back by 90 degrees
    // the item is 10 by 20 around the same centre, which puts its origin at (15 - 5, 10 - 10) =
    // (10, 0).
    EXPECT_EQ(model.drawInfo[0].size, QSizeF(10, 20));
    EXPECT_EQ(model.drawInfo[0].origin, QPointF(10, 0));
    EXPECT_EQ(model.drawInfo[0].scaleMode, ScaleMode::heightOnly);
    // The caller's map is untouched.
    EXPECT_EQ(source["version"], "1.0.0");
}

TEST(PatternModelJsonTest, WriteSideInspectionWhileADeveloperReaderIsActive) {
    // The build target and the inspect policy are shared static state. Both are reset straight
    // after the read and before the checks, so that neither the checks nor later tests run under
    // them.
    TemplateReaderPolicies::overrideBuildPlatformTargetForTesting(BuildPlatformTarget::test);
    // A copy of the real policy made to look like an older reader: its capability is 1.0.0 and it
    // supports no features, while the document below is version 1.1.0.
    TemplateVersionPolicy old = TemplateReaderPolicies::pcTemplatePolicy();
    old.readerCapabilityVersion = QStringLiteral("1.0.0");
    old.supported = QStringList{};
    TemplateReaderPolicies::setDebugInspectPolicy(old);
    const ojson source = ojson::parse(R"({"version": "1.1.0", "canvasInfo": {}})");
    const PatternModel model = PatternModel::fromJson(source, std::nullopt);
    TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
    TemplateReaderPolicies::overrideBuildPlatformTargetForTesting(std::nullopt);
    // The two results part here: compat follows the policy of the pretended reader, while
    // writeCompat is still judged by the real one. In the previous test, with no such policy set,
    // they are equal.
    EXPECT_EQ(model.compat, TemplateCompat::inspect(source, &old));
    EXPECT_EQ(model.writeCompat, TemplateCompat::inspect(source, &TemplateReaderPolicies::pcTemplatePolicy()));
}

TEST(PatternModelJsonTest, LocaleFallbackFromTheContext) {
    // The text item is written without a locale, so what the read gives back can come only from
    // the context: German in the first read, nothing in the second.
    const ojson source{{"canvasInfo", ojson::object()},
                       {"drawInfo", {textItem(QStringLiteral("b"), QStringLiteral("y")).toJson()}}};
    const PatternModel model = PatternModel::fromJson(source, QLocale(QLocale::German));
    ASSERT_TRUE(model.drawInfo[0].textItem->textStyle.locale);
    EXPECT_EQ(model.drawInfo[0].textItem->textStyle.locale->language(), QLocale::German);
    EXPECT_FALSE(PatternModel::fromJson(source, std::nullopt).drawInfo[0].textItem->textStyle.locale);
}

TEST(PatternModelJsonTest, BindingsAreRebuiltFromTheItemsAndWrittenIntoBoth) {
    // The stored map disagrees with the items: the items win. An item with links in both payloads
    // contributes its text payload's link.
    const ojson golden = ojson::parse(fixture(kGoldenDocument).toStdString());
    // This item has both payloads, and they get different columns, T and C, so the result shows
    // which payload was taken.
    ojson code = golden["drawInfo"][1];
    code["textItem"]["excelDataItem"] = link("T");
    code["codeItem"]["excelDataItem"] = link("C");
    const ojson source{{"canvasInfo", ojson::object()},
                       {"drawInfo",
                        {code, textItem(QStringLiteral("plain"), QStringLiteral("p")).toJson(),
                         ojson{{"id", ""}, {"textItem", {{"excelDataItem", link("X")}}}}}},
                       {"excelBindings", {{"ghost", {{"excelDataItem", link("G")}}}}}};
    const PatternModel model = PatternModel::fromJson(source, std::nullopt);
    // One key is left of four candidates: the plain item has no link, the item with link X has an
    // empty id, and ghost is only in the stored map and belongs to no item.
    ASSERT_EQ(keysOf(model.excelBindings), (std::vector<std::string>{"code-1"}));
    EXPECT_EQ(model.excelBindings["code-1"]["excelDataItem"]["cellName"]["displayName"], "T");
    const QList<ExcelBinding> bindings = model.excelBindingList();
    ASSERT_EQ(bindings.size(), 1);
    EXPECT_EQ(bindings[0], (ExcelBinding{QStringLiteral("code-1"), QStringLiteral("T"), QString(), true}));

    // Written into every payload object of the bound item.
    PatternModel changed = model;
    // Only the map is changed and the items still hold their old links, so the new link in the
    // output must have been copied from the map at writing.
    changed.excelBindings["code-1"]["excelDataItem"] = link("New");
    const ojson written = changed.toJson();
    EXPECT_EQ(written["drawInfo"][0]["textItem"]["excelDataItem"], link("New"));
    EXPECT_EQ(written["drawInfo"][0]["codeItem"]["excelDataItem"], link("New"));
    EXPECT_TRUE(written["drawInfo"][1]["textItem"]["excelDataItem"].is_null());
    EXPECT_EQ(written["excelBindings"]["code-1"]["excelDataItem"], link("New"));

    // Extraction walks the items only.
    EXPECT_EQ(PatternModelJson::extractExcelBindings(ojson{{"drawInfo", 3}}), ojson::object());
    // Two items share the numeric id 5, which becomes the text key "5". There is one entry for
    // both, and it holds the second item's link, m.
    const ojson numeric =
        PatternModelJson::extractExcelBindings(ojson{{"drawInfo",
                                                      {{{"id", 5}, {"codeItem", {{"excelDataItem", link("n")}}}},
                                                       {{"id", 5}, {"textItem", {{"excelDataItem", link("m")}}}}}}});
    EXPECT_EQ(keysOf(numeric), (std::vector<std::string>{"5"}));
    EXPECT_EQ(numeric["5"]["excelDataItem"], link("m"));
}

TEST(PatternModelJsonTest, UploadFormDropsDitheredPictures) {
    const ojson golden = ojson::parse(fixture(kGoldenDocument).toStdString());
    const PatternModel model = PatternModel::fromJson(golden, std::nullopt);
    // Finds the first item with a dithered picture instead of relying on a position. The index is
    // then used on the written lists, which keep the order of the items.
    const auto picture = std::find_if(model.drawInfo.begin(), model.drawInfo.end(), [](const DrawAttributeItem& i) {
        return i.pictureItem && i.pictureItem->imageModel.afterDitherImageModel;
    });
    ASSERT_NE(picture, model.drawInfo.end());
    const qsizetype index = picture - model.drawInfo.begin();
    // The same model written in both ways: the ordinary form keeps the dithered picture, the
    // upload form has none. Checking the first shows that there was something to drop.
    EXPECT_FALSE(model.toJson()["drawInfo"][index]["pictureItem"]["imageModel"]["afterDitherImage"].is_null());
    EXPECT_TRUE(model.putToJson()["drawInfo"][index]["pictureItem"]["imageModel"]["afterDitherImage"].is_null());
}

TEST(PatternModelJsonTest, GoldenDocumentOfEveryKindWritesByteIdenticalTwice) {
    const QByteArray text = fixture(kGoldenDocument);
    const PatternModel first = PatternModel::fromJson(TemplateDocumentJson::decodeObject(text), std::nullopt);
    const ojson written = first.toJson();
    // The fixture has to be stored just as dump(2) writes it, with an indent of two spaces and one
    // newline at the end, since whitespace counts in this comparison.
    EXPECT_EQ(written.dump(2) + "\n", text.toStdString());
    // The second round reads the compact text instead of the indented one, so layout plays no
    // part. It shows that a written document reads back to the same items and writes the same
    // again.
    const PatternModel second = PatternModel::fromJson(
        TemplateDocumentJson::decodeObject(QByteArray::fromStdString(written.dump())), std::nullopt);
    EXPECT_EQ(second.toJson().dump(), written.dump());
    EXPECT_EQ(second.drawInfo, first.drawInfo);
    ASSERT_TRUE(first.canvasInfo.bgItem);
    EXPECT_EQ(first.canvasInfo.bgItem, second.canvasInfo.bgItem);
    EXPECT_EQ(first.canvasInfo.bgItem->toJson().dump(), written["canvasInfo"]["bgItem"].dump());
    // The picture is held twice in the model, as labelBackgroundImage and as imageUrlModel, but it
    // is written only once, under the last key.
    EXPECT_EQ(keysOf(written["canvasInfo"]["bgItem"]),
              (std::vector<std::string>{"colorHex", "type", "id", "title", "thumbnail", "labelBackgroundImage"}));
}

TEST(PatternModelChangeTest, BackgroundBytesCompareByBufferAndTheBackgroundItemIsIgnored) {
    PatternModel a = documentWith({textItem(QStringLiteral("t"), QStringLiteral("x"))});
    a.canvasInfo.bgImageBytes = QByteArray("png-bytes");
    PatternModel b = a;  // shares the buffer
    EXPECT_TRUE(a.isNoChange(b));
    ShowBgItem bg;
    bg.title = QStringLiteral("other");
    b.canvasInfo.bgItem = bg;
    EXPECT_TRUE(a.isNoChange(b));
    // Equal bytes in another buffer count as a change.
    b.canvasInfo.bgImageBytes = QByteArray("png-bytes");
    // The other background item is still set on b, but it was just shown not to count, so the new
    // buffer alone causes the change. Code that reloads equal bytes will therefore see a changed
    // document.
    EXPECT_FALSE(a.isNoChange(b));

    // Each copy below starts from a and differs in a single point, so a failing check names the
    // field that was missed.
    PatternModel moved = a;
    moved.drawInfo[0].origin = QPointF(2, 2);
    EXPECT_FALSE(a.isNoChange(moved));
    PatternModel printed = a;
    printed.canvasInfo.isPrintBgImage = true;
    EXPECT_FALSE(a.isNoChange(printed));

    // The spreadsheet identity: file and sheet of the link, and the bindings (in any order).
    PatternModel sheet = a;
    // Linking a spreadsheet to a document that had none is a change. The selected row is stored
    // with the link but is not part of its identity, as the next comparison shows.
    sheet.excelItem = ojson{{"fileId", "f"}, {"filePath", "p"}, {"sheetName", "S"}, {"selectedRow", 1}};
    EXPECT_FALSE(a.isNoChange(sheet));
    PatternModel otherRow = sheet;
    (*otherRow.excelItem)["selectedRow"] = 2;
    EXPECT_TRUE(sheet.isNoChange(otherRow));
    sheet.excelBindings = ojson{{"x", {{"excelDataItem", link("a")}}}, {"y", {{"excelDataItem", link("b")}}}};
    PatternModel reordered = sheet;
    // The same two bindings with y before x: what is bound matters, not the order in which the map
    // lists it.
    reordered.excelBindings = ojson{{"y", {{"excelDataItem", link("b")}}}, {"x", {{"excelDataItem", link("a")}}}};
    EXPECT_TRUE(sheet.isNoChange(reordered));
}

// Builds a date item that follows the clock. Date and time parts hold the same moment on a fixed
// day, so two items made with the same id differ in the hour alone.
DrawAttributeItem liveDate(const QString& id, int hour) {
    VEKDateItem date;
    date.isRealTime = true;
    date.ymdDateTime = LabelDateTime{QDateTime(QDate(2024, 1, 1), QTime(hour, 0)), 0};
    date.hmsDateTime = date.ymdDateTime;
    VEKTextItem text;
    text.content = QStringLiteral("date");
    DrawAttributeItem item =
        ItemInit::drawAttributeItemDef(EditType::date, {30, 5}, {0, 0}, {.textItem = text, .dateItem = date});
    // The id and the selection are set after creation to known values, so that they cannot make
    // two of these items differ.
    item.id = id;
    item.selected = false;
    return item;
}

TEST(PatternModelChangeTest, OnlyTheRunningClockDoesNotCount) {
    const PatternModel saved = documentWith({textItem(QStringLiteral("t"), QStringLiteral("x")), liveDate("d", 1)});
    PatternModel later = saved;
    later.drawInfo[1] = liveDate("d", 2);
    // A moved clock is a change for isNoChange; isOnlyRealTimeDateUpdatedComparedTo is the
    // separate question that lets a caller disregard it.
    EXPECT_FALSE(saved.isNoChange(later));
    EXPECT_TRUE(PatternModelExt::isOnlyRealTimeDateUpdatedComparedTo(saved, later));

    PatternModel edited = later;
    // The clock has moved here as well, from hour 1 to 2, but one edited text is enough to make
    // the answer no.
    edited.drawInfo[0].textItem->content = QStringLiteral("y");
    EXPECT_FALSE(PatternModelExt::isOnlyRealTimeDateUpdatedComparedTo(saved, edited));
    // A different label size is a change even when the clock also moved.
    PatternModel resized = later;
    resized.canvasInfo.size = QSizeF(50, 30);
    EXPECT_FALSE(PatternModelExt::isOnlyRealTimeDateUpdatedComparedTo(saved, resized));
    // Without a live date nothing counts as "only the clock".
    const PatternModel plain = documentWith({textItem(QStringLiteral("t"), QStringLiteral("x"))});
    // The document is compared with itself and the answer is still no, so this function cannot
    // stand in for an equality test; isNoChange is the one for that.
    EXPECT_FALSE(PatternModelExt::isOnlyRealTimeDateUpdatedComparedTo(plain, plain));
}

TEST(PatternModelChangeTest, LabelSizeOfTheCanvas) {
    PatternModel model = documentWith({});
    model.canvasInfo.shapeType = CanvasShape::circle;
    model.canvasInfo.bgImageBytes = QByteArray("b");
    // The name comes from the argument, the size, shape and background bytes from the canvas:
    // documentWith gives 40 by 30, and the other two are set above.
    const CanvasInfoData row = model.canvasInfoModel(QStringLiteral("Label A"));
    EXPECT_EQ(row.name, "Label A");
    EXPECT_EQ(row.width, 40);
    EXPECT_EQ(row.height, 30);
    EXPECT_EQ(row.shapeType, CanvasShape::circle);
    EXPECT_EQ(row.bgUint8List, QByteArray("b"));
    EXPECT_EQ(row.type, CanvasInfoEnterType::edit);
    EXPECT_EQ(row.useNum, 0);
    // The row gets an id of its own; only its presence can be checked, as the value is not known
    // beforehand.
    EXPECT_FALSE(row.localId.isEmpty());
    // With no name given, the label is called after the current day, so 1 January 2024 would give
    // 20240101.
    EXPECT_EQ(model.canvasInfo.canvasInfoModel().name, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

}  // namespace
}  // namespace qp
