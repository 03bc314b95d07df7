/*
 * Converts a picture file held in memory to and from its JSON record, and its type to and from
 * text. Reading passes through small checks that turn bad input into ImageRecordFormatError, so a
 * caller has one exception type to handle. Width and height are taken from the record as they
 * stand and are not compared with the encoded file.
 */
#include "norvo_picture/models/image_edit_module/np_file_image.h"

#include <stdexcept>

namespace qp {

namespace NpFileImageTypeExt {

QString value(NpFileImageType type) {
    for (const auto& [t, text] : kNpFileImageTypeTable) {
        if (t == type) {
            return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
        }
    }
    // Reached only by a value with no row in the table: a new enumerator added without one would
    // be stored as "png".
    return QStringLiteral("png");
}

NpFileImageType fromValue(const QString& text) {
    // Matching is case-sensitive, and "jpg" and "jpeg" are separate types, so each keeps its own
    // spelling through a write and a read.
    for (const auto& [t, name] : kNpFileImageTypeTable) {
        if (text == QLatin1String(name.data(), static_cast<qsizetype>(name.size()))) {
            return t;
        }
    }
    throw std::out_of_range("No element: unknown image type \"" + text.toStdString() + "\"");
}

QString toString(NpFileImageType type) { return QStringLiteral("NpFileImageType.") + value(type); }

}  // namespace NpFileImageTypeExt

QString NpFileImage::toString() const {
    return QStringLiteral("NpFileImage{\n  bytes: %1,\n  width: %2,\n  height: %3,\n  type: %4\n}")
        .arg(fileBytes.size())
        .arg(width)
        .arg(height)
        .arg(NpFileImageTypeExt::value(type));
}

namespace NpFileImageJson {

namespace {

const nlohmann::ordered_json& requireString(const nlohmann::ordered_json& map, const char* key) {
    if (!map.is_object()) {
        throw ImageRecordFormatError("image record must be a JSON object");
    }
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) {
        throw ImageRecordFormatError(std::string("image record key \"") + key + "\" must be a string");
    }
    return *it;
}

int parseDecimal(const std::string& text, const char* key) {
    // A decimal integer: optional sign and digits only.
    bool ok = false;
    const QString q = QString::fromStdString(text);
    static const auto isDecimal = [](const QString& s) {
        if (s.isEmpty()) return false;
        // A sign needs at least one digit after it: "-5" passes, "+" alone does not.
        qsizetype i = (s[0] == u'-' || s[0] == u'+') ? 1 : 0;
        if (i == s.size()) return false;
        for (; i < s.size(); ++i) {
            if (s[i] < u'0' || s[i] > u'9') return false;
        }
        return true;
    };
    // ok stays false when the text is not all digits, and toInt clears it on overflow:
    // "3000000000" passes isDecimal but does not fit an int. Both cases end in the same error.
    const int value = isDecimal(q) ? q.toInt(&ok) : 0;
    if (!ok) {
        throw ImageRecordFormatError(std::string("image record key \"") + key + "\" is not a decimal integer: " + text);
    }
    return value;
}

}  // namespace

nlohmann::ordered_json json(const NpFileImage& image) {
    nlohmann::ordered_json j;
    j["imageData"] = image.fileBytes.toBase64().toStdString();
    // Numbers go out as text because fromJson accepts only strings for these keys.
    j["height"] = std::to_string(image.height);
    j["width"] = std::to_string(image.width);
    j["type"] = NpFileImageTypeExt::value(image.type).toStdString();
    return j;
}

NpFileImage fromJson(const nlohmann::ordered_json& map) {
    NpFileImage image;
    // Read where it lies: a picture's Base64 text is megabytes long.
    const std::string& data = requireString(map, "imageData").get_ref<const std::string&>();
    // fromRawData wraps the text without copying it, so map must stay alive and unchanged through
    // the decode.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(data.data(), qsizetype(data.size())),
                                                  QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw ImageRecordFormatError("image record key \"imageData\" is not Base64");
    }
    image.fileBytes = *decoded;
    image.height = parseDecimal(requireString(map, "height").get<std::string>(), "height");
    image.width = parseDecimal(requireString(map, "width").get<std::string>(), "width");
    const QString type = QString::fromStdString(requireString(map, "type").get<std::string>());
    try {
        image.type = NpFileImageTypeExt::fromValue(type);
    } catch (const std::out_of_range&) {
        throw ImageRecordFormatError("image record key \"type\" is not a picture type: " + type.toStdString());
    }
    return image;
}

}  // namespace NpFileImageJson

namespace NpFileImageArg {
// 600 by 360 pixels give 50 by 30 mm; dividing by 12.0 keeps fractions, so 100 pixels give about
// 8.33 mm.
QSizeF dot12ToSizeMm(const NpFileImage& image) { return QSizeF(image.width / 12.0, image.height / 12.0); }
}  // namespace NpFileImageArg

}  // namespace qp
