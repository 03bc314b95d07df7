// Code, date, serial-number, shape, material and spreadsheet-binding payloads.
#include <gtest/gtest.h>

#include "fluxon_module/canvas/vek_code_item.h"
#include "fluxon_module/canvas/vek_date_item.h"
#include "fluxon_module/canvas/vek_material_item.h"
#include "fluxon_module/canvas/vek_picture_item.h"
#include "fluxon_module/canvas/vek_serial_number_item.h"
#include "fluxon_module/canvas/vek_shape_item.h"
#include "support/event_loop.h"

namespace qp {
namespace {

// An empty object gives a usable item: every field read has a default, and the unset serial number
// and spreadsheet binding are written as null instead of being left out.
TEST(CodePayload, DefaultsCodesAndSerialMarker) {
    const VEKCodeItem empty = VEKCodeItem::fromJson(ojson::object());
    EXPECT_EQ(empty.textPosition, PTextPosition::bottom);
    EXPECT_EQ(empty.barCodeType, CodeEncodingType::qrCode);
    EXPECT_EQ(empty.contentType, CodeContentType::fixed);
    EXPECT_EQ(empty.textAlignment, CodeTextAlignment::center);
    // Comparing the dumped text pins the order of the keys as well as their values.
    EXPECT_EQ(
        empty.toJson().dump(),
        R"({"textPosition":2,"barCodeType":0,"contentType":0,"textAlignment":1,"serialNumberItem":null,"excelDataItem":null})");

    struct Case {
        ojson value;
        CodeEncodingType type;
    };
    // Only an integer with a known code is accepted. 12 has no type, and 4.0 and "4" are not
    // integers in the JSON, so all three fall back to the QR code instead of throwing.
    const Case types[] = {{4, CodeEncodingType::code128},
                          {11, CodeEncodingType::itf25},
                          {12, CodeEncodingType::qrCode},
                          {4.0, CodeEncodingType::qrCode},
                          {"4", CodeEncodingType::qrCode}};
    for (const auto& c : types) {
        EXPECT_EQ(VEKCodeItem::fromJson({{"barCodeType", c.value}}).barCodeType, c.type) << c.value.dump();
    }
    EXPECT_EQ(VEKCodeItem::fromJson({{"textPosition", 5}}).textPosition, PTextPosition::bottom);
    EXPECT_EQ(VEKCodeItem::fromJson({{"textAlignment", 9}}).textAlignment, CodeTextAlignment::center);

    // For this field copyWith needs three answers: no argument keeps the serial number, ClearField
    // removes it and SetField replaces it. An empty optional already means "keep", so it cannot
    // also mean "remove".
    VEKCodeItem withSerial = empty;
    withSerial.serialNumberItem = VEKSerialNumberItem{};
    EXPECT_TRUE(withSerial.copyWith().serialNumberItem);
    EXPECT_FALSE(withSerial.copyWith(std::nullopt, std::nullopt, ClearField{}).serialNumberItem);
    VEKSerialNumberItem other;
    other.prefixStr = "P";
    EXPECT_EQ(empty.copyWith(std::nullopt, std::nullopt, SetField(other)).serialNumberItem, other);
}

// The shown number is start + interval * page, padded with zeros to the width of the start text
// and set between prefix and suffix. The preview ignores the page and lists the first three
// numbers.
TEST(SerialPayload, ShownNumbersAndPreview) {
    struct Case {
        const char* start;
        qint64 interval;
        qint64 page;
        const char* prefix;
        const char* suffix;
        const char* shown;
        const char* preview;
    };
    // First row: 9 + 2 * 3 = 15, padded to four digits. Second row: 98 + 5 = 103 outgrows its two
    // digits and is not cut. "-5" counts as non-digits of width 2, the twenty nines exceed 64 bits
    // and also count as 0, and in the last row 10 - 3 * 5 = -5 is already two characters wide.
    const Case cases[] = {
        {"0009", 2, 3, "A", "B", "A0015B", "A0009B,A0011B,A0013B"},
        {"98", 1, 5, "", "", "103", "98,99,100"},
        {"00001", 1, 0, "", "", "00001", "00001,00002,00003"},
        // A start number that is not digits counts as 0 with its width.
        {"abc", 1, 2, "N", "", "N002", "N000,N001,N002"},
        {"", 1, 4, "", "", "4", "0,1,2"},
        {"-5", 1, 0, "", "", "00", "00,01,02"},
        {"99999999999999999999", 1, 1, "", "", "00000000000000000001",
         "00000000000000000000,00000000000000000001,00000000000000000002"},
        {"10", -3, 5, "", "", "-5", "10,07,04"},
    };
    for (const auto& c : cases) {
        VEKSerialNumberItem s;
        s.startNumber = c.start;
        s.interval = c.interval;
        s.page = c.page;
        s.prefixStr = c.prefix;
        s.suffixStr = c.suffix;
        EXPECT_EQ(VekSerialNumberItemArg::showTextString(s), QString(c.shown)) << c.start;
        EXPECT_EQ(VekSerialNumberItemArg::previewString(s), QString(c.preview)) << c.start;
    }
}

// The start number is kept as typed even though "x12" would count as 0, so reading and writing
// does not change it. The page is read but not written, and an interval of 2.9 is cut to 2.
TEST(SerialPayload, JsonKeepsStoredStartNumberAndDropsPage) {
    const VEKSerialNumberItem s = VEKSerialNumberItem::fromJson(
        ojson::parse(R"({"prefixStr": "A", "startNumber": "x12", "interval": 2.9, "page": 4})"));
    EXPECT_EQ(s.page, 4);
    EXPECT_EQ(s.interval, 2);
    EXPECT_EQ(s.toJson().dump(), R"({"prefixStr":"A","suffixStr":"","startNumber":"x12","interval":2})");
    const VEKSerialNumberItem d = VEKSerialNumberItem::fromJson(ojson::object());
    EXPECT_EQ(d.startNumber, "00001");
    EXPECT_EQ(d.interval, 1);
}

// The two formats are joined by a space only when both parts are shown, so a single part has no
// stray blank and hiding both gives an empty format.
TEST(DatePayload, FormatCompositionAndStructure) {
    VEKDateItem d;
    EXPECT_EQ(VeKDateItemArg::dateTimeFormat(d), "yyyy/MM/dd HH:mm:ss");
    d.showYmd = false;
    EXPECT_EQ(VeKDateItemArg::dateTimeFormat(d), "HH:mm:ss");
    d.showHms = false;
    EXPECT_EQ(VeKDateItemArg::dateTimeFormat(d), "");
    d.showYmd = true;
    EXPECT_EQ(VeKDateItemArg::dateTimeFormat(d), "yyyy/MM/dd");

    VEKDateItem a;
    // The copy differs in a date value and in the flag passed third, yet has the same structure. A
    // different offset or format pattern, as in the checks below, does change the structure.
    VEKDateItem b = a.copyWith(LabelDateTime::parse("2000-01-01T00:00:00.000"), std::nullopt, true);
    EXPECT_TRUE(VeKDateItemArg::isSameStructureAs(a, b));
    EXPECT_FALSE(VeKDateItemArg::isSameStructureAs(a, a.copyWith(std::nullopt, std::nullopt, std::nullopt, 60)));
    EXPECT_FALSE(VeKDateItemArg::isSameStructureAs(a, a.copyWith(std::nullopt, QString("HH:mm"))));
}

// The day comes from one stored value and the time of day from the other, and the offset in
// seconds is applied to the result: February 29 with 10:20:30 and -60 gives 10:19:30. The 23:00
// and the year 2000 are ignored.
TEST(DatePayload, CombinedDateTimeWithOffset) {
    VEKDateItem d;
    d.ymdDateTime = *LabelDateTime::parse("2024-02-29T23:00:00.000");
    d.hmsDateTime = *LabelDateTime::parse("2000-01-01T10:20:30.000");
    d.timeOffset = -60;
    EXPECT_EQ(VeKDateItemArg::dateTime(d), QDateTime(QDate(2024, 2, 29), QTime(10, 19, 30), Qt::LocalTime));
    d.isRealTime = true;
    // In real-time mode the given moment replaces both stored values but the offset still counts.
    // Thirty seconds past midnight minus 60 seconds falls on the last day of the previous year.
    const QDateTime now(QDate(2025, 1, 1), QTime(0, 0, 30), Qt::LocalTime);
    EXPECT_EQ(VeKDateItemArg::dateTime(d, now), now.addSecs(-60));
}

TEST(DatePayload, ShownTextWithThePanelPatterns) {
    // A default-constructed QLocale takes the current default. Month names such as "May" depend on
    // that process-wide setting, so it is fixed for the test and put back at the end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    VEKDateItem d;
    d.ymdDateTime = *LabelDateTime::parse("2024-05-01T00:00:00.000");
    d.hmsDateTime = *LabelDateTime::parse("2000-01-01T14:05:09.000");
    struct Case {
        const char* ymd;
        const char* hms;
        bool showYmd;
        bool showHms;
        qint64 offset;
        const char* text;
    };
    // The offset is added before formatting, so ten hours after 14:05 is 00:05 on the next day.
    // Lower-case "hh" gives the twelve-hour clock, 02:05 for 14:05, without a day-half marker. A
    // hidden part leaves no text or separator behind.
    const Case cases[] = {
        {"yyyy/MM/dd", "HH:mm:ss", true, true, 0, "2024/05/01 14:05:09"},
        {"MMM d,yyyy", "hh:mm", true, true, 0, "May 1,2024 02:05"},
        {"yyyy年MM月dd日", "HH:mm", true, true, 0, "2024年05月01日 14:05"},
        {"yyyy-MM-dd", "HH:mm:ss", true, false, 0, "2024-05-01"},
        {"yyyy-MM-dd", "HH:mm:ss", false, true, -60, "14:04:09"},
        {"dd.MM.yyyy", "HH:mm", true, true, 10 * 3600, "02.05.2024 00:05"},
        {"yyyy/MM/dd", "HH:mm:ss", false, false, 0, ""},
    };
    for (const auto& c : cases) {
        d.ymdFormat = QString::fromUtf8(c.ymd);
        d.hmsFormat = QString::fromUtf8(c.hms);
        d.showYmd = c.showYmd;
        d.showHms = c.showHms;
        d.timeOffset = c.offset;
        EXPECT_EQ(VeKDateItemArg::showDateTimeText(d), QString::fromUtf8(c.text)) << c.ymd << " " << c.hms;
    }
    // From here on the text comes from the moment passed in, not from the stored date of 2024.
    d.isRealTime = true;
    d.ymdFormat = "yyyy";
    d.showHms = false;
    d.showYmd = true;
    d.timeOffset = 0;
    EXPECT_EQ(VeKDateItemArg::showDateTimeText(d, QDateTime(QDate(2031, 7, 1), QTime(0, 0), Qt::LocalTime)), "2031");
    // Reached even after a failed check, because the checks above are EXPECT and do not leave the
    // test.
    QLocale::setDefault(previous);
}

// The stored times must come back character for character, including the microseconds and the
// trailing Z. A QDateTime resolves only milliseconds, so going through one would lose the last
// three digits.
TEST(DatePayload, JsonRoundTripAndDefaults) {
    const char* json =
        R"({"ymdDateTime":"2024-05-01T08:30:00.000","hmsDateTime":"2024-05-01T08:30:00.000123Z","isRealTime":false,"showYmd":true,"showHms":false,"ymdFormat":"yyyy年MM月dd日","hmsFormat":"hh:mm","timeOffset":3600})";
    const VEKDateItem d = VEKDateItem::fromJson(ojson::parse(json));
    EXPECT_EQ(d.toJson().dump(), json);
    // A fractional offset is cut to 1, and the keys that are absent take their defaults.
    const VEKDateItem e = VEKDateItem::fromJson(ojson::parse(R"({"timeOffset": 1.9})"));
    EXPECT_EQ(e.timeOffset, 1);
    EXPECT_EQ(e.ymdFormat, "yyyy/MM/dd");
    EXPECT_EQ(e.hmsFormat, "HH:mm:ss");
    EXPECT_TRUE(e.showYmd && e.showHms && !e.isRealTime);
}

// Bad values fall back field by field instead of failing the read: type 6 is unknown and becomes a
// line, and a text as stroke width becomes 0. For the dash pattern, absent gives an empty string
// but a value of the wrong type gives "1,1".
TEST(ShapePayload, ReadWriteAndDashPatterns) {
    const VEKShapeItem empty = VEKShapeItem::fromJson(ojson::object());
    EXPECT_EQ(empty.toJson().dump(),
              R"({"strokeWidth":0.0,"shapeType":0,"isDash":false,"dashValues":"","roundedCorner":-1.0})");
    EXPECT_EQ(VEKShapeItem::fromJson({{"shapeType", 5}}).toJson()["shapeType"], 5);
    EXPECT_EQ(VEKShapeItem::fromJson({{"shapeType", 6}}).shapeType, ShapeType::line);
    EXPECT_EQ(VEKShapeItem::fromJson({{"strokeWidth", "2"}}).strokeWidth, 0);
    EXPECT_EQ(VEKShapeItem::fromJson({{"dashValues", 2}}).dashValues, "1,1");
    EXPECT_EQ(VEKShapeItem::fromJson({{"dashValues", ojson::array()}}).dashValues, "1,1");

    // A part that is not a number, or is empty, becomes 0 and keeps its place, so the positions of
    // the other lengths do not shift.
    EXPECT_EQ(DashValuesExt::dashValuesList("2,1.5,x"), (QList<double>{2, 1.5, 0}));
    VEKShapeItem dashed;
    dashed.isDash = true;
    EXPECT_EQ(VeKShapeItemArg::dashValuesList(dashed), (QList<double>{1, 1, 1, 1}));
    // The flag is looked at before the pattern: without it the list is a single 0 whatever the
    // pattern holds.
    dashed.isDash = false;
    EXPECT_EQ(VeKShapeItemArg::dashValuesList(dashed), (QList<double>{0}));
    EXPECT_EQ(DashValuesExt::dashValuesList("3,,1"), (QList<double>{3, 0, 1}));

    // No value means that this shape type prescribes no scale mode, which is different from
    // prescribing nonEqual as the ellipse does.
    EXPECT_EQ(ShapeTypeExt::scaleModeFromAngle(ShapeType::rectangle), std::nullopt);
    EXPECT_EQ(ShapeTypeExt::scaleModeFromAngle(ShapeType::circle), ScaleMode::equal);
    EXPECT_EQ(ShapeTypeExt::scaleModeFromAngle(ShapeType::line), ScaleMode::widthOnly);
    EXPECT_EQ(ShapeTypeExt::scaleModeFromAngle(ShapeType::ellipse), ScaleMode::nonEqual);
}

// The payload passes its image record through unchanged. Width and height are texts in the JSON
// but numbers in the model, and they must be written as texts again for the dumps to match.
TEST(PicturePayload, HoldsTheImageEditRecord) {
    const char* png =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    const ojson model = {{"ditherAlg", {{"type", 0}, {"config", {{"threshold", 100}}}}},
                         {"oriImage", {{"imageData", png}, {"height", "1"}, {"width", "1"}, {"type", "png"}}},
                         {"afterDitherImage", nullptr}};
    const VEKPictureItem p = VEKPictureItem::fromJson({{"imageModel", model}});
    ASSERT_TRUE(p.imageModel.ditherAlg);
    EXPECT_EQ(p.imageModel.editedImageModel.width, 1);
    EXPECT_EQ(p.toJson()["imageModel"].dump(), model.dump());
    EXPECT_EQ(VEKPictureItem::fromJson(p.toJson()), p);
    EXPECT_EQ(p.copyWith(), p);
    // The record's own failures fail the payload.
    for (const char* bad :
         {R"({"imageModel": {"ditherAlg": null}})", R"({"imageModel": {"oriImage": {"imageData": "!"}}})",
          R"({"imageModel": {"ditherAlg": {"type": 999, "config": {}}, "oriImage": {}}})"}) {
        // The inputs are a record with a null dither setting and no original image, image data
        // that is not Base64, and an unknown dither type. Any exception type satisfies the check.
        EXPECT_ANY_THROW(VEKPictureItem::fromJson(ojson::parse(bad))) << bad;
    }
}

// Numbers are adapted on reading: id 7.9 becomes 7 and width 10 is written as 10.0. The unknown
// format 7 falls back to SVG and is written as 1.
TEST(MaterialPayload, JsonAndEquality) {
    const VEKMaterialItem m = VEKMaterialItem::fromJson(ojson::parse(
        R"({"id": 7.9, "name": "star", "imagePath": "https://x/s.svg", "typeId": 3, "width": 10, "format": 7})"));
    EXPECT_EQ(m.id, 7);
    EXPECT_EQ(m.format, VEKMaterialFormat::svg);
    EXPECT_EQ(
        m.toJson().dump(),
        R"({"id":7,"name":"star","imagePath":"https://x/s.svg","typeId":3,"width":10.0,"height":0.0,"format":1})");
    EXPECT_EQ(VEKMaterialItem::fromJsonStr(m.toJsonStr()), m);
    VEKMaterialItem png = m;
    png.format = VEKMaterialFormat::png;
    // Equality looks at neither the format nor the loaded bytes. Two equal materials may therefore
    // differ in both, and comparing them does not show whether a file has been loaded.
    EXPECT_EQ(png, m);
    EXPECT_EQ(m.copyWith(QByteArray("abc")), m);
    // Because equality ignores the bytes, their survival through a second copyWith has to be
    // checked directly.
    EXPECT_EQ(*m.copyWith(QByteArray("abc")).copyWith().svgOriginalBytes, QByteArray("abc"));
    // Unlike the format, the required keys have no fallback: an object without them, or a document
    // that is not an object, throws.
    EXPECT_THROW(VEKMaterialItem::fromJson(ojson::parse(R"({"typeId": 1})")), JsonTypeError);
    EXPECT_THROW(VEKMaterialItem::fromJsonStr("[1]"), JsonTypeError);
}

// The shared counter shows whether a fetcher was called at all, which the returned value alone
// could not tell.
TEST(MaterialPayload, LoadingFetchesOnlyWithoutBytes) {
    int requests = 0;
    MaterialFileFetcher none = [&](QString) -> QCoro::Task<std::optional<QByteArray>> {
        ++requests;
        co_return std::nullopt;
    };
    MaterialFileFetcher some = [&](QString url) -> QCoro::Task<std::optional<QByteArray>> {
        ++requests;
        co_return url.toUtf8();
    };
    MaterialFileFetcher throwing = [&](QString) -> QCoro::Task<std::optional<QByteArray>> {
        ++requests;
        throw std::runtime_error("offline");
        // Never reached, but a co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the call itself instead of being raised when the task is awaited.
        co_return std::nullopt;
    };
    VEKMaterialItem m;
    m.imagePath = "https://x/s.svg";
    // Bytes already present are returned as they are and the fetcher is not called, so the counter
    // stays at 0.
    VEKMaterialItem loaded = m.copyWith(QByteArray("bytes"));
    EXPECT_EQ(test::await(VEKMaterialItemArg::loadMaterialFileCanNull(loaded, none))->svgOriginalBytes,
              QByteArray("bytes"));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(test::await(VEKMaterialItemArg::loadMaterialFileCanNull(m, none)), std::nullopt);
    // An exception from the fetcher ends as an empty result, just like a fetcher that found
    // nothing.
    EXPECT_EQ(test::await(VEKMaterialItemArg::loadMaterialFileCanNull(m, throwing)), std::nullopt);
    // This fetcher answers with the address it was given, so the bytes prove that the image path
    // was passed on unchanged.
    EXPECT_EQ(test::await(VEKMaterialItemArg::loadMaterialFileCanNull(m, some))->svgOriginalBytes,
              QByteArray("https://x/s.svg"));
    EXPECT_EQ(requests, 3);
    // Addresses other than http and https are never fetched.
    for (const char* path : {"file:///etc/passwd", "/tmp/star.svg", "ftp://x/s.svg", ""}) {
        VEKMaterialItem local = m;
        local.imagePath = path;
        EXPECT_EQ(test::await(VEKMaterialItemArg::loadMaterialFileCanNull(local, some)), std::nullopt) << path;
    }
    // Still the three calls from above. The four paths in the loop, the empty one included, were
    // rejected before the fetcher was asked.
    EXPECT_EQ(requests, 3);
}

// Inside a sheet or cell name a missing text becomes empty, but the file id and the sheet name
// object themselves are required and must have the right type. A missing showCellName counts as
// true.
TEST(ExcelBinding, JsonRules) {
    const ExcelDataItem e = ExcelDataItem::fromJson(
        ojson::parse(R"({"fileId": "f1", "sheetName": {"originName": "S"}, "cellName": {"displayName": "Name"}})"));
    EXPECT_TRUE(e.showCellName);
    EXPECT_EQ(
        e.toJson().dump(),
        R"({"fileId":"f1","sheetName":{"originName":"S","displayName":""},"cellName":{"originName":"","displayName":"Name"},"showCellName":true})");
    EXPECT_EQ(e.sheetName.toString(), "ExcelFieldModel:\noriginName:S\ndisplayName:\n");
    for (const char* bad :
         {R"({"sheetName": {}, "cellName": {}})", R"({"fileId": 1, "sheetName": {}, "cellName": {}})",
          R"({"fileId": "f", "cellName": {}})", R"({"fileId": "f", "sheetName": [], "cellName": {}})"}) {
        EXPECT_THROW(ExcelDataItem::fromJson(ojson::parse(bad)), JsonTypeError) << bad;
    }
}

}  // namespace
}  // namespace qp
