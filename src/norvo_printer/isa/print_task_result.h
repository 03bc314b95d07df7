#pragma once

#include <cstdint>

namespace qp {

// The end of one printed page as the printer reports it.
struct PrintTaskResult {
    int64_t pageId = 0;
    int64_t index = 0;

    friend bool operator==(const PrintTaskResult&, const PrintTaskResult&) = default;
};

}  // namespace qp
