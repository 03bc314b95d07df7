// Which file names count as PDFs, phone-camera images, desktop images and SVG files.
#pragma once

#include <QString>
#include <array>
#include <span>
#include <string_view>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

// Lower-case extensions without a point.
inline constexpr std::array<std::string_view, 7> kPhoneImageTypes{"png", "jpg", "jpeg", "gif", "bmp", "heif", "heic"};
inline constexpr std::array<std::string_view, 12> kPcImageTypes{"png",  "jpg",  "jpeg", "gif", "bmp",  "heif",
                                                                "heic", "webp", "tiff", "tif", "apng", "svg"};
inline constexpr std::array<std::string_view, 1> kPDFTypes{"pdf"};
inline constexpr std::array<std::string_view, 1> kSvgTypes{"svg"};

enum class DropItemType { pdf, imagePhone, imagePc, svg };

inline constexpr EnumTable<DropItemType, 4> kDropItemTypeTable{"DropItemType",
                                                               {{
                                                                   {DropItemType::pdf, "pdf", 0},
                                                                   {DropItemType::imagePhone, "imagePhone", 1},
                                                                   {DropItemType::imagePc, "imagePc", 2},
                                                                   {DropItemType::svg, "svg", 3},
                                                               }}};

// The extension list of a type.
constexpr std::span<const std::string_view> extensionsOf(DropItemType type) {
    switch (type) {
        case DropItemType::pdf:
            return kPDFTypes;
        case DropItemType::imagePhone:
            return kPhoneImageTypes;
        case DropItemType::imagePc:
            return kPcImageTypes;
        case DropItemType::svg:
            return kSvgTypes;
    }
    return {};
}

// True when the lower-cased path ends with one of the type's extensions. This is a plain suffix
// test without a point: "xsvg" is an SVG and "a.apng" is also a phone image.
bool matchesPath(DropItemType type, const QString& path);

QString toString(DropItemType type);

}  // namespace qp
