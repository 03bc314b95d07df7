// How text styles become fonts: the font generation that keys every text cache, the table that maps
// a font file's family (its base name, which styles use) to the families the engine read from the
// file, and the conversion of a style to a QFont.
//
// All text is laid out against one 72 dpi paint device, so a point is a label unit and fractional
// sizes are kept; fonts use design metrics without hinting.
#pragma once

#include <QFont>
#include <QLocale>
#include <QPaintDevice>
#include <QString>
#include <QStringList>

#include "fluxon_component/text/text_style.h"

namespace qp {

namespace FontLoadGeneration {
// 0 at start; raised by one each time a font family is registered for the first time.
int generation();
void increment();
}  // namespace FontLoadGeneration

namespace FontFamilyAliases {
// Styles name the font of a file by the file's base name; the engine knows it by the families in
// the file's name table. Records which engine families serve `name` (replacing earlier ones).
void add(const QString& name, const QStringList& engineFamilies);
// The engine families for a style family: the recorded ones, else the name itself.
QStringList resolve(const QString& name);
}  // namespace FontFamilyAliases

namespace LocaleFontFamily {
// The family the system's font configuration picks first for the locale's language ("Noto Sans CJK
// JP" for Japanese, "… SC" for Simplified Chinese); "" when it has none. Asked once per language.
QString forLocale(const QLocale& locale);
}  // namespace LocaleFontFamily

namespace TextStyleFont {
// The size the engine gets for sizes of 0 or below: text of no visible size.
inline constexpr double kMinimumFontSize = 1.0 / 1024;

// The style's font: families (resolved through the alias table, then the locale's family, then the
// fallbacks; a style without a family keeps the default one before the locale's), size (the
// style's, else `fontSize`), weight, slant, letter and word spacing, decoration lines; no hinting.
QFont toQFont(const TextStyle& style, double fontSize);

// The 72 dpi device every text layout and font metric is computed against.
QPaintDevice* layoutDevice();
}  // namespace TextStyleFont

}  // namespace qp
