// The three real paper kinds the paper drawings and the print preview distinguish.
#pragma once

#include <QString>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class RealPaperType {
    gap,         // labels separated by gaps
    black,       // black-mark paper
    continuous,  // continuous roll
};

inline constexpr EnumTable<RealPaperType, 3> kRealPaperTypeTable{"RealPaperType",
                                                                 {{
                                                                     {RealPaperType::gap, "gap", 0},
                                                                     {RealPaperType::black, "black", 1},
                                                                     {RealPaperType::continuous, "continuous", 2},
                                                                 }}};

inline QString toString(RealPaperType type) { return kRealPaperTypeTable.toString(type); }

}  // namespace qp
