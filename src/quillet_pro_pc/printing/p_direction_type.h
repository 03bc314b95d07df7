// The print direction of a job: 0, 90, 180 or 270 degrees clockwise (`directionType` 0 to 3).
#pragma once

#include <QString>
#include <numbers>

#include "norvo_picture/enums/print_rotate_type.h"

namespace qp {

enum class PDirectionType { d0 = 0, d90 = 1, d180 = 2, d270 = 3 };

namespace PDirectionTypeExt {

inline int directionType(PDirectionType d) { return static_cast<int>(d); }

// The direction of a stored number; anything but 0 to 2 reads as 270 degrees (as stored settings do).
inline PDirectionType fromDirectionType(long long n) {
    switch (n) {
        case 0:
            return PDirectionType::d0;
        case 1:
            return PDirectionType::d90;
        case 2:
            return PDirectionType::d180;
        default:
            return PDirectionType::d270;
    }
}

inline double radian(PDirectionType d) { return directionType(d) * std::numbers::pi / 2; }

inline int quarterTurns(PDirectionType d) {
    const int n = directionType(d);
    return n >= 1 && n <= 3 ? n : 0;
}

// Width and height exchange (90 and 270 degrees).
inline bool isFlipped(PDirectionType d) { return d == PDirectionType::d90 || d == PDirectionType::d270; }

inline PrintRotateType toPrintRotateType(PDirectionType d) {
    switch (d) {
        case PDirectionType::d90:
            return PrintRotateType::rotate90;
        case PDirectionType::d180:
            return PrintRotateType::rotate180;
        case PDirectionType::d270:
            return PrintRotateType::rotate270;
        default:
            return PrintRotateType::rotate0;
    }
}

// The asset name of the direction's clockwise icon.
inline QString activatedIcon(PDirectionType d) {
    switch (d) {
        case PDirectionType::d90:
            return QStringLiteral("assets/print_preview/clockwise_90.png");
        case PDirectionType::d180:
            return QStringLiteral("assets/print_preview/clockwise_180.png");
        case PDirectionType::d270:
            return QStringLiteral("assets/print_preview/clockwise_270.png");
        default:
            return QStringLiteral("assets/print_preview/clockwise_0.png");
    }
}

inline QString toString(PDirectionType d) { return QStringLiteral("PDirectionType(%1)").arg(directionType(d)); }

}  // namespace PDirectionTypeExt

}  // namespace qp
