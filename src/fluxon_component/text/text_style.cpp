/*
 * Hashes a TextStyle for use as a key, folding its optional fields, fallback fonts and font
 * features into one value.
 */
#include "fluxon_component/text/text_style.h"

#include <QHash>

namespace qp {

namespace {

template <typename T, typename F>
size_t hashOptional(const std::optional<T>& value, F&& hashValue) {
    // The added 1 tells a set value that hashes to 0 from an unset field: FontStyle::normal gives
    // 1, unset gives 0.
    return value ? hashValue(*value) + 1 : 0;
}

size_t hashColor(const QColor& c) { return ::qHash(quint64(c.rgba64())); }

}  // namespace

size_t qHash(const TextStyle& style, size_t seed) noexcept {
    // The leading :: reaches Qt's overloads, which the qHash of this namespace would otherwise
    // hide.
    const auto plain = [](const auto& v) { return size_t(::qHash(v)); };
    size_t features = 0;
    // Each result seeds the next, so order counts, as it does when the lists are compared.
    for (const FontFeature& f : style.fontFeatures) {
        features = qHashMulti(features, f.feature, f.value);
    }
    return qHashMulti(seed, hashOptional(style.color, hashColor), hashOptional(style.fontSize, plain),
                      hashOptional(style.fontWeight, [](FontWeight w) { return size_t(w); }),
                      hashOptional(style.fontStyle, [](FontStyle s) { return size_t(s); }),
                      hashOptional(style.letterSpacing, plain), hashOptional(style.wordSpacing, plain),
                      hashOptional(style.height, plain),
                      hashOptional(style.decoration, [](TextDecoration d) { return size_t(d.mask()); }),
                      hashOptional(style.decorationColor, hashColor), hashOptional(style.fontFamily, plain),
                      qHashRange(style.fontFamilyFallback.begin(), style.fontFamilyFallback.end()), features,
                      hashOptional(style.locale, plain));
}

}  // namespace qp
