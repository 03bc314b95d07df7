// A developer switch of the debug panel: its id is also the suffix of its stored key.
#pragma once

#include <QString>

namespace qp {

struct DebugSwitch {
    QString id;
    QString title;
    QString subtitle;

    friend bool operator==(const DebugSwitch&, const DebugSwitch&) = default;
};

}  // namespace qp
