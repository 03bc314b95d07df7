// The payload of a material item: clip-art stickers and frames fetched from the server.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/values/json_read.h"

namespace qp {

enum class VEKMaterialFormat { png, svg };
inline constexpr EnumTable<VEKMaterialFormat, 2> kVEKMaterialFormatTable{
    "VEKMaterialFormat", {{{VEKMaterialFormat::png, "png", 0}, {VEKMaterialFormat::svg, "svg", 1}}}};

struct VEKMaterialItem {
    qint64 id = 0;  // server id
    QString name;
    QString imagePath;  // download URL of the material file
    qint64 typeId = 0;  // category id
    double width = 0;
    double height = 0;
    VEKMaterialFormat format = VEKMaterialFormat::svg;
    std::optional<QByteArray> svgOriginalBytes;  // the downloaded file; never stored

    // "imagePath" text and "typeId" number are required; "id", "width", "height" numbers and "name"
    // text when present.
    static VEKMaterialItem fromJson(const ojson& map);
    ojson toJson() const;
    // The JSON object as compact JSON text, and back (the text must hold an object).
    QString toJsonStr() const;
    static VEKMaterialItem fromJsonStr(const QString& text);
    QString toString() const;

    // Every field copied; null keeps the bytes.
    VEKMaterialItem copyWith(std::optional<QByteArray> svgOriginalBytes = std::nullopt) const;

    // Format and the loaded bytes do not take part.
    bool operator==(const VEKMaterialItem& o) const {
        return id == o.id && name == o.name && imagePath == o.imagePath && typeId == o.typeId && width == o.width &&
               height == o.height;
    }
};

// Fetches the bytes at a URL from the shared download cache; none when they cannot be had.
using MaterialFileFetcher = std::function<QCoro::Task<std::optional<QByteArray>>(QString url)>;

namespace VEKMaterialItemArg {
inline QSizeF materialSize(const VEKMaterialItem& m) { return {m.width, m.height}; }
// The payload with its file bytes: itself when it has them, else fetched; none when no bytes can
// be had (a failed or throwing fetch leaves the payload without bytes). Only http and https
// addresses are fetched.
QCoro::Task<std::optional<VEKMaterialItem>> loadMaterialFileCanNull(VEKMaterialItem item, MaterialFileFetcher fetch);
}  // namespace VEKMaterialItemArg

}  // namespace qp
