/*
 * Formats a colour's ARGB value as hexadecimal text, deriving the upper-case form from the
 * lower-case one.
 */
#include "fluxon_component/extensions/kw_color.h"

namespace qp {

QString KWColor::kwHex(const QColor& self) {
    return QStringLiteral("%1").arg(static_cast<quint32>(self.rgba()), 8, 16, QLatin1Char('0'));
}

QString KWColor::kwHexU(const QColor& self) { return kwHex(self).toUpper(); }

}  // namespace qp
