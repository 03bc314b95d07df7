// Kind of a stored template; the templates table stores its index.
#pragma once

namespace qp {

enum class PatternType { mine = 0, share = 1, printHistory = 2 };

namespace PatternTypeExt {

// The kind whose index equals `index`; `mine` when none has it.
constexpr PatternType fromJson(long long index) {
    switch (index) {
        case 1:
            return PatternType::share;
        case 2:
            return PatternType::printHistory;
        default:
            return PatternType::mine;
    }
}

}  // namespace PatternTypeExt

constexpr int patternTypeIndex(PatternType type) { return static_cast<int>(type); }

}  // namespace qp
