// The template document: a label's metadata, canvas and items, with the spreadsheet link of a label
// bound to a spreadsheet, and its JSON form (the file "pattern_data.json" and the upload).
//
// Reading runs the compatibility inspection, the upgrade and normalisation, the typed read, the text
// locale fallback and rebuilds the spreadsheet bindings from the items. Writing runs the typed
// writer, puts the bindings into the items and appends the compatibility write fields.
#pragma once

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QSizeF>
#include <QString>
#include <optional>

#include "excel_core/binding/excel_binding.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/show_bg_item.h"
#include "template_compat_core/template_compat.h"

namespace qp {

// The "canvasInfo" object: label size, shape and background.
struct PatternCanvasInfoModel {
    QSizeF size{0, 0};  // mm
    CanvasShape shapeType = CanvasShape::rectangle;
    // Background picture file bytes ("bgImageDate", Base64). Compared by buffer, not by content.
    std::optional<QByteArray> bgImageBytes;
    bool isPrintBgImage = false;
    std::optional<ShowBgItem> bgItem;

    // "size", "shapeType", "bgImageDate", "isPrintBgImage", "bgItem"; nulls written.
    ojson toJson() const;
    // Absent or unknown shape reads rectangle; absent bytes none, flag false, bgItem none. A wrong
    // JSON type throws JsonTypeError; malformed Base64 throws FormatException.
    static PatternCanvasInfoModel fromJson(const ojson& json);

    // A new label-size row of this canvas (random local id, timestamps now, this device, type edit,
    // use count 0, named after today's date).
    CanvasInfoData canvasInfoModel() const;
    QString toString() const;

    // Exact width and height, same shape, same background buffer (or both none), same flag; the
    // background item takes no part.
    bool operator==(const PatternCanvasInfoModel& other) const;
};

// Metadata and canvas of a document (all times milliseconds since the epoch as decimal text).
struct PatternBaseModel {
    QString createTime;
    QString modifyTime;
    QString version;
    QString appVersion;
    QString author;
    QString description;
    QString systemVersion;
    QString systemType;
    QString locale;
    PatternCanvasInfoModel canvasInfo;
    QString modifyAuthor;
    QString modifyAppVersion;
    QString modifySystemVersion;
    QString modifySystemType;
};

// The creation facts a new document takes over (absent: this application's and this moment's).
struct PatternModelDrawArgs {
    std::optional<QString> appVersion = std::nullopt;
    std::optional<QString> author = std::nullopt;
    std::optional<QString> createTime = std::nullopt;
    std::optional<ojson> excelBindings = std::nullopt;
    std::optional<ojson> excelItem = std::nullopt;
    std::optional<QString> systemType = std::nullopt;
    std::optional<QString> systemVersion = std::nullopt;
};

class PatternModel : public PatternBaseModel {
  public:
    static inline const QString kDefaultDescription = QStringLiteral("暂无描述");
    static inline const QString kSystemType = QStringLiteral("macOS");

    QList<DrawAttributeItem> drawInfo;
    // The spreadsheet template info in its stored form, or none.
    std::optional<ojson> excelItem;
    // Item id -> {"excelDataItem": the item's spreadsheet link}; never null.
    ojson excelBindings = ojson::object();
    // Inspection results of the source JSON; set only by fromJson, never written.
    std::optional<TemplateCompatResult> compat;
    std::optional<TemplateCompatResult> writeCompat;

    // The reading chain on a decoded JSON object (the caller's map is not changed). The locale
    // fallback uses the application's navigator context. A document that cannot be read fails
    // with JsonTypeError (a value of the wrong JSON type) or FormatException (any other fault:
    // bad Base64, an unknown picture type, a malformed stored dither form, ...); no other
    // exception type leaves it, save std::bad_alloc.
    static PatternModel fromJson(const ojson& json);
    // The same chain with the locale fallback given explicitly (none: no fallback).
    static PatternModel fromJson(const ojson& json, const std::optional<QLocale>& localeContext);
    // The same chains on a map handed over by move: the upgrade and normalisation work on it in
    // place, so a large document is never held twice.
    static PatternModel fromJson(ojson&& json);
    static PatternModel fromJson(ojson&& json, const std::optional<QLocale>& localeContext);

    // The writing chain: 17 keys in order, the bindings put into the items, then the compatibility
    // write fields ("version" 1.1.0, "minReaderVersion", "requiredFeatures", "writerApp").
    ojson toJson() const;
    // The document for upload: toJson of a copy whose pictures dropped their dithered images.
    ojson putToJson() const;

    using DrawArgs = PatternModelDrawArgs;
    // A new document; absent creation facts are this application's and this moment's.
    static PatternModel draw(PatternCanvasInfoModel canvasInfo, QList<DrawAttributeItem> drawInfo,
                             const DrawArgs& args = {});

    struct Changes {
        std::optional<QList<DrawAttributeItem>> drawInfo = std::nullopt;
        std::optional<ojson> excelBindings = std::nullopt;
        std::optional<TemplateCompatResult> compat = std::nullopt;
        std::optional<TemplateCompatResult> writeCompat = std::nullopt;
    };
    PatternModel copyWith(const Changes& changes) const;

    // Same canvas (see PatternCanvasInfoModel), equal items in order, deeply equal spreadsheet
    // identity ({"fileId", "filePath", "sheetName"} of excelItem and the bindings).
    bool isNoChange(const PatternModel& other) const;

    // One binding per entry of excelBindings that names a column, in map order.
    QList<ExcelBinding> excelBindingList() const;
    // The label-size row of the canvas under the given name.
    CanvasInfoData canvasInfoModel(const QString& name) const;
    QString toString() const;
};

namespace PatternModelExt {
// True when `self` has a live date item, its other items equal those of `other` in order, the live
// dates of both are of the same structure, and canvas and spreadsheet identity are unchanged: the
// running clock alone does not count as a change.
bool isOnlyRealTimeDateUpdatedComparedTo(const PatternModel& self, const PatternModel& other);
}  // namespace PatternModelExt

namespace PatternModelJson {
// Item id -> {"excelDataItem": copy} from the first of "textItem"/"codeItem" of each item object
// that holds an "excelDataItem" object; items without an id are skipped.
ojson extractExcelBindings(const ojson& document);
// Puts excelItem and each item's binding link into its "textItem" and "codeItem" objects.
void injectExcel(ojson& document, const ojson& excelBindings, const std::optional<ojson>& excelItem);
}  // namespace PatternModelJson

}  // namespace qp
