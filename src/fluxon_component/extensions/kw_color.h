// Extension family on colours.
#pragma once

#include <QColor>
#include <QString>

namespace qp::KWColor {

// The colour's 32-bit ARGB value in lower-case hexadecimal, zero-padded to 8 digits ("ffffffff").
QString kwHex(const QColor& self);

// kwHex in upper case ("0A0000FF").
QString kwHexU(const QColor& self);

}  // namespace qp::KWColor
