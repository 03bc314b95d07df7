// Paper kinds and line-dotted modes of a printer, with the codes the printer settings table stores.
#pragma once

#include <array>
#include <optional>
#include <utility>

#include "norvo_printer/enums/auto_dotted_type.h"
#include "norvo_printer/enums/paper_type.h"

namespace qp {


inline constexpr std::array<std::pair<AutoDottedType, int>, 3> kAutoDottedTypeCodes{{
    {AutoDottedType::off, 0},
    {AutoDottedType::on, 1},
    {AutoDottedType::auto_, 2},
}};

constexpr int autoDottedTypeCode(AutoDottedType type) {
    for (const auto& [value, code] : kAutoDottedTypeCodes) {
        if (value == type) {
            return code;
        }
    }
    return 0;
}

constexpr std::optional<AutoDottedType> autoDottedTypeFromCode(long long code) {
    for (const auto& [value, c] : kAutoDottedTypeCodes) {
        if (c == code) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace qp
