// An encoded picture file held in memory (PNG, BMP or JPEG) with its pixel size.
#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

namespace qp {

enum class NpFileImageType { png, bmp, jpg, jpeg };

inline constexpr std::array<std::pair<NpFileImageType, std::string_view>, 4> kNpFileImageTypeTable{{
    {NpFileImageType::png, "png"},
    {NpFileImageType::bmp, "bmp"},
    {NpFileImageType::jpg, "jpg"},
    {NpFileImageType::jpeg, "jpeg"},
}};

namespace NpFileImageTypeExt {
// The type's text: "png", "bmp", "jpg", "jpeg".
QString value(NpFileImageType type);
// The first type whose text equals `text` exactly; any other text fails (std::out_of_range, no element).
NpFileImageType fromValue(const QString& text);
// "NpFileImageType." followed by the value's name.
QString toString(NpFileImageType type);
}  // namespace NpFileImageTypeExt

struct NpFileImage {
    QByteArray fileBytes;  // the complete encoded file; JSON key "imageData"
    int width = 0;
    int height = 0;
    NpFileImageType type = NpFileImageType::png;

    QSizeF size() const { return QSizeF(width, height); }
    NpFileImage copyWith() const { return *this; }
    QString toString() const;

    bool operator==(const NpFileImage&) const = default;
};

namespace NpFileImageJson {
// {"imageData": Base64, "height": decimal text, "width": decimal text, "type": type text}.
nlohmann::ordered_json json(const NpFileImage& image);
// Reads the object above; any missing key, other kind, bad Base64, bad number text or unknown type
// fails with ImageRecordFormatError.
NpFileImage fromJson(const nlohmann::ordered_json& map);
}  // namespace NpFileImageJson

namespace NpFileImageArg {
// The size in millimetres the picture has at 12 dots per millimetre.
QSizeF dot12ToSizeMm(const NpFileImage& image);
}  // namespace NpFileImageArg

// A JSON value of the wrong kind or a text that does not parse in an image-edit record.
class ImageRecordFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qp
