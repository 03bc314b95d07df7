// The kind of a label item and how a drag resizes its box.
#pragma once

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class EditType {
    def,
    text,
    oneCode,
    twoCode,
    serialNumber,
    date,
    shape,
    excel,
    decal,
    picture,
    border,
    table,
    scan,
    multipleBox,
    debugMarkBoxTl,
    debugMarkBoxTr,
    debugMarkBoxBl,
    debugMarkBoxBr,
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

constexpr bool isCode(EditType t) { return t == EditType::oneCode || t == EditType::twoCode; }
constexpr bool isMaterial(EditType t) { return t == EditType::border || t == EditType::decal; }

enum class ScaleMode { equal, widthOnly, heightOnly, nonEqual };
inline constexpr EnumTable<ScaleMode, 4> kScaleModeTable{"ScaleMode",
                                                         {{{ScaleMode::equal, "equal", 0},
                                                           {ScaleMode::widthOnly, "widthOnly", 1},
                                                           {ScaleMode::heightOnly, "heightOnly", 2},
                                                           {ScaleMode::nonEqual, "nonEqual", 3}}}};

}  // namespace qp
