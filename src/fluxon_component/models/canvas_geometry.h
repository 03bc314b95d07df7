// The canvas of a label page: its size and outline shape, and its optional background (a colour, a
// picture addressed by URL or path, or picture bytes).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class CanvasShape { none, circle, rectangle };
inline constexpr EnumTable<CanvasShape, 3> kCanvasShapeTable{
    "CanvasShape",
    {{{CanvasShape::none, "none", 0}, {CanvasShape::circle, "circle", 1}, {CanvasShape::rectangle, "rectangle", 2}}}};

// The shape code stored in the canvas sizes and templates tables and sent as "shapeType".
constexpr int shapeTypeCode(CanvasShape shape) { return kCanvasShapeTable.codeOf(shape); }

enum class CanvasQuarterTurns { top, right, bottom, left };
inline constexpr EnumTable<CanvasQuarterTurns, 4> kCanvasQuarterTurnsTable{"CanvasQuarterTurns",
                                                                           {{{CanvasQuarterTurns::top, "top", 0},
                                                                             {CanvasQuarterTurns::right, "right", 1},
                                                                             {CanvasQuarterTurns::bottom, "bottom", 2},
                                                                             {CanvasQuarterTurns::left, "left", 3}}}};

// Each enumerator's value is its JSON code.
enum class BackgroundType { bytes = -1, color = 0, image = 1 };
inline constexpr EnumTable<BackgroundType, 3> kBackgroundTypeTable{
    "BackgroundType",
    {{{BackgroundType::bytes, "bytes", -1}, {BackgroundType::color, "color", 0}, {BackgroundType::image, "image", 1}}}};
static_assert(kBackgroundTypeTable.codeOf(BackgroundType::bytes) == static_cast<int>(BackgroundType::bytes) &&
              kBackgroundTypeTable.codeOf(BackgroundType::color) == static_cast<int>(BackgroundType::color) &&
              kBackgroundTypeTable.codeOf(BackgroundType::image) == static_cast<int>(BackgroundType::image));

enum class ImageUrlFormat { png, svg };
inline constexpr EnumTable<ImageUrlFormat, 2> kImageUrlFormatTable{
    "ImageUrlFormat", {{{ImageUrlFormat::png, "png", 0}, {ImageUrlFormat::svg, "svg", 1}}}};

// The drawing target item renderers are told: the editor canvas or the print output.
enum class ShowItemType { canvas, print };

// A background picture by URL or file path.
struct ImageUrlModel {
    double width = 0;
    double height = 0;
    QString imagePath;
    ImageUrlFormat format = ImageUrlFormat::png;

    // "width"/"height" numbers (0 when missing), "imagePath" text (empty when missing), "format" a
    // known code else png. A non-number size or a non-text path throws JsonTypeError.
    static ImageUrlModel fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const ImageUrlModel&) const = default;
};

struct CanvasBackground {
    std::optional<QString> colorHex;
    BackgroundType type = BackgroundType::color;
    std::optional<ImageUrlModel> imageUrlModel;
    std::optional<QByteArray> bytes;  // encoded picture bytes; not part of equality

    // The colour of colorHex; none when absent or not a colour text.
    std::optional<QColor> color() const;
    bool isImage() const { return type == BackgroundType::image; }
    // Whether the background shows anything of its type: bytes present and not empty; a colour text
    // that parses; an image model present.
    bool isRealBg() const;

    // Write-only form: "colorHex", "type", "imageUrlModel", "bytes" (Base64 or null).
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const CanvasBackground& other) const {
        return colorHex == other.colorHex && type == other.type && imageUrlModel == other.imageUrlModel;
    }
};

struct CanvasBaseGeometry {
    double width = 0;
    double height = 0;
    CanvasShape shapeType = CanvasShape::rectangle;
    CanvasQuarterTurns quarterTurns = CanvasQuarterTurns::top;

    bool isRectangle() const { return shapeType == CanvasShape::rectangle; }
    bool isCircle() const { return shapeType == CanvasShape::circle; }
    // Same width, height and shape; quarter turns and background are ignored.
    bool isSame(const CanvasBaseGeometry& other) const {
        return width == other.width && height == other.height && shapeType == other.shapeType;
    }

    bool operator==(const CanvasBaseGeometry&) const = default;
};

struct CanvasGeometry : CanvasBaseGeometry {
    std::optional<CanvasBackground> background;

    static CanvasGeometry rectangle(const QSizeF& size);
    // Same width, height and shape, quarter turns top, the background replaced when one is given.
    CanvasGeometry copy(const std::optional<CanvasBackground>& background = std::nullopt) const;
    bool isRealBg() const { return background && background->isRealBg(); }

    // Write-only form: "width", "height", "shapeType", "quarterTurns" (always 0), "background".
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    bool operator==(const CanvasGeometry&) const = default;
};

namespace CanvasGeometryListExt {
bool containsGeometry(const QList<CanvasGeometry>& list, const CanvasGeometry& geometry);
}

// What the background layer of a canvas paints: the fill colour, and the picture (bytes or a URL to
// fetch) fitted inside the box keeping its aspect ratio, clipped to the canvas shape.
struct CanvasBackgroundPlan {
    enum class Child { none, bytes, url };

    QColor color;
    Child child = Child::none;
    QByteArray bytes;  // for Child::bytes
    QString url;       // for Child::url
    CanvasShape shape = CanvasShape::rectangle;
    QSizeF size;

    static CanvasBackgroundPlan of(const CanvasGeometry& geometry);
};

// Pictures are fetched only over http and https; any other address is not fetched and shows the
// image view's failure display.
bool isFetchableImageUrl(const QString& path);

}  // namespace qp
