#pragma once

#include <QString>
#include <cstdint>

namespace qp {

// The end of one printed page as the printer reports it.
struct PrintTaskResult {
    int64_t pageId = 0;
    int64_t index = 0;

    // "PrintTaskResult{pageId: 3, index: 1}"
    QString toString() const { return QStringLiteral("PrintTaskResult{pageId: %1, index: %2}").arg(pageId).arg(index); }

    friend bool operator==(const PrintTaskResult&, const PrintTaskResult&) = default;
};

}  // namespace qp
