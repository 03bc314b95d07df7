/*
 * Turns canvas sizes and backgrounds into JSON and debug text, and works out what a background
 * layer has to paint. A CanvasGeometry may hold a CanvasBackground, which may in turn hold an
 * ImageUrlModel, and toJson and toString descend through that chain, writing null for absent
 * parts. CanvasBackgroundPlan::of reads the same chain to choose a fill colour and at most one
 * picture. Everything here works on plain values without shared state.
 */
#include "fluxon_component/models/canvas_geometry.h"

#include "fluxon_component/extensions/kw_bytes.h"
#include "fluxon_component/values/color_json.h"
#include "fluxon_component/values/json_read.h"

namespace qp {

namespace {
// Seventeen significant digits are enough to read the same double back, at the price of text such
// as 0.10000000000000001 for 0.1.
QString realText(double v) { return QString::number(v, 'g', 17); }
}  // namespace

ImageUrlModel ImageUrlModel::fromJson(const ojson& map) {
    ImageUrlModel m;
    m.width = LabelJson::readNum(map, "width", 0);
    m.height = LabelJson::readNum(map, "height", 0);
    m.imagePath = LabelJson::readString(map, "imagePath", QString());
    const ojson* f = LabelJson::find(map, "format");
    // An integer goes through the code table, with png for unknown codes. A missing or non-numeric
    // format matches neither branch and keeps the default png.
    if (f && f->is_number_integer()) {
        m.format = kImageUrlFormatTable.fromCode(f->get<int>(), ImageUrlFormat::png);
    } else if (f && f->is_number_float()) {
        const double d = f->get<double>();
        // A code may arrive as a real number: 1.0 means svg, and other values such as 0.0 or 1.5
        // give png.
        m.format = (d == 1.0) ? ImageUrlFormat::svg : ImageUrlFormat::png;
    }
    return m;
}

ojson ImageUrlModel::toJson() const {
    ojson j = ojson::object();
    j["width"] = LabelJson::real(width);
    j["height"] = LabelJson::real(height);
    j["imagePath"] = LabelJson::text(imagePath);
    j["format"] = kImageUrlFormatTable.codeOf(format);
    return j;
}

QString ImageUrlModel::toString() const {
    // All texts go into one arg call, which substitutes in a single pass. With chained calls, a
    // "%20" inside imagePath would be taken for a placeholder.
    return QStringLiteral("ImageUrlModel:\nwidth:%1\nheight:%2\nimagePath:%3\nformat:%4\n")
        .arg(realText(width), realText(height), imagePath, kImageUrlFormatTable.toString(format));
}

std::optional<QColor> CanvasBackground::color() const {
    return colorHex ? ColorJson::fromText(*colorHex) : std::nullopt;
}

bool CanvasBackground::isRealBg() const {
    // Only the field that belongs to the type counts: type image with bytes but no model is not a
    // real background.
    switch (type) {
        case BackgroundType::bytes:
            return bytes && !bytes->isEmpty();
        case BackgroundType::color:
            return color().has_value();
        case BackgroundType::image:
            return imageUrlModel.has_value();
    }
    // Reached only when type holds a value outside the enumerators.
    return false;
}

ojson CanvasBackground::toJson() const {
    ojson j = ojson::object();
    // A default ojson is null, so the key stays in the object even when the value is absent.
    j["colorHex"] = colorHex ? LabelJson::text(*colorHex) : ojson();
    j["type"] = kBackgroundTypeTable.codeOf(type);
    j["imageUrlModel"] = imageUrlModel ? imageUrlModel->toJson() : ojson();
    const auto base64 = Uint8listExt::toBase64JsonCallNull(bytes);
    j["bytes"] = base64 ? LabelJson::text(*base64) : ojson();
    return j;
}

QString CanvasBackground::toString() const {
    // Picture bytes appear only as their count, which keeps the text short.
    return QStringLiteral("CanvasBackground:\ncolorHex:%1\ntype:%2\nimageUrlModel:%3\nbytes:%4\n")
        .arg(colorHex.value_or(QStringLiteral("null")), kBackgroundTypeTable.toString(type),
             imageUrlModel ? imageUrlModel->toString() : QStringLiteral("null"),
             bytes ? QStringLiteral("%1 bytes").arg(bytes->size()) : QStringLiteral("null"));
}

CanvasGeometry CanvasGeometry::rectangle(const QSizeF& size) {
    CanvasGeometry g;
    g.width = size.width();
    g.height = size.height();
    g.shapeType = CanvasShape::rectangle;
    return g;
}

// An absent argument keeps the present background, so copy cannot remove one. Since the turns go
// back to top, a copy of a turned geometry is not equal to it under ==, though isSame still holds.
CanvasGeometry CanvasGeometry::copy(const std::optional<CanvasBackground>& newBackground) const {
    CanvasGeometry g;
    g.width = width;
    g.height = height;
    g.shapeType = shapeType;
    g.quarterTurns = CanvasQuarterTurns::top;
    g.background = newBackground ? newBackground : background;
    return g;
}

ojson CanvasGeometry::toJson() const {
    ojson j = ojson::object();
    j["width"] = LabelJson::real(width);
    j["height"] = LabelJson::real(height);
    j["shapeType"] = kCanvasShapeTable.codeOf(shapeType);
    // Writes the code of top whatever quarterTurns holds; toString shows the actual value.
    j["quarterTurns"] = kCanvasQuarterTurnsTable.codeOf(CanvasQuarterTurns::top);
    j["background"] = background ? background->toJson() : ojson();
    return j;
}

QString CanvasGeometry::toString() const {
    return QStringLiteral("CanvasGeometry:\nwidth:%1\nheight:%2\nshapeType:%3\nquarterTurns:%4\nbackground:%5\n")
        .arg(realText(width), realText(height), kCanvasShapeTable.toString(shapeType),
             kCanvasQuarterTurnsTable.toString(quarterTurns),
             background ? background->toString() : QStringLiteral("null"));
}

bool CanvasGeometryListExt::containsGeometry(const QList<CanvasGeometry>& list, const CanvasGeometry& geometry) {
    for (const auto& g : list) {
        // Uses isSame rather than ==, so entries that differ only in background or turns count as
        // present.
        if (g.isSame(geometry)) {
            return true;
        }
    }
    return false;
}

CanvasBackgroundPlan CanvasBackgroundPlan::of(const CanvasGeometry& geometry) {
    CanvasBackgroundPlan plan;
    plan.shape = geometry.shapeType;
    plan.size = QSizeF(geometry.width, geometry.height);
    const auto colour = geometry.background ? geometry.background->color() : std::nullopt;
    // The fill is set before the picture is considered, so a picture also gets a colour beneath
    // it: white when colorHex is absent or unreadable.
    plan.color = colour.value_or(QColor(Qt::white));
    if (!geometry.isRealBg()) {
        return plan;
    }
    // Safe to dereference, because isRealBg is true only when a background is present.
    const CanvasBackground& bg = *geometry.background;
    // Bytes are looked at before the model, so when both are present the plan carries the bytes.
    if (bg.bytes) {
        plan.child = Child::bytes;
        plan.bytes = *bg.bytes;
    } else if (bg.isImage() && bg.imageUrlModel) {
        plan.child = Child::url;
        plan.url = bg.imageUrlModel->imagePath;
    }
    return plan;
}

bool isFetchableImageUrl(const QString& path) {
    // Strict mode rejects malformed text instead of repairing it as the default mode would.
    const QUrl url(path.trimmed(), QUrl::StrictMode);
    // A local path such as /a/b.png can be a valid URL but has no host, so it is refused here.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace qp
