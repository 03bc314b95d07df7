#include "text_layout_core/text_fonts.h"

#include <QHash>
#include <QImage>
#include <algorithm>

namespace qp {

namespace {
int& generationSlot() {
    static int generation = 0;
    return generation;
}

QHash<QString, QStringList>& aliasTable() {
    static QHash<QString, QStringList> table;
    return table;
}
}  // namespace

int FontLoadGeneration::generation() { return generationSlot(); }

void FontLoadGeneration::increment() { ++generationSlot(); }

void FontFamilyAliases::add(const QString& name, const QStringList& engineFamilies) {
    if (!name.isEmpty() && !engineFamilies.isEmpty()) {
        aliasTable().insert(name, engineFamilies);
    }
}

QStringList FontFamilyAliases::resolve(const QString& name) {
    const auto it = aliasTable().constFind(name);
    return it != aliasTable().constEnd() ? *it : QStringList{name};
}

QFont TextStyleFont::toQFont(const TextStyle& style, double fontSize) {
    QFont font;
    QStringList families;
    if (style.fontFamily && !style.fontFamily->isEmpty()) {
        families << FontFamilyAliases::resolve(*style.fontFamily);
    }
    for (const QString& fallback : style.fontFamilyFallback) {
        families << FontFamilyAliases::resolve(fallback);
    }
    if (!families.isEmpty()) {
        families.removeDuplicates();
        font.setFamilies(families);
    }
    const double size = style.fontSize.value_or(fontSize);
    font.setPointSizeF(size > kMinimumFontSize ? size : kMinimumFontSize);
    font.setWeight(QFont::Weight(int(style.fontWeight.value_or(FontWeight::w400))));
    font.setItalic(style.fontStyle == FontStyle::italic);
    if (style.letterSpacing) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, *style.letterSpacing);
    }
    if (style.wordSpacing) {
        font.setWordSpacing(*style.wordSpacing);
    }
    const TextDecoration decoration = style.decoration.value_or(TextDecoration::none());
    font.setUnderline(decoration.contains(TextDecoration::underline()));
    font.setOverline(decoration.contains(TextDecoration::overline()));
    font.setStrikeOut(decoration.contains(TextDecoration::lineThrough()));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QPaintDevice* TextStyleFont::layoutDevice() {
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch: 72 / 0.0254 dots per metre, which QImage reports as 72 dpi.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

}  // namespace qp
