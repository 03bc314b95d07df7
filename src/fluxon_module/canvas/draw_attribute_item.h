// One element of a label page: the attributes every kind shares and the payloads of its kind.
#pragma once

#include <QColor>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "fluxon_component/values/heap_optional.h"
#include "fluxon_module/canvas/edit_type.h"
#include "fluxon_module/canvas/value_codecs.h"
#include "fluxon_module/canvas/vek_code_item.h"
#include "fluxon_module/canvas/vek_date_item.h"
#include "fluxon_module/canvas/vek_material_item.h"
#include "fluxon_module/canvas/vek_picture_item.h"
#include "fluxon_module/canvas/vek_serial_number_item.h"
#include "fluxon_module/canvas/vek_shape_item.h"
#include "fluxon_module/canvas/vek_text_item.h"

namespace qp {

struct DrawAttributeItem {
    QString id;
    EditType editType = EditType::text;
    bool isShow = true;
    bool selected = false;
    bool locked = false;
    ScaleMode scaleMode = ScaleMode::nonEqual;
    QSizeF size{0, 0};     // mm
    QPointF origin{0, 0};  // top-left corner of the unrotated box, mm
    double angle = 0;      // degrees about the centre
    QColor color = QColor::fromRgba(0);
    bool reverseWrite = false;
    // Each payload lives on the heap when present: an item only has its own kind's, so the others cost
    // a pointer each (a label of many rows keeps many items).
    HeapOptional<VEKTextItem> textItem;
    HeapOptional<VEKCodeItem> codeItem;
    HeapOptional<VEKDateItem> dateItem;
    HeapOptional<VEKShapeItem> shapeItem;
    HeapOptional<VEKPictureItem> pictureItem;
    HeapOptional<VEKMaterialItem> materialItem;
    HeapOptional<VEKSerialNumberItem> serialNumberItem;

    // Reads one item; a value of the wrong JSON type where a bool, number or object is expected
    // (or a payload reader's failure) throws JsonTypeError.
    static DrawAttributeItem fromJson(const ojson& map);
    // The 16 keys in order; absent payloads as null; isShow and selected are not written.
    ojson toJson() const;
    QString toString() const;

    // Absent arguments keep the field; a payload cannot be removed this way.
    struct Changes {
        std::optional<double> angle = std::nullopt;
        std::optional<VEKCodeItem> codeItem = std::nullopt;
        std::optional<QColor> color = std::nullopt;
        std::optional<VEKDateItem> dateItem = std::nullopt;
        std::optional<EditType> editType = std::nullopt;
        std::optional<QString> id = std::nullopt;
        std::optional<bool> isShow = std::nullopt;
        std::optional<bool> locked = std::nullopt;
        std::optional<VEKMaterialItem> materialItem = std::nullopt;
        std::optional<QPointF> origin = std::nullopt;
        std::optional<VEKPictureItem> pictureItem = std::nullopt;
        std::optional<bool> reverseWrite = std::nullopt;
        std::optional<ScaleMode> scaleMode = std::nullopt;
        std::optional<bool> selected = std::nullopt;
        std::optional<VEKSerialNumberItem> serialNumberItem = std::nullopt;
        std::optional<VEKShapeItem> shapeItem = std::nullopt;
        std::optional<QSizeF> size = std::nullopt;
        std::optional<VEKTextItem> textItem = std::nullopt;
    };
    DrawAttributeItem copyWith(const Changes& changes) const;

    // Field-wise over every field, selected and isShow included.
    bool operator==(const DrawAttributeItem&) const = default;
};

// Kind predicates: whether an item is well formed for its kind.
namespace DrawAttributesItemArg {
bool isRealText(const DrawAttributeItem& i);
bool isRealCode(const DrawAttributeItem& i);
bool isRealOneCode(const DrawAttributeItem& i);
bool isRealTwoCode(const DrawAttributeItem& i);
bool isRealCodeSerial(const DrawAttributeItem& i);
bool isRealSerialNumber(const DrawAttributeItem& i);
bool isRealDate(const DrawAttributeItem& i);
bool isRealDateRealTime(const DrawAttributeItem& i);
bool isRealShape(const DrawAttributeItem& i);
bool isRealPicture(const DrawAttributeItem& i);
bool isRealMaterial(const DrawAttributeItem& i);
bool isRealHasText(const DrawAttributeItem& i);
bool isRegardAsText(const DrawAttributeItem& i);
bool isMultipleBox(const DrawAttributeItem& i);
std::optional<QString> showTextString(const DrawAttributeItem& i);
}  // namespace DrawAttributesItemArg

namespace EditTypeJson {
// The kind of a JSON integer code; text for anything else.
EditType from(const ojson* value);
}  // namespace EditTypeJson

namespace ItemInit {
// A new item: random UUID id, shown, selected, unlocked, the given or nonEqual resize mode, angle 0,
// opaque black, not reversed, with the given payloads.
struct Payloads {
    std::optional<VEKTextItem> textItem = std::nullopt;
    std::optional<VEKCodeItem> codeItem = std::nullopt;
    std::optional<VEKDateItem> dateItem = std::nullopt;
    std::optional<VEKShapeItem> shapeItem = std::nullopt;
    std::optional<VEKPictureItem> pictureItem = std::nullopt;
    std::optional<VEKMaterialItem> materialItem = std::nullopt;
    std::optional<VEKSerialNumberItem> serialNumberItem = std::nullopt;
};
DrawAttributeItem drawAttributeItemDef(EditType editType, const QSizeF& size, const QPointF& origin,
                                       const Payloads& payloads = {},
                                       std::optional<ScaleMode> scaleMode = std::nullopt);
// The editor's selection box: multipleBox, not shown, selected, 0 x 0, opaque white, no payload.
DrawAttributeItem multipleBox();
}  // namespace ItemInit

// Text without a locale of its own is shaped for the interface's locale: each operation below gives
// a style, text item, label item or span that lacks a locale the given one, and answers none when
// nothing changed (the input names a locale, carries no text, or no locale is given), so callers
// keep what they have.
namespace TextStyleLocaleFallback {
std::optional<TextStyle> withLocaleFallback(const TextStyle& style, const std::optional<QLocale>& locale);
}  // namespace TextStyleLocaleFallback

namespace VEKTextItemLocaleFallback {
std::optional<VEKTextItem> withLocaleFallback(const VEKTextItem& item, const std::optional<QLocale>& locale);
}  // namespace VEKTextItemLocaleFallback

namespace DrawAttributeItemLocaleFallback {
std::optional<DrawAttributeItem> withLocaleFallback(const DrawAttributeItem& item,
                                                    const std::optional<QLocale>& locale);
}  // namespace DrawAttributeItemLocaleFallback

namespace TextSpanLocaleFallback {
// A span without a style gets one that only sets the locale and inherits everything else.
std::optional<TextSpan> withLocaleFallback(const TextSpan& span, const std::optional<QLocale>& locale);
}  // namespace TextSpanLocaleFallback

namespace DrawAttributeItemListLocaleFallback {
// Each item through DrawAttributeItemLocaleFallback, in order; `changed` (when given) tells whether
// any item changed.
QList<DrawAttributeItem> withLocaleFallback(const QList<DrawAttributeItem>& items, const std::optional<QLocale>& locale,
                                            bool* changed = nullptr);
}  // namespace DrawAttributeItemListLocaleFallback

// The locale a getter returns; none when it throws.
std::optional<QLocale> resolveLocaleContext(const std::function<std::optional<QLocale>()>& getter);

}  // namespace qp
