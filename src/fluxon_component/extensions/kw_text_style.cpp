#include "fluxon_component/extensions/kw_text_style.h"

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

bool KWTextStyle::kwIsUnderline(const TextStyle& self) { return self.decoration == TextDecoration::underline(); }

TextSpan KWTextSpan::kwCopyWith(const TextSpan& self, std::optional<QString> text, std::optional<TextStyle> style) {
    TextSpan copy;
    copy.text = text ? std::move(text) : self.text;
    copy.style = style ? std::move(style) : self.style;
    copy.children = self.children;
    return copy;
}

}  // namespace qp
