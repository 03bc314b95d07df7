/*
 * Converts small canvas values to and from label JSON. The readers report no errors: input they
 * cannot use yields a default, which for date-times and string ids comes from the current time and
 * so differs between calls. Sizes and offsets share loosePair, where one unreadable number rejects
 * the whole pair, so no half-read value comes out.
 */
#include "fluxon_module/canvas/value_codecs.h"

#include <algorithm>

#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_component/values/number_text.h"

namespace qp {

namespace {

// A number as a real, a numeric text parsed, anything else 0; a text that does not parse fails.
std::optional<double> looseReal(const ojson* v) {
    // A missing key counts like null, so {"width": 5} reads as 5 x 0.
    if (v == nullptr || v->is_null()) {
        return 0.0;
    }
    if (v->is_number()) {
        return v->get<double>();
    }
    if (v->is_string()) {
        return NumberText::parseDouble(QString::fromStdString(v->get<std::string>()));
    }
    return 0.0;
}

std::optional<std::pair<double, double>> loosePair(const ojson& value, const char* a, const char* b) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto x = looseReal(LabelJson::find(value, a));
    const auto y = looseReal(LabelJson::find(value, b));
    if (!x || !y) {
        return std::nullopt;
    }
    return std::make_pair(*x, *y);
}

}  // namespace

ojson SizeJson::json(const QSizeF& size) {
    ojson j = ojson::object();
    j["width"] = LabelJson::real(size.width());
    j["height"] = LabelJson::real(size.height());
    return j;
}

// A width of "abc" beside a height of 5 gives 0 x 0, not 0 x 5.
QSizeF SizeJson::from(const ojson& value) {
    const auto p = loosePair(value, "width", "height");
    return p ? QSizeF(p->first, p->second) : QSizeF(0, 0);
}

ojson OffsetJson::json(const QPointF& point) {
    ojson j = ojson::object();
    j["x"] = LabelJson::real(point.x());
    j["y"] = LabelJson::real(point.y());
    return j;
}

QPointF OffsetJson::from(const ojson& value) {
    const auto p = loosePair(value, "x", "y");
    return p ? QPointF(p->first, p->second) : QPointF(0, 0);
}

ojson AlignmentJson::json(const Alignment& alignment) {
    ojson j = ojson::object();
    j["x"] = LabelJson::real(alignment.x);
    j["y"] = LabelJson::real(alignment.y);
    return j;
}

// Stricter than loosePair: numeric texts and integers are not accepted here. A missing or null
// coordinate is 0, but any other value that is not a floating-point number gives the centre, even
// when the other coordinate was readable.
Alignment AlignmentJson::from(const ojson& value) {
    if (!value.is_object()) {
        return Alignment::center();
    }
    Alignment a;
    // The pointers lead into the local a, so one loop body fills both fields.
    for (const auto& [key, target] : {std::pair{"x", &a.x}, std::pair{"y", &a.y}}) {
        const ojson* v = LabelJson::find(value, key);
        if (v == nullptr || v->is_null()) {
            *target = 0;
        } else if (v->is_number_float()) {
            *target = v->get<double>();
        } else {
            return Alignment::center();
        }
    }
    return a;
}

ojson DateTimeJson::json(const LabelDateTime& value) { return LabelJson::text(value.toIso8601String()); }

LabelDateTime DateTimeJson::from(const ojson& value) {
    if (value.is_string()) {
        if (auto parsed = LabelDateTime::parse(QString::fromStdString(value.get<std::string>()))) {
            return *parsed;
        }
    }
    return LabelDateTime::now();
}

// Only the integer 1 means italic; 1.0 is stored as a float and reads as normal.
FontStyle FontStyleJson::fromJson(const ojson& value) {
    if (value.is_number_integer() && value.get<qint64>() == 1) {
        return FontStyle::italic;
    }
    return FontStyle::normal;
}

int FontStyleJson::json(FontStyle style) { return style == FontStyle::italic ? 1 : 0; }

// The library counts unsigned numbers as integers too, so the branches separate them: a huge
// unsigned value is compared as quint64 and cannot wrap into the valid range. Index 3 gives weight
// 400 and index 8 gives 900; anything else falls back to w400.
FontWeight FontWeightJson::fromJson(const ojson& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        const qint64 v = value.get<qint64>();
        if (v >= 0 && v <= 8) {
            return FontWeight(int(v + 1) * 100);
        }
    } else if (value.is_number_unsigned() && value.get<quint64>() <= 8) {
        return FontWeight(int(value.get<quint64>() + 1) * 100);
    }
    return FontWeight::w400;
}

// Reverses fromJson for whole hundreds: 700 gives 6.
int FontWeightJson::json(FontWeight weight) {
    // The weight value (100..900) divided by 100, minus 1, clamped to 0..8.
    return std::clamp(int(weight) / 100 - 1, 0, 8);
}

// Any decoration not equal to a plain underline is written as 0.
int TextDecorationJson::json(const TextDecoration& decoration) {
    return decoration == TextDecoration::underline() ? 1 : 0;
}

QString currentMicrosecondsText() { return KWDateTime::kwTimestampStringMicroseconds(); }

// Accepts a null pointer, so a lookup result can be passed directly. An existing text is kept,
// even when empty; otherwise the current time in microseconds becomes the id.
QString StringIDJson::fromJson(const ojson* value) {
    if (value && value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return currentMicrosecondsText();
}

}  // namespace qp
