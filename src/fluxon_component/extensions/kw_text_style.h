// Extension families on text styles and styled text spans.
#pragma once

#include <QFont>
#include <QString>
#include <optional>

#include "fluxon_component/text/text_style.h"

namespace qp {

namespace KWTextStyle {
// A strut with the style's font size, line-height factor, font weight, font family and family
// fallback list, the given leading and the given forceStrutHeight (unset when not given).
StrutStyle kwStrutStyle(const TextStyle& self, std::optional<double> leading,
                        std::optional<bool> forceStrutHeight = std::nullopt);

// True when the style's decoration is exactly underline (a combined decoration is false).
bool kwIsUnderline(const TextStyle& self);

// The font that paints text in this style: `base` with the style's family (and fallbacks), size in
// whole pixels (at least 1), weight, slant, letter and word spacing and decorations.
QFont kwFont(const TextStyle& self, const QFont& base = QFont());
}  // namespace KWTextStyle

namespace KWTextSpan {
// A new span with the given text and style (each absent one taken from the span) and the span's
// children. Nothing else is carried over: no tap handler, semantics label or locale, and the
// default mouse cursor.
TextSpan kwCopyWith(const TextSpan& self, std::optional<QString> text = std::nullopt,
                    std::optional<TextStyle> style = std::nullopt);
}  // namespace KWTextSpan

}  // namespace qp
