// Kind of a stored template; the templates table and the server record store its position.
#pragma once

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class PatternType { mine = 0, share = 1, printHistory = 2 };
inline constexpr EnumTable<PatternType, 3> kPatternTypeTable{"PatternType",
                                                             {{{PatternType::mine, "mine", 0},
                                                               {PatternType::share, "share", 1},
                                                               {PatternType::printHistory, "printHistory", 2}}}};

namespace PatternTypeExt {

// The kind at position `index`; `mine` for any other number.
constexpr PatternType fromJson(long long index) {
    return index >= 0 && index < 3 ? kPatternTypeTable.fromCode(int(index), PatternType::mine) : PatternType::mine;
}

}  // namespace PatternTypeExt

constexpr int patternTypeIndex(PatternType type) { return kPatternTypeTable.codeOf(type); }

}  // namespace qp
