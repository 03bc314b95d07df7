// The JSON forms of the value types all label records share: size, point, alignment, colour,
// date-time, font style, weight and decoration, the item kind and ids.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/extensions/geometry_types.h"
#include "fluxon_component/text/text_style.h"
#include "fluxon_component/values/color_json.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_module/canvas/label_date_time.h"

namespace qp {

namespace SizeJson {
ojson json(const QSizeF& size);
QSizeF from(const ojson& value);
}  // namespace SizeJson

namespace OffsetJson {
ojson json(const QPointF& point);
QPointF from(const ojson& value);
}  // namespace OffsetJson

namespace AlignmentJson {
ojson json(const Alignment& alignment);
Alignment from(const ojson& value);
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
