/*
 * Checks how printer templates are read from JSON, written back and compared. Most tests take a
 * minimal object that holds just the required keys, change one key, read the result and look at
 * the fields or at what is written out. Reading is strict about required keys, types and ranges,
 * but lenient about unknown enum names and paper codes. Since equality looks at the customer name
 * alone, the round trip is compared through the JSON and not through the templates.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "norvo_printer/printer_info_template/base_printer_info_template.h"

using namespace qp;
using Json = nlohmann::ordered_json;

namespace {

// The 16 keys without which a template cannot be read.
Json minimalJson() {
    // The offset of 12 dots at 8 dots per mm is what gives the 1.5 mm expected in the derived
    // values test.
    return Json::parse(R"({
        "factoryName": "F1", "customerName": "C1", "isas": ["TSPL"], "connectTypes": ["ble"],
        "printerNameRegExp": "^C1-.*", "maxPaperWidthInDots": 640, "maxPaperHeightInDots": 1200,
        "dotsPerMM": 8, "canzip": true, "defaultDensity": 8, "defaultSpeed": 4,
        "defaultXOffset": 12, "defaultYOffset": 0, "defaultXReference": 0, "defaultYReference": 0,
        "type": "3"})");
}

// The order matters, because the written object is compared with this list index by index. A new
// key has to be inserted at the place where it is written, and the count of 41 has to change with
// it.
const char* kAllKeys[] = {"enable",
                          "factoryName",
                          "customerName",
                          "appDisplayedName",
                          "isas",
                          "connectTypes",
                          "bleNotifyCharacteristic",
                          "bleWriteCharacteristic",
                          "printerNameRegExp",
                          "ippPrinterNameRegExp",
                          "maxPaperWidthInDots",
                          "maxPaperHeightInDots",
                          "dotsPerMM",
                          "canzip",
                          "valueReplaceUtil",
                          "defaultDensity",
                          "defaultSpeed",
                          "defaultXOffset",
                          "defaultYOffset",
                          "defaultXReference",
                          "defaultYReference",
                          "localIconPath",
                          "serverIconPath",
                          "type",
                          "headDirection",
                          "canAdjustSpeed",
                          "supportLineDotted",
                          "feedLengthBeforePrintTattoo",
                          "supportedPaperType",
                          "defaultPaperType",
                          "testTags",
                          "headMaxDots",
                          "headLengthInMM",
                          "printerTimerVersion",
                          "needCheckRFIDSupport",
                          "vid",
                          "pid",
                          "hardwareId",
                          "ieee1284DeviceId",
                          "supportChromeOSMode",
                          "antiWrinkleDefaultOnWhenTattoo"};

// Replaces the key if the minimal object has it and appends it otherwise. A null value is stored
// as an explicit null, which is not the same input as a missing key.
BasePrinterInfoTemplate readWith(const char* key, const Json& value) {
    Json j = minimalJson();
    j[key] = value;
    return BasePrinterInfoTemplate::fromJson(j);
}

}  // namespace

TEST(PrinterInfoTemplateJson, MinimalObjectTakesTheDefaults) {
    const auto t = BasePrinterInfoTemplate::fromJson(minimalJson());
    EXPECT_TRUE(t.enable);
    EXPECT_EQ(t.bleNotifyCharacteristic, "49535343-1e4d-4bd9-ba61-23c647249616");
    EXPECT_EQ(t.bleWriteCharacteristic, "49535343-8841-43f4-a8d4-ecbe34729bb3");
    EXPECT_EQ(t.headDirection, PrinterHeadDirection::normal);
    EXPECT_TRUE(t.canAdjustSpeed);
    EXPECT_TRUE(t.supportLineDotted);
    EXPECT_EQ(t.supportedPaperType, (std::vector{PaperType::gap, PaperType::noGap, PaperType::blackMark}));
    // The stored value stays empty after reading, while the accessor in the next line derives gap
    // from the first supported type.
    EXPECT_FALSE(t.storedDefaultPaperType.has_value());
    EXPECT_EQ(t.defaultPaperType(), PaperType::gap);
    EXPECT_EQ(t.feedLengthBeforePrintTattoo, 0.0);
    EXPECT_FALSE(t.valueReplaceUtil.has_value());
    // The loop goes over pointers to the nine optional texts, so the fields themselves are checked
    // and none is copied.
    for (const auto* opt : {&t.appDisplayedName, &t.ippPrinterNameRegExp, &t.localIconPath, &t.serverIconPath,
                            &t.testTags, &t.vid, &t.pid, &t.hardwareId, &t.ieee1284DeviceId})
        EXPECT_FALSE(opt->has_value());
    // These are tested for presence, not for value: a stored 0 would fail here as well.
    EXPECT_FALSE(t.headMaxDots || t.headLengthInMM || t.printerTimerVersion);
    EXPECT_FALSE(t.needCheckRFIDSupport || t.supportChromeOSMode || t.antiWrinkleDefaultOnWhenTattoo);
}

TEST(PrinterInfoTemplateJson, EachRequiredKeyMissingNullOrMistypedFailsTheRead) {
    const Json base = minimalJson();
    for (auto it = base.begin(); it != base.end(); ++it) {
        SCOPED_TRACE(it.key());
        // Every change is made on a copy, so the iterator into base stays valid during the loop.
        Json missing = base;
        missing.erase(it.key());
        EXPECT_THROW(BasePrinterInfoTemplate::fromJson(missing), PrinterTemplateJsonError);
        Json null = base;
        null[it.key()] = nullptr;
        EXPECT_THROW(BasePrinterInfoTemplate::fromJson(null), PrinterTemplateJsonError);
        Json wrong = base;
        // The replacement must have the wrong type for the key: texts become the number 5, while
        // numbers, booleans and arrays become the text "x".
        wrong[it.key()] = it->is_string() ? Json(5) : Json("x");
        EXPECT_THROW(BasePrinterInfoTemplate::fromJson(wrong), PrinterTemplateJsonError);
    }
    // Pins the number of required keys, so the loop cannot pass with a shorter minimal object.
    EXPECT_EQ(base.size(), 16u);
}

TEST(PrinterInfoTemplateJson, NumbersKeepTheirIntegerPartAndRealsAreWrittenWithAFraction) {
    auto t = readWith("dotsPerMM", 8.9);
    EXPECT_EQ(t.dotsPerMM, 8);
    // The fraction is cut off toward zero: -3.7 gives -3, where rounding down would give -4.
    EXPECT_EQ(readWith("defaultXOffset", -3.7).defaultXOffset, -3);
    EXPECT_EQ(t.defaultSpeed, 4.0);
    const std::string text = t.toJson().dump();
    // The input was the integer 4, but the field is a real, so it is written as 4.0. In the next
    // check the comma right after the 8 proves that the integer field has no fraction.
    EXPECT_NE(text.find("\"defaultSpeed\":4.0"), std::string::npos);
    EXPECT_NE(text.find("\"dotsPerMM\":8,"), std::string::npos);
    EXPECT_NE(text.find("\"feedLengthBeforePrintTattoo\":0.0"), std::string::npos);
    // 1e12 does not fit a 32-bit integer and must be refused, not wrapped or clamped.
    EXPECT_THROW(readWith("dotsPerMM", 1e12), PrinterTemplateJsonError);
}

TEST(PrinterInfoTemplateJson, PaperCodesAndNames) {
    EXPECT_EQ(readWith("supportedPaperType", Json::array({4, 1})).supportedPaperType,
              (std::vector{PaperType::tattoo, PaperType::blackMark}));
    // Code 3 stands for no paper type and is dropped without an error, while the order of the
    // others is kept.
    EXPECT_EQ(readWith("supportedPaperType", Json::array({2, 3, 0})).supportedPaperType,
              (std::vector{PaperType::noGap, PaperType::gap}));
    // The list takes number codes and refuses names, while the default paper type below is given
    // by name, with upper and lower case significant.
    EXPECT_THROW(readWith("supportedPaperType", Json::array({"gap"})), PrinterTemplateJsonError);

    EXPECT_EQ(readWith("defaultPaperType", "noGap").defaultPaperType(), PaperType::noGap);
    EXPECT_THROW(readWith("defaultPaperType", "nogap"), PrinterTemplateJsonError);
    EXPECT_THROW(readWith("defaultPaperType", "Gap"), PrinterTemplateJsonError);

    auto t = BasePrinterInfoTemplate::fromJson(minimalJson());
    t.supportedPaperType = {PaperType::noGap, PaperType::blackMark};
    // Written back as codes in the order of the list: noGap is 2 and blackMark is 1.
    EXPECT_EQ(t.toJson()["supportedPaperType"], Json::array({2, 1}));
}

TEST(PrinterInfoTemplateJson, DefaultPaperTypeComesFromTheFirstSupportedTypeAndIsKept) {
    auto t = readWith("supportedPaperType", Json::array({1, 0}));
    // The list starts with code 1, so the default is blackMark although gap is supported too.
    EXPECT_EQ(t.toJson()["defaultPaperType"], "blackMark");
    // After writing, the derived default is in the stored field as well, so a later change to the
    // supported types need not change it.
    EXPECT_EQ(t.storedDefaultPaperType, PaperType::blackMark);

    // No supported type and no default: gap rather than a failure.
    auto empty = readWith("supportedPaperType", Json::array({3}));
    EXPECT_TRUE(empty.supportedPaperType.empty());
    EXPECT_EQ(empty.defaultPaperType(), PaperType::gap);
    EXPECT_EQ(empty.toJson()["defaultPaperType"], "gap");
}

TEST(PrinterInfoTemplateJson, UnknownEnumNamesBecomeUnknown) {
    // An unknown name keeps its place in the list as unknown. One known language beside it is
    // enough for the template to stay enabled.
    auto t = readWith("isas", Json::array({"KPL", "ZPL"}));
    EXPECT_EQ(t.isas, (std::vector{DeviceISA::KPL, DeviceISA::unknown}));
    EXPECT_TRUE(BasePrinterInfoTemplateEnabledExt::hasEnabledParams(t));

    t = readWith("isas", Json::array({"ZPL"}));
    EXPECT_FALSE(BasePrinterInfoTemplateEnabledExt::hasEnabledISA(t));
    EXPECT_FALSE(BasePrinterInfoTemplateEnabledExt::hasEnabledParams(t));

    // Order and duplicates survive the read, so code that uses this list must not expect unique
    // entries.
    t = readWith("connectTypes", Json::array({"usb", "ble", "ble"}));
    EXPECT_EQ(t.connectTypes, (std::vector{ConnectType::unknown, ConnectType::ble, ConnectType::ble}));

    EXPECT_EQ(readWith("valueReplaceUtil", "standard").valueReplaceUtil, ValueReplaceUtil::standard);
    // Names are case sensitive. A value that is present but unknown disables the template, whereas
    // a missing one, checked below, does not.
    t = readWith("valueReplaceUtil", "Standard");
    EXPECT_EQ(t.valueReplaceUtil, ValueReplaceUtil::unknown);
    EXPECT_FALSE(BasePrinterInfoTemplateEnabledExt::hasEnabledParams(t));
    EXPECT_TRUE(BasePrinterInfoTemplateEnabledExt::hasEnabledValueReplaceUtil(
        BasePrinterInfoTemplate::fromJson(minimalJson())));

    EXPECT_EQ(readWith("printerTimerVersion", "v2").printerTimerVersion, PrinterTimerVersion::unknown);
    EXPECT_EQ(readWith("printerTimerVersion", "v1").printerTimerVersion, PrinterTimerVersion::v1);
    t = readWith("printerTimerVersion", "v2");
    // The original text "v2" is lost: a template that is read and written again says "unknown". A
    // version that was never given is written as null.
    EXPECT_EQ(t.toJson()["printerTimerVersion"], "unknown");
    EXPECT_TRUE(BasePrinterInfoTemplate::fromJson(minimalJson()).toJson()["printerTimerVersion"].is_null());
}

TEST(PrinterInfoTemplateJson, HeadDirectionMustBeZeroOrOne) {
    EXPECT_EQ(readWith("headDirection", 1).headDirection, PrinterHeadDirection::reverse);
    EXPECT_EQ(readWith("headDirection", 0).headDirection, PrinterHeadDirection::normal);
    // An explicit null counts as absent and takes the default. Numbers other than 0 and 1, and the
    // text "1", are refused.
    EXPECT_EQ(readWith("headDirection", nullptr).headDirection, PrinterHeadDirection::normal);
    EXPECT_THROW(readWith("headDirection", 2), PrinterTemplateJsonError);
    EXPECT_THROW(readWith("headDirection", -1), PrinterTemplateJsonError);
    EXPECT_THROW(readWith("headDirection", "1"), PrinterTemplateJsonError);
}

TEST(PrinterInfoTemplateJson, WritesAll41KeysInOrderAndReadsBackAlike) {
    Json full = minimalJson();
    full["appDisplayedName"] = "Shown";
    full["ippPrinterNameRegExp"] = "^X.*";
    full["valueReplaceUtil"] = "standard";
    full["localIconPath"] = "assets/printer_icons/x.png";
    full["headDirection"] = 1;
    full["supportedPaperType"] = Json::array({4});
    full["defaultPaperType"] = "tattoo";
    full["headMaxDots"] = 800;
    full["headLengthInMM"] = 101.6;
    full["printerTimerVersion"] = "v1";
    full["vid"] = "5958";
    full["hardwareId"] = "USBPRINT\\LM25CD73";
    full["needCheckRFIDSupport"] = true;
    const auto t = BasePrinterInfoTemplate::fromJson(full);
    const Json out = t.toJson();
    // A fatal assertion, because a longer object would make the loop below read past the end of
    // kAllKeys.
    ASSERT_EQ(out.size(), 41u);
    size_t i = 0;
    for (auto it = out.begin(); it != out.end(); ++it, ++i) EXPECT_EQ(it.key(), kAllKeys[i]);
    // A missing optional value is written as null and not left out, so the key count does not
    // depend on the content.
    EXPECT_TRUE(out["serverIconPath"].is_null());
    EXPECT_EQ(out["headDirection"], 1);
    // The dot count is held as a real, so the 800 that was read comes out as 800.0.
    EXPECT_EQ(out["headMaxDots"].dump(), "800.0");

    const auto back = BasePrinterInfoTemplate::fromJson(out);
    // Comparing the templates themselves would prove little, since their equality ignores
    // everything but the customer name.
    EXPECT_EQ(back.toJson(), out);
    EXPECT_EQ(back.headLengthInMM, 101.6);
    EXPECT_EQ(back.hardwareId, QStringLiteral("USBPRINT\\LM25CD73"));
}

TEST(PrinterInfoTemplate, EqualityAndHashUseTheCustomerNameOnly) {
    auto a = BasePrinterInfoTemplate::fromJson(minimalJson());
    // b differs from a in resolution and factory name but shares the customer name, so the two
    // must be equal and have the same hash. A hash over more fields would break lookups in hashed
    // containers.
    auto b = readWith("dotsPerMM", 12);
    b.factoryName = "other";
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    a.customerName = "LM02";
    b.customerName = "LM02";
    auto c = a;
    c.customerName = "LM02-VN";
    EXPECT_NE(a, c);
    std::unordered_set<BasePrinterInfoTemplate> set{a, b, c};
    // a and b collapse into one entry, and c with its longer name is the second.
    EXPECT_EQ(set.size(), 2u);
}

TEST(PrinterInfoTemplate, DerivedValues) {
    auto t = BasePrinterInfoTemplate::fromJson(minimalJson());
    EXPECT_DOUBLE_EQ(BasePrinterInfoTemplateExt::defaultXOffsetMm(t), 1.5);
    EXPECT_FALSE(t.hasRealDpi());
    EXPECT_FALSE(t.realPixelWidthInMM().has_value());
    t.headLengthInMM = 101.6;
    // The head length alone is not enough: the pixel width needs the dot count as well.
    EXPECT_FALSE(t.realPixelWidthInMM().has_value());
    t.headMaxDots = 800.0;
    EXPECT_TRUE(t.hasRealDpi());
    // 101.6 mm spread over 800 dots is 0.127 mm per dot.
    EXPECT_DOUBLE_EQ(*t.realPixelWidthInMM(), 0.127);
    EXPECT_FALSE(t.isApPrinter());
    t.connectTypes = {ConnectType::ble, ConnectType::wifiAp};
    // One wifiAp entry among several connection types is enough.
    EXPECT_TRUE(t.isApPrinter());
    EXPECT_FALSE(BasePrinterInfoTemplateLocalIconExt::localIconImageProvider(t).has_value());
    // An empty path is treated like a missing one and gives no icon.
    t.localIconPath = "";
    EXPECT_FALSE(BasePrinterInfoTemplateLocalIconExt::localIconImageProvider(t).has_value());
}
