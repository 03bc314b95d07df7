/*
 * Converts the shape payload to and from JSON, expands its dash pattern into numbers and maps
 * shape types to scale modes. The pattern stays text in the payload, so reading and writing keep
 * it unparsed; the dashValuesList functions parse it on request.
 */
#include "fluxon_module/canvas/vek_shape_item.h"

#include "fluxon_component/values/number_text.h"
#include "fluxon_module/canvas/enum_json.h"

namespace qp {

// A null pointer or any value that is not a number gives 0.0 and does not fail the read.
double VEKShapeItem::strokeWidthFrom(const ojson* value) {
    return value && value->is_number() ? value->get<double>() : 0.0;
}

VEKShapeItem VEKShapeItem::fromJson(const ojson& map) {
    VEKShapeItem s;
    s.shapeType = EnumJson::fromNumber(kShapeTypeTable, map, "shapeType", ShapeType::line);
    s.strokeWidth = strokeWidthFrom(LabelJson::find(map, "strokeWidth"));
    s.isDash = LabelJson::readBool(map, "isDash", false);
    const ojson* dash = LabelJson::find(map, "dashValues");
    // Absence must be tested first because the later branches dereference the pointer. Absent
    // gives empty text, a string is kept as it is, and another type, such as the number 5, gives
    // "1,1".
    if (LabelJson::isAbsent(dash)) {
        s.dashValues = QString();
    } else if (dash->is_string()) {
        s.dashValues = QString::fromStdString(dash->get<std::string>());
    } else {
        s.dashValues = QStringLiteral("1,1");
    }
    // The fallback of -1 keeps a missing corner value distinct from a stored 0.
    s.roundedCorner = LabelJson::readNum(map, "roundedCorner", -1);
    return s;
}

ojson VEKShapeItem::toJson() const {
    ojson j = ojson::object();
    j["strokeWidth"] = LabelJson::real(strokeWidth);
    j["shapeType"] = kShapeTypeTable.codeOf(shapeType);
    j["isDash"] = isDash;
    j["dashValues"] = LabelJson::text(dashValues);
    j["roundedCorner"] = LabelJson::real(roundedCorner);
    return j;
}

QString VEKShapeItem::toString() const {
    return QStringLiteral("VEKShapeItem:\nstrokeWidth:%1\nshapeType:%2\nisDash:%3\ndashValues:%4\nroundedCorner:%5\n")
        .arg(NumberText::doubleText(strokeWidth), kShapeTypeTable.toString(shapeType), isDash ? "true" : "false",
             dashValues, NumberText::doubleText(roundedCorner));
}

VEKShapeItem VEKShapeItem::copyWith(std::optional<QString> newDashValues, std::optional<bool> newIsDash,
                                    std::optional<double> newRoundedCorner, std::optional<ShapeType> newShapeType,
                                    std::optional<double> newStrokeWidth) const {
    VEKShapeItem s = *this;
    // Empty text is a given value and clears the pattern; only nullopt keeps the old one.
    s.dashValues = newDashValues.value_or(dashValues);
    s.isDash = newIsDash.value_or(isDash);
    s.roundedCorner = newRoundedCorner.value_or(roundedCorner);
    s.shapeType = newShapeType.value_or(shapeType);
    s.strokeWidth = newStrokeWidth.value_or(strokeWidth);
    return s;
}

// A part that does not parse becomes 0 and is not dropped, so the others keep their positions:
// "4,x,2" gives 4, 0, 2. Empty text still splits into one part, so the list has at least one
// entry.
QList<double> DashValuesExt::dashValuesList(const QString& text) {
    QList<double> out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        out.append(NumberText::parseDouble(part).value_or(0.0));
    }
    return out;
}

QList<double> VeKShapeItemArg::dashValuesList(const VEKShapeItem& s) {
    // The default pattern replaces empty text only when isDash is on. A non-empty pattern is
    // returned even with isDash off, so the result alone does not tell whether the shape is
    // dashed.
    const QString pattern = (s.dashValues.isEmpty() && s.isDash) ? QStringLiteral("1,1,1,1") : s.dashValues;
    return DashValuesExt::dashValuesList(pattern);
}

// An empty result means that no mode is assigned to the type, and callers must handle it. The
// switch has no default label, so a compiler can warn when a new ShapeType lacks a case.
std::optional<ScaleMode> ShapeTypeExt::scaleModeFromAngle(ShapeType type) {
    switch (type) {
        case ShapeType::line:
            return ScaleMode::widthOnly;
        case ShapeType::circle:
            return ScaleMode::equal;
        case ShapeType::ellipse:
        case ShapeType::roundedRectangle:
            return ScaleMode::nonEqual;
        case ShapeType::rectangle:
        case ShapeType::triangle:
            return std::nullopt;
    }
    // Reached only by a value outside the listed enumerators, such as one made by a cast.
    return std::nullopt;
}

}  // namespace qp
