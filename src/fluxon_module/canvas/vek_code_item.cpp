/*
 * Reads, writes, prints and copies the code-item payload. Enum fields travel as integer codes
 * taken from the tables in the header, and the two nested payloads are optional objects. fromJson
 * and toJson must agree on every key and table, so a change to one needs the same change in the
 * other.
 */
#include "fluxon_module/canvas/vek_code_item.h"

#include "fluxon_module/canvas/enum_json.h"

namespace qp {

// Two cases end in qrCode: a value that yields no integer code, and a code with no row in the
// table, such as 12 when the rows stop at 11.
CodeEncodingType CodeEncodingTypeJson::from(const ojson* value) {
    const auto code = EnumJson::integerCode(value);
    return code ? kCodeEncodingTypeTable.fromCode(*code, CodeEncodingType::qrCode) : CodeEncodingType::qrCode;
}

VEKCodeItem VEKCodeItem::fromJson(const ojson& map) {
    VEKCodeItem c;
    c.textPosition = EnumJson::fromNumber(kPTextPositionTable, map, "textPosition", PTextPosition::bottom);
    c.barCodeType = CodeEncodingTypeJson::from(LabelJson::find(map, "barCodeType"));
    c.contentType = EnumJson::fromNumber(kCodeContentTypeTable, map, "contentType", CodeContentType::fixed);
    c.textAlignment = EnumJson::fromNumber(kCodeTextAlignmentTable, map, "textAlignment", CodeTextAlignment::center);
    // When no object is found the member stays empty, which is how a null written by toJson comes
    // back.
    if (const ojson* s = LabelJson::readObjectOpt(map, "serialNumberItem")) {
        c.serialNumberItem = VEKSerialNumberItem::fromJson(*s);
    }
    if (const ojson* e = LabelJson::readObjectOpt(map, "excelDataItem")) {
        c.excelDataItem = ExcelDataItem::fromJson(*e);
    }
    return c;
}

ojson VEKCodeItem::toJson() const {
    ojson j = ojson::object();
    j["textPosition"] = kPTextPositionTable.codeOf(textPosition);
    j["barCodeType"] = kCodeEncodingTypeTable.codeOf(barCodeType);
    j["contentType"] = kCodeContentTypeTable.codeOf(contentType);
    j["textAlignment"] = kCodeTextAlignmentTable.codeOf(textAlignment);
    // An empty payload is written as an explicit null, so both keys are present in each output.
    j["serialNumberItem"] = serialNumberItem ? serialNumberItem->toJson() : ojson();
    j["excelDataItem"] = excelDataItem ? excelDataItem->toJson() : ojson();
    return j;
}

QString VEKCodeItem::toString() const {
    // The single multi-argument arg call fills all places in one pass. Chained calls would also
    // replace a "%1" that came in with a nested text.
    return QStringLiteral(
               "VEKCodeItem:\ntextPosition:%1\nbarCodeType:%2\ncontentType:%3\ntextAlignment:%4\n"
               "serialNumberItem:%5\nexcelDataItem:%6\n")
        .arg(kPTextPositionTable.toString(textPosition), kCodeEncodingTypeTable.toString(barCodeType),
             kCodeContentTypeTable.toString(contentType), kCodeTextAlignmentTable.toString(textAlignment),
             serialNumberItem ? serialNumberItem->toString() : QStringLiteral("null"),
             excelDataItem ? excelDataItem->toString() : QStringLiteral("null"));
}

// Starting from a full copy is what carries excelDataItem over. The serial member is itself
// optional, so it takes a KWFieldUpdate and not a plain optional, whose nullopt here means that
// the old value stays.
VEKCodeItem VEKCodeItem::copyWith(std::optional<CodeEncodingType> newBarCodeType,
                                  std::optional<CodeContentType> newContentType,
                                  KWFieldUpdate<VEKSerialNumberItem> newSerial,
                                  std::optional<CodeTextAlignment> newTextAlignment,
                                  std::optional<PTextPosition> newTextPosition) const {
    VEKCodeItem c = *this;
    c.barCodeType = newBarCodeType.value_or(barCodeType);
    c.contentType = newContentType.value_or(contentType);
    c.serialNumberItem = newSerial.applyTo(serialNumberItem);
    c.textAlignment = newTextAlignment.value_or(textAlignment);
    c.textPosition = newTextPosition.value_or(textPosition);
    return c;
}

}  // namespace qp
