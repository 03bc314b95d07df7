// What the editor adds to the plain item model: the defaults of new items and payloads (several
// grow with the label's width through progressScale = label width / 300 mm), the text an item
// shows and its size, font files named by a font path, and helpers on item lists.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

#include "fluxon_component/text/text_style.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/find_tab_context.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"

namespace qp {

// The tab's label size seen from a FindTabContext.
namespace FindTabContextArg {
// The label size (mm) of the tab's save state.
QSizeF paperStandardSize(const FindTabContext& ctx);
double width(const FindTabContext& ctx);
// Label width / 300: new items scale with it.
double progressScale(const FindTabContext& ctx);
}  // namespace FindTabContextArg

namespace VEKTextUtilsItem {
// The translated "Double Click Edit".
QString content();
// The placeholder of a kind: "123456" for 1D codes, "00001" for serial numbers, now for dates,
// else content().
QString showText(EditType editType);
// ceil(progressScale x 15) within 2..15.
double fontSize(const FindTabContext& ctx);
// The default style: black, the size, w400, upright, spacing 0, height 0, the UI locale, tabular
// figures, no decoration.
TextStyle myTextStyle(const FindTabContext& ctx, std::optional<double> nFontSize = std::nullopt);
// The style of a code's human-readable text (size 1).
TextStyle minTextStyle(const FindTabContext& ctx);
QList<FontFeature> fontFeatures();
}  // namespace VEKTextUtilsItem

namespace VEKSerialNumberUtilsItem {
QString showTextString();  // "00001"
}

namespace VEKDateUtilsItem {
QString formal();  // "yyyy/MM/dd HH:mm:ss"
QString showString();
}  // namespace VEKDateUtilsItem

namespace VEKShapeUtilsItem {
// progressScale x 1.6 rounded up to one decimal, within 0.2..1.6.
double strokeWidth(const FindTabContext& ctx);
// progressScale x 20: part of a line's box height.
double allLineSpace(const FindTabContext& ctx);
}  // namespace VEKShapeUtilsItem

namespace VEKAttributesUtilsItem {
QPointF origin();  // (0.5, 0.5)
// (10, 10) x progressScale: the smallest item size.
QSizeF minSize(const FindTabContext& ctx);
}  // namespace VEKAttributesUtilsItem

namespace CanvasItemInitSize {
// A third of the label size.
QSizeF initSize(const QSizeF& labelSize);
// Centred on a circular label, else (0.5, 0.5).
QPointF startOffsetToModel(const QSizeF& itemSize, const CanvasInfoData& row);
}  // namespace CanvasItemInitSize

namespace ItemInit {
VEKTextItem textItemDef(const QString& content, const FindTabContext& ctx,
                        std::optional<TextStyle> textStyle = std::nullopt);
VEKCodeItem codeItemDef(CodeEncodingType barCodeType);
VEKDateItem dateItemDef(std::optional<bool> isRealTime, std::optional<LabelDateTime> ymdDateTime = std::nullopt,
                        std::optional<LabelDateTime> hmsDateTime = std::nullopt,
                        std::optional<QString> ymdFormat = std::nullopt,
                        std::optional<QString> hmsFormat = std::nullopt,
                        std::optional<qint64> timeOffset = std::nullopt);
VEKSerialNumberItem serialNumberItemDef();
VEKShapeItem shapeItemDef(const FindTabContext& ctx, ShapeType shapeType);
}  // namespace ItemInit

namespace VEKTextItemDy {
// The measured text box; none for codes.
std::optional<QSizeF> calculateSize(const VEKTextItem& t, EditType editType, const QSizeF& size,
                                    const std::optional<QString>& layoutText = std::nullopt);
// The starting size of a new text-bearing item: the measured placeholder plus the kind's extra
// width, its width at least the widest cluster.
QSizeF defCalculateSize(const VEKTextItem& t, EditType editType, const FindTabContext& ctx);
QString showString(const VEKTextItem& t, EditType editType);
TextSpan textSpan(const VEKTextItem& t, EditType editType);
// The measuring callback of the list and geometry helpers.
TextMeasureCallback measureCallback();
}  // namespace VEKTextItemDy

namespace DrawAttributeItemDy {
// The payload's style, white for a reversed item; none without a text payload.
std::optional<TextStyle> useTextStyle(const DrawAttributeItem& item);
std::optional<TextSpan> useTextSpan(const DrawAttributeItem& item);
// The text of useTextSpan, else the payload's shown string, else empty.
QString layoutText(const DrawAttributeItem& item);
}  // namespace DrawAttributeItemDy

namespace DrawAttributeItemsListDy {
// Registers the present font files of the items; the missing or unloadable paths, each once.
QCoro::Task<QStringList> checkLoadFonts(QList<DrawAttributeItem> items);
// In place: empty text items get the placeholder content.
void saveBeforeProcessTextNUll(QList<DrawAttributeItem>& items);
// In place: page-dependent items show page `page`, re-measured.
void dynamicToPage(QList<DrawAttributeItem>& items, qint64 page);
}  // namespace DrawAttributeItemsListDy

}  // namespace qp
