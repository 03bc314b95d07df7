// The payload of one- and two-dimensional code items.
#pragma once

#include <optional>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_component/values/kw_field_update.h"
#include "fluxon_module/canvas/excel_data_item.h"
#include "fluxon_module/canvas/vek_serial_number_item.h"

namespace qp {

// The numbers in the table below are what toJson stores. Renumbering a row changes the meaning of
// saved labels, while the order of the enumerators alone does not matter to them.
enum class PTextPosition { none, top, bottom };
inline constexpr EnumTable<PTextPosition, 3> kPTextPositionTable{
    "PTextPosition",
    {{{PTextPosition::none, "none", 0}, {PTextPosition::top, "top", 1}, {PTextPosition::bottom, "bottom", 2}}}};

// Nothing in the payload ties this choice to serialNumberItem: serial can be set while that member
// is empty, so code that uses the serial source has to test it.
enum class CodeContentType { fixed, serial };
inline constexpr EnumTable<CodeContentType, 2> kCodeContentTypeTable{
    "CodeContentType", {{{CodeContentType::fixed, "fixed", 0}, {CodeContentType::serial, "serial", 1}}}};

// The reader falls back to center, which is code 1 and not 0, so a missing alignment differs from
// a stored 0 (left).
enum class CodeTextAlignment { left, center, right, justify };
inline constexpr EnumTable<CodeTextAlignment, 4> kCodeTextAlignmentTable{
    "CodeTextAlignment",
    {{{CodeTextAlignment::left, "left", 0},
      {CodeTextAlignment::center, "center", 1},
      {CodeTextAlignment::right, "right", 2},
      {CodeTextAlignment::justify, "justify", 3}}}};

// A new symbology needs an enumerator here and a row in the table below, whose size argument must
// grow with it.
enum class CodeEncodingType {
    qrCode,
    pdf417,
    dataMatrix,
    aztec,
    code128,
    code39,
    code93,
    ean8,
    ean13,
    codaBar,
    upcA,
    itf25
};
// Each row links the enumerator, the name printed by toString and the stored code. The codes 0 to
// 11 are taken, so the next free one is 12.
inline constexpr EnumTable<CodeEncodingType, 12> kCodeEncodingTypeTable{
    "CodeEncodingType",
    {{{CodeEncodingType::qrCode, "qrCode", 0},
      {CodeEncodingType::pdf417, "pdf417", 1},
      {CodeEncodingType::dataMatrix, "dataMatrix", 2},
      {CodeEncodingType::aztec, "aztec", 3},
      {CodeEncodingType::code128, "code128", 4},
      {CodeEncodingType::code39, "code39", 5},
      {CodeEncodingType::code93, "code93", 6},
      {CodeEncodingType::ean8, "ean8", 7},
      {CodeEncodingType::ean13, "ean13", 8},
      {CodeEncodingType::codaBar, "codaBar", 9},
      {CodeEncodingType::upcA, "upcA", 10},
      {CodeEncodingType::itf25, "itf25", 11}}}};

namespace CodeEncodingTypeJson {
// The symbology of a JSON integer code; qrCode for anything else.
CodeEncodingType from(const ojson* value);
}  // namespace CodeEncodingTypeJson

// The initialisers repeat the fallbacks used in fromJson, so a default item and one read from an
// empty object match. Change both together.
struct VEKCodeItem {
    PTextPosition textPosition = PTextPosition::bottom;
    CodeEncodingType barCodeType = CodeEncodingType::qrCode;
    CodeContentType contentType = CodeContentType::fixed;
    CodeTextAlignment textAlignment = CodeTextAlignment::center;
    std::optional<VEKSerialNumberItem> serialNumberItem;
    std::optional<ExcelDataItem> excelDataItem;

    static VEKCodeItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    // excelDataItem is always kept.
    VEKCodeItem copyWith(std::optional<CodeEncodingType> barCodeType = std::nullopt,
                         std::optional<CodeContentType> contentType = std::nullopt,
                         KWFieldUpdate<VEKSerialNumberItem> serialNumberItem = {},
                         std::optional<CodeTextAlignment> textAlignment = std::nullopt,
                         std::optional<PTextPosition> textPosition = std::nullopt) const;

    // Compares all six fields, nested payloads included. Two empty optionals are equal, and an
    // empty one differs from a filled one.
    bool operator==(const VEKCodeItem&) const = default;
};

}  // namespace qp
