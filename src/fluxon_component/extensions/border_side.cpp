/*
 * Derives a scaled side, the room a side takes, and its text and hash forms.
 */
#include "fluxon_component/extensions/border_side.h"

#include <QHash>
#include <algorithm>

#include "fluxon_component/values/number_text.h"

namespace qp {

BorderSide BorderSide::scale(double t) const {
    BorderSide scaled = *this;
    scaled.width = std::max(0.0, width * t);
    // A zero width alone would still count as solid in comparisons and text, so the style changes
    // too.
    if (t <= 0) {
        scaled.style = BorderStyle::none;
    }
    return scaled;
}

double BorderSide::strokeInset() const {
    if (style == BorderStyle::none) {
        return 0.0;
    }
    // With a width of 4, alignment -1 gives 4, 0 gives 2 and 1 gives 0.
    return width * (1.0 - (1.0 + strokeAlign) / 2.0);
}

QString BorderSide::toString() const {
    return QStringLiteral("BorderSide(color: 0x%1, width: %2, style: %3, strokeAlign: %4)")
        .arg(QString::number(color.rgba(), 16).toUpper().rightJustified(8, QLatin1Char('0')),
             NumberText::doubleText(width),
             style == BorderStyle::none ? QStringLiteral("BorderStyle.none") : QStringLiteral("BorderStyle.solid"),
             NumberText::doubleText(strokeAlign));
}

size_t qHash(const BorderSide& side, size_t seed) noexcept {
    return qHashMulti(seed, side.color.rgba64().operator quint64(), side.width, int(side.style), side.strokeAlign);
}

}  // namespace qp
