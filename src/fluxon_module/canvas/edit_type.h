// The kind of a label item and how a drag resizes its box.
#pragma once

#include "fluxon_component/enums/enum_table.h"

namespace qp {

// Declared in the table's order. Each enumerator's value is its stored code (the "editType" JSON
// value, the materials table column and the settings key suffix), so a cast gives the code too;
// the table below is still the one place to read codes, names and positions from.
enum class EditType {
    def = -1,
    text = 0,
    oneCode = 1,
    twoCode = 2,
    serialNumber = 3,
    date = 4,
    shape = 5,
    excel = 6,
    decal = 7,
    picture = 8,
    border = 9,
    table = 10,
    scan = 11,
    multipleBox = 12,
    debugMarkBoxTl = 100,
    debugMarkBoxTr = 200,
    debugMarkBoxBl = 300,
    debugMarkBoxBr = 400,
};

inline constexpr EnumTable<EditType, 18> kEditTypeTable{"EditType",
                                                        {{{EditType::def, "def", -1},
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
                                                          {EditType::debugMarkBoxBr, "debugMarkBoxBr", 400}}}};

namespace edit_type_detail {
constexpr bool codesMatchValues() {
    for (const auto& e : kEditTypeTable.entries) {
        if (static_cast<int>(e.value) != e.code) {
            return false;
        }
    }
    return true;
}
}  // namespace edit_type_detail
static_assert(edit_type_detail::codesMatchValues(), "EditType enumerators must equal their stored codes");

// The stored integer code of a kind.
constexpr int editTypeCode(EditType type) { return kEditTypeTable.codeOf(type); }

constexpr bool isCode(EditType t) { return t == EditType::oneCode || t == EditType::twoCode; }
constexpr bool isMaterial(EditType t) { return t == EditType::border || t == EditType::decal; }

namespace EditTypeJson {
// The kind whose code equals `code`; text when no kind has it.
constexpr EditType from(long long code) {
    for (const auto& e : kEditTypeTable.entries) {
        if (e.code == code) {
            return e.value;
        }
    }
    return EditType::text;
}
}  // namespace EditTypeJson

enum class ScaleMode { equal, widthOnly, heightOnly, nonEqual };
inline constexpr EnumTable<ScaleMode, 4> kScaleModeTable{"ScaleMode",
                                                         {{{ScaleMode::equal, "equal", 0},
                                                           {ScaleMode::widthOnly, "widthOnly", 1},
                                                           {ScaleMode::heightOnly, "heightOnly", 2},
                                                           {ScaleMode::nonEqual, "nonEqual", 3}}}};

}  // namespace qp
