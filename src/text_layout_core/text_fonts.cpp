/*
 * Turns a TextStyle into a QFont: alias names become engine families, a locale adds a family
 * chosen by fontconfig where that is built in, and the remaining style fields map onto font
 * settings. toQFont drives this, calling resolve for names and LocaleFontFamily::forLocale for the
 * locale, whose answers are remembered per language behind a mutex. The generation counter is
 * separate state that the layout caches put in their keys, and layoutDevice supplies a 72 dpi
 * surface.
 */
#include "text_layout_core/text_fonts.h"

#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <algorithm>

#if QP_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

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
    // An empty family list is refused, so resolve returns at least one name; adding a known name
    // again replaces its families.
    if (!name.isEmpty() && !engineFamilies.isEmpty()) {
        aliasTable().insert(name, engineFamilies);
    }
}

QStringList FontFamilyAliases::resolve(const QString& name) {
    const auto it = aliasTable().constFind(name);
    // One lookup only: the families found are not looked up as aliases themselves.
    return it != aliasTable().constEnd() ? *it : QStringList{name};
}

namespace {

// The language as the font configuration names it: "zh-cn", "zh-tw", "zh-hk" for Chinese, else the
// ISO 639 code.
QString fontLanguageOf(const QLocale& locale) {
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) {
        return {};
    }
    if (locale.language() == QLocale::Chinese) {
        // Territory is tested before script, so simplified Chinese in Hong Kong still gives zh-hk,
        // while simplified Chinese in Singapore falls through to zh-cn.
        if (locale.territory() == QLocale::HongKong || locale.territory() == QLocale::Macao) {
            return QStringLiteral("zh-hk");
        }
        const bool traditional =
            locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan;
        return traditional ? QStringLiteral("zh-tw") : QStringLiteral("zh-cn");
    }
    return QLocale::languageToCode(locale.language());
}

QString matchFamilyFor(const QString& language) {
#if QP_HAVE_FONTCONFIG
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return {};
    }
    const QByteArray lang = language.toUtf8();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang.constData()));
    // Both substitutions must run before FcFontMatch, which expects a pattern completed by the
    // configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* name = nullptr;
    // name points into match, so it is copied into a QString before match is destroyed.
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr) {
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
    if (match != nullptr) {
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
#else
    Q_UNUSED(language);
    return {};
#endif
}

// The family the engine picks for the default font (its family may be an alias or absent).
QString resolvedDefaultFamily(const QFont& font) {
    static QMutex mutex;
    static QHash<QString, QString> resolved;
    QMutexLocker lock(&mutex);
    const auto known = resolved.constFind(font.family());
    if (known != resolved.cend()) {
        return *known;
    }
    return *resolved.insert(font.family(), QFontInfo(font).family());
}

}  // namespace

QString LocaleFontFamily::forLocale(const QLocale& locale) {
    const QString language = fontLanguageOf(locale);
    if (language.isEmpty()) {
        return {};
    }
    // Text is laid out on the UI thread and on workers.
    static QMutex mutex;
    static QHash<QString, QString> families;
    QMutexLocker lock(&mutex);
    const auto known = families.constFind(language);
    if (known != families.cend()) {
        return *known;
    }
    // An empty answer is stored too, so a language with no match is not looked up again. The
    // returned copy is made while the lock is still held.
    return *families.insert(language, matchFamilyFor(language));
}

QFont TextStyleFont::toQFont(const TextStyle& style, double fontSize) {
    QFont font;
    QStringList families;
    if (style.fontFamily && !style.fontFamily->isEmpty()) {
        families << FontFamilyAliases::resolve(*style.fontFamily);
    }
    if (style.locale) {
        const QString localeFamily = LocaleFontFamily::forLocale(*style.locale);
        if (!localeFamily.isEmpty()) {
            if (families.isEmpty()) {
                // The face the default font actually resolves to stays first, so text the default
                // face can draw looks as it did without a locale.
                families << resolvedDefaultFamily(font);
            }
            families << localeFamily;
        }
    }
    for (const QString& fallback : style.fontFamilyFallback) {
        families << FontFamilyAliases::resolve(fallback);
    }
    if (!families.isEmpty()) {
        // Keeps the first of each name, so the order of preference stays: the style's family or
        // the default one, then the locale's, then the fallbacks.
        families.removeDuplicates();
        font.setFamilies(families);
    }
    const double size = style.fontSize.value_or(fontSize);
    // Written so that NaN also takes the minimum; setPointSizeF needs a size above zero.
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
    // Hinting would fit glyphs to the pixel grid at the laid-out size, and that fit would not hold
    // once the text is drawn through another scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QPaintDevice* TextStyleFont::layoutDevice() {
    // The image lives until the process ends and stays owned here, so callers must not delete the
    // pointer.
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
