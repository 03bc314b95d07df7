/*
 * Carries text style settings over to struts, fonts and spans. Most style fields are optional, and
 * the font conversion treats an unset one as "keep what the base font has". The span copy likewise
 * falls back to the original's text and style.
 */
#include "fluxon_component/extensions/kw_text_style.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qp {

StrutStyle KWTextStyle::kwStrutStyle(const TextStyle& self, std::optional<double> leading,
                                     std::optional<bool> forceStrutHeight) {
    StrutStyle strut;
    strut.fontSize = self.fontSize;
    strut.height = self.height;
    strut.fontWeight = self.fontWeight;
    strut.fontFamily = self.fontFamily;
    strut.fontFamilyFallback = self.fontFamilyFallback;
    strut.leading = leading;
    strut.forceStrutHeight = forceStrutHeight;
    return strut;
}

QFont KWTextStyle::kwFont(const TextStyle& self, const QFont& base) {
    QFont font = base;
    // Fallbacks alone are enough to replace the base font's families.
    if (self.fontFamily || !self.fontFamilyFallback.isEmpty()) {
        QStringList families;
        if (self.fontFamily) {
            families.append(*self.fontFamily);
        }
        // The style's own family stays in front because QFont tries families in list order.
        families.append(self.fontFamilyFallback);
        font.setFamilies(families);
    }
    if (self.fontSize) {
        // QFont needs a pixel size above zero, so 0.4, which rounds to 0, becomes 1.
        font.setPixelSize(std::max(1, int(std::lround(*self.fontSize))));
    }
    if (self.fontWeight) {
        font.setWeight(QFont::Weight(int(*self.fontWeight)));
    }
    if (self.fontStyle) {
        font.setItalic(*self.fontStyle == FontStyle::italic);
    }
    if (self.letterSpacing) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, *self.letterSpacing);
    }
    if (self.wordSpacing) {
        font.setWordSpacing(*self.wordSpacing);
    }
    // All three lines are set together, so a given decoration also switches off lines the base
    // font had. An unset one leaves them alone.
    if (self.decoration) {
        font.setUnderline(self.decoration->contains(TextDecoration::underline()));
        font.setOverline(self.decoration->contains(TextDecoration::overline()));
        font.setStrikeOut(self.decoration->contains(TextDecoration::lineThrough()));
    }
    return font;
}

// An unset decoration compares unequal and gives false.
bool KWTextStyle::kwIsUnderline(const TextStyle& self) { return self.decoration == TextDecoration::underline(); }

TextSpan KWTextSpan::kwCopyWith(const TextSpan& self, std::optional<QString> text, std::optional<TextStyle> style) {
    TextSpan copy;
    // Presence decides, not content: a given empty text still replaces the span's own.
    copy.text = text ? std::move(text) : self.text;
    copy.style = style ? std::move(style) : self.style;
    copy.children = self.children;
    return copy;
}

}  // namespace qp
