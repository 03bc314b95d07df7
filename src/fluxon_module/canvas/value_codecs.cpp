#include "fluxon_module/canvas/value_codecs.h"

#include "fluxon_component/values/number_text.h"

#include <chrono>

namespace qp {

namespace {

// A number as a real, a numeric text parsed, anything else 0; a text that does not parse fails.
std::optional<double> looseReal(const ojson* v) {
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

ojson AlignmentJson::json(const LabelAlignment& alignment) {
    ojson j = ojson::object();
    j["x"] = LabelJson::real(alignment.x);
    j["y"] = LabelJson::real(alignment.y);
    return j;
}

LabelAlignment AlignmentJson::from(const ojson& value) {
    if (!value.is_object()) {
        return LabelAlignment::center();
    }
    LabelAlignment a;
    for (const auto& [key, target] : {std::pair{"x", &a.x}, std::pair{"y", &a.y}}) {
        const ojson* v = LabelJson::find(value, key);
        if (v == nullptr || v->is_null()) {
            *target = 0;
        } else if (v->is_number_float()) {
            *target = v->get<double>();
        } else {
            return LabelAlignment::center();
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

FontStyle FontStyleJson::fromJson(const ojson& value) {
    if (value.is_number_integer() && value.get<qint64>() == 1) {
        return FontStyle::italic;
    }
    return FontStyle::normal;
}

int FontStyleJson::json(FontStyle style) { return style == FontStyle::italic ? 1 : 0; }

FontWeight FontWeightJson::fromJson(const ojson& value) {
    if (value.is_number_integer()) {
        const qint64 v = value.get<qint64>();
        if (v >= 0 && v <= 8) {
            return kFontWeightTable.fromCode(int(v), FontWeight::w400);
        }
    }
    return FontWeight::w400;
}

int FontWeightJson::json(FontWeight weight) {
    // The weight value (100..900) divided by 100, minus 1, clamped to 0..8.
    return std::clamp(kFontWeightTable.codeOf(weight), 0, 8);
}

int TextDecorationJson::json(const TextDecoration& decoration) {
    return decoration.lines == TextDecoration::underline ? 1 : 0;
}

QString currentMicrosecondsText() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return QString::number(qint64(us));
}

QString StringIDJson::fromJson(const ojson* value) {
    if (value && value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    return currentMicrosecondsText();
}

}  // namespace qp
