/*
 * Finds a catalogue value by scanning the table for its stored integer, and builds printable names
 * from table rows.
 */
#include "norvo_picture/dithers/dither_types.h"

#include "norvo_picture/dithers/dither_errors.h"

namespace qp::DitherTypesExt {

DitherTypes fromValue(long long value) {
    for (const auto& e : kDitherTypeTable) {
        // The row's int widens to long long here, so a huge input cannot wrap onto a row.
        if (e.value == value) {
            return e.type;
        }
    }
    throw UnknownDitherTypeError("unknown dither type: " + std::to_string(value));
}

QString toString(DitherTypes type) {
    const auto name = entry(type).name;
    return QStringLiteral("DitherTypes.") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace qp::DitherTypesExt
