// The JSON forms of the value types all label records share: size, point, alignment, colour,
// date-time, font style, weight and decoration, the item kind and ids.
#pragma once

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/values/color_json.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_module/canvas/label_date_time.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace qp {

// A 2-D alignment inside a box, each axis from -1 (start) to 1 (end); (0, 0) is the centre.
struct LabelAlignment {
    double x = 0;
    double y = 0;

    static constexpr LabelAlignment center() { return {0, 0}; }
    static constexpr LabelAlignment centerLeft() { return {-1, 0}; }
    static constexpr LabelAlignment centerRight() { return {1, 0}; }
    static constexpr LabelAlignment topCenter() { return {0, -1}; }

    bool operator==(const LabelAlignment&) const = default;
};

enum class FontStyle { normal, italic };
enum class FontWeight { w100, w200, w300, w400, w500, w600, w700, w800, w900 };
inline constexpr EnumTable<FontWeight, 9> kFontWeightTable{
    "FontWeight",
    {{{FontWeight::w100, "w100", 0},
      {FontWeight::w200, "w200", 1},
      {FontWeight::w300, "w300", 2},
      {FontWeight::w400, "w400", 3},
      {FontWeight::w500, "w500", 4},
      {FontWeight::w600, "w600", 5},
      {FontWeight::w700, "w700", 6},
      {FontWeight::w800, "w800", 7},
      {FontWeight::w900, "w900", 8}}}};

// Text decoration lines, combinable.
struct TextDecoration {
    enum Line : int { none = 0, underline = 1, overline = 2, lineThrough = 4 };
    int lines = none;

    bool operator==(const TextDecoration&) const = default;
};

namespace SizeJson {
ojson json(const QSizeF& size);
QSizeF from(const ojson& value);
}  // namespace SizeJson

namespace OffsetJson {
ojson json(const QPointF& point);
QPointF from(const ojson& value);
}  // namespace OffsetJson

namespace AlignmentJson {
ojson json(const LabelAlignment& alignment);
LabelAlignment from(const ojson& value);
}  // namespace AlignmentJson

namespace DateTimeJson {
ojson json(const LabelDateTime& value);
// Parsed ISO 8601 text; anything else gives the current local date-time.
LabelDateTime from(const ojson& value);
}  // namespace DateTimeJson

namespace FontStyleJson {
FontStyle fromJson(const ojson& value);
int json(FontStyle style);
}  // namespace FontStyleJson

namespace FontWeightJson {
FontWeight fromJson(const ojson& value);
int json(FontWeight weight);
}  // namespace FontWeightJson

namespace TextDecorationJson {
// 1 exactly when the decoration is underline alone, else 0.
int json(const TextDecoration& decoration);
}  // namespace TextDecorationJson

namespace StringIDJson {
// A text id; anything else gives the current time in microseconds since the epoch, as text.
QString fromJson(const ojson* value);
}  // namespace StringIDJson

// The current time in microseconds since the epoch as decimal text.
QString currentMicrosecondsText();

}  // namespace qp
