// The text payload of a label item: text, style, font binding, sizing mode, orientation and an
// optional spreadsheet binding. Used by text, date, serial-number and code items.
#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "fluxon_component/async/observable.h"
#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/text/text_style.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_component/values/kw_field_update.h"
#include "fluxon_module/canvas/excel_data_item.h"
#include "fluxon_module/canvas/value_codecs.h"

namespace qp {

// The subset of a text style that a document keeps.
namespace TextStyleJson {
// Black, 5.0, w400, normal, letter spacing 0, height 0, no decoration, tabular figures.
TextStyle defaultStyle();
// A style read from a document: colour (transparent when missing or invalid), font size, weight,
// style, letter and word spacing, height, decoration (1 is underline) and family; every style read
// gets the "tnum" feature. A value that is not a map gives defaultStyle(). A size, spacing or height
// that is not a number, or a family that is not text, throws JsonTypeError.
TextStyle fromJson(const ojson& value);
// The nine keys; a missing colour is written as white, unset values as null.
ojson json(const TextStyle& style);
}  // namespace TextStyleJson

enum class VekFontSource { upload, cloud, unknown };
inline constexpr EnumTable<VekFontSource, 3> kVekFontSourceTable{"VekFontSource",
                                                                 {{{VekFontSource::upload, "upload", 0},
                                                                   {VekFontSource::cloud, "cloud", 1},
                                                                   {VekFontSource::unknown, "unknown", 2}}}};

// Invalid argument of a font reference factory; what() is "Invalid argument(s) (name): message".
class FontRefArgumentError : public std::invalid_argument {
  public:
    FontRefArgumentError(const QString& name, const QString& message)
        : std::invalid_argument(("Invalid argument(s) (" + name + "): " + message).toStdString()),
          argumentName(name),
          argumentMessage(message) {}
    QString argumentName;
    QString argumentMessage;
};

struct VekFontRef {
    QString name;      // display name; fileName when none was given
    QString fileName;  // never empty
    std::optional<qint64> id;
    std::optional<QString> url;  // always present for cloud
    VekFontSource source = VekFontSource::unknown;

    static VekFontRef upload(const QString& fileName, const QString& name, std::optional<qint64> id = std::nullopt);
    static VekFontRef cloud(const QString& fileName, const QString& name, const QString& url,
                            std::optional<qint64> id = std::nullopt);
    // None for a value that is not a usable reference (no file name, no text source, cloud without url).
    static std::optional<VekFontRef> tryParse(const ojson& value);
    ojson toJson() const;

    bool operator==(const VekFontRef&) const = default;
};

enum class TextCalcMode { legacy, scaled };
inline constexpr EnumTable<TextCalcMode, 2> kTextCalcModeTable{
    "TextCalcMode", {{{TextCalcMode::legacy, "legacy", 0}, {TextCalcMode::scaled, "scaled", 1}}}};

enum class TextOrientation { horizontal, horizontalRotated, vertical, arc };
inline constexpr EnumTable<TextOrientation, 4> kTextOrientationTable{
    "TextOrientation",
    {{{TextOrientation::horizontal, "horizontal", 0},
      {TextOrientation::horizontalRotated, "horizontalRotated", 1},
      {TextOrientation::vertical, "vertical", 2},
      {TextOrientation::arc, "arc", 3}}}};

// What caused a text re-measure in the editor.
enum class TextCalculateSizeType { drag, upDataAttribute };

// The process-wide switch between the scaled and legacy measuring paths; true unless changed.
namespace TextRenderConfig {
Observable<bool>& useScaledText();
bool scaled();
}  // namespace TextRenderConfig

namespace FontUploadPolicy {
// True when the path starts with "http://" or "https://".
bool isFontUrl(const QString& path);
// The part after the last "/" or "\", without its last extension (a leading dot stays).
QString fontFamilyOf(const QString& path);
}  // namespace FontUploadPolicy

struct VEKTextItem {
    QString content;
    Alignment alignment = Alignment::center();
    TextStyle textStyle = TextStyleJson::defaultStyle();
    std::optional<QStringList> fontPaths;  // legacy font binding: local paths or font URLs
    std::optional<VekFontRef> fontRef;
    double leading = 0;     // stored only
    double lineHeight = 0;  // leading of the forced strut
    bool singleCharPerLine = false;
    TextCalcMode sizeCalcMode = TextCalcMode::legacy;
    TextOrientation textOrientation = TextOrientation::horizontal;
    double arcDegree = 0;  // stored only
    std::optional<ExcelDataItem> excelDataItem;

    static VEKTextItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    VEKTextItem copyWith(std::optional<Alignment> alignment = std::nullopt,
                         std::optional<QString> content = std::nullopt, KWFieldUpdate<QStringList> fontPaths = {},
                         KWFieldUpdate<VekFontRef> fontRef = {}, std::optional<double> lineHeight = std::nullopt,
                         std::optional<TextCalcMode> sizeCalcMode = std::nullopt,
                         std::optional<TextStyle> textStyle = std::nullopt) const;

    // Binds a font: none clears both bindings; upload clears the paths; cloud sets the paths to
    // [url]; unknown keeps the paths.
    VEKTextItem withFont(const std::optional<VekFontRef>& ref) const;

    // The font files a renderer must load.
    QStringList fontLoadPaths() const;

    bool operator==(const VEKTextItem&) const = default;
};

namespace VEKTextItemArg {
std::optional<QString> curFontPath(const VEKTextItem& t);
QString myShowString(const VEKTextItem& t, const QString& fallback);
// Exactly centre-left gives left, centre-right right, centre centre; every other alignment left.
Qt::AlignmentFlag textAlign(const VEKTextItem& t);
// The forced strut of the payload: the style's strut with leading = lineHeight.
StrutStyle strutStyle(const VEKTextItem& t);
// A span of myShowString(fallback) in the payload's style.
TextSpan myTextSpan(const VEKTextItem& t, const QString& fallback);
bool isUnderLine(const VEKTextItem& t);
bool containsEmoji(const VEKTextItem& t);
}  // namespace VEKTextItemArg

namespace VEKTextItemCalcModeExt {
VEKTextItem migratedCalc(const VEKTextItem& t);
}

}  // namespace qp
