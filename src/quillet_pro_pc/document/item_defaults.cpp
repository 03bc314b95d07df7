/*
 * Builds the starting values of label items and works out the text, style and size an item shows.
 * Font size, stroke width, line space and minimum size scale with the label width, while the other
 * defaults are mostly fixed. Shown text is resolved with a placeholder chosen by edit type;
 * useTextSpan then puts the live date or a code's own text in its place, and layoutText reduces
 * the result to a string. The functions at the end hand an item list to the shared list helpers,
 * together with the font folder, placeholder or measuring callback they need.
 */
#include "quillet_pro_pc/document/item_defaults.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_component/extensions/kw_number.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "text_layout_kit/vek_text_item_measure.h"

namespace qp {

namespace FindTabContextArg {

QSizeF paperStandardSize(const FindTabContext& ctx) { return ctx.paperSize(); }

double width(const FindTabContext& ctx) { return paperStandardSize(ctx).width(); }

// Linear and without limits: a 60 mm label gives 0.2, and a width of 0 gives 0. Callers that need
// a floor or a ceiling clamp the product themselves, as fontSize and strokeWidth do.
double progressScale(const FindTabContext& ctx) { return width(ctx) / 300.0; }

}  // namespace FindTabContextArg

namespace VEKTextUtilsItem {

QString content() { return translate(QStringLiteral("Double Click Edit")); }

// The date placeholder is the clock at the moment of the call, so two calls can differ. Code that
// needs one consistent text takes it once and passes it on, as defCalculateSize does.
QString showText(EditType editType) {
    switch (editType) {
        case EditType::oneCode:
            return QStringLiteral("123456");
        case EditType::serialNumber:
            return VEKSerialNumberUtilsItem::showTextString();
        case EditType::date:
            return VEKDateUtilsItem::showString();
        default:
            return content();
    }
}

double fontSize(const FindTabContext& ctx) {
    // A 50 mm label gives 50 / 300 * 15 = 2.5, rounded up to 3; from 300 mm on the size stays at
    // 15.
    return std::clamp(std::ceil(FindTabContextArg::progressScale(ctx) * 15), 2.0, 15.0);
}

// Tabular figures give digits equal widths, so a running number or clock keeps its width when only
// its digits change.
QList<FontFeature> fontFeatures() { return {FontFeature{QStringLiteral("tnum"), 1}}; }

TextStyle myTextStyle(const FindTabContext& ctx, std::optional<double> nFontSize) {
    TextStyle style;
    style.color = QColor(Qt::black);
    // A size passed in skips the clamp of fontSize, which is how minTextStyle gets 1, below the
    // usual minimum of 2.
    style.fontSize = nFontSize ? *nFontSize : fontSize(ctx);
    style.fontWeight = FontWeight::w400;
    style.fontStyle = FontStyle::normal;
    style.letterSpacing = 0.0;
    style.height = 0.0;
    style.locale = QLocale();
    style.fontFeatures = fontFeatures();
    style.decoration = TextDecoration::none();
    return style;
}

TextStyle minTextStyle(const FindTabContext& ctx) { return myTextStyle(ctx, 1.0); }

}  // namespace VEKTextUtilsItem

namespace VEKSerialNumberUtilsItem {
// Formats a default-constructed item, not serialNumberItemDef(), so changing the start number
// there does not change this placeholder.
QString showTextString() { return VekSerialNumberItemArg::showTextString(VEKSerialNumberItem{}); }
}  // namespace VEKSerialNumberUtilsItem

namespace VEKDateUtilsItem {
// Matches the default ymdFormat and hmsFormat of dateItemDef joined by a space; change them
// together if placeholder and new items are to look alike.
QString formal() { return QStringLiteral("yyyy/MM/dd HH:mm:ss"); }
QString showString() { return KWDateTime::kwFormatDate(QDateTime::currentDateTime(), formal()); }
}  // namespace VEKDateUtilsItem

namespace VEKShapeUtilsItem {

double strokeWidth(const FindTabContext& ctx) {
    // Rounded up to one decimal; the small epsilon keeps 0.6 from becoming 0.7 through 6.0000001.
    const double raw = FindTabContextArg::progressScale(ctx) * 1.6;
    // On a 50 mm label raw is about 0.267, so 2.67 rounds up to 3 and the stroke is 0.3. On a 10
    // mm label the result is 0.1, which the clamp lifts to 0.2.
    const double rounded = std::ceil(raw * 10 - 1e-9) / 10;
    return std::clamp(rounded, 0.2, 1.6);
}

double allLineSpace(const FindTabContext& ctx) { return FindTabContextArg::progressScale(ctx) * 10 * 2; }

}  // namespace VEKShapeUtilsItem

namespace VEKAttributesUtilsItem {
QPointF origin() { return {0.5, 0.5}; }
// Both sides use the width's scale, so the minimum is square whatever the label's height: 2 x 2 on
// a 60 mm wide label.
QSizeF minSize(const FindTabContext& ctx) {
    const double s = FindTabContextArg::progressScale(ctx);
    return {10 * s, 10 * s};
}
}  // namespace VEKAttributesUtilsItem

namespace CanvasItemInitSize {

QSizeF initSize(const QSizeF& labelSize) { return labelSize / 3; }

QPointF startOffsetToModel(const QSizeF& itemSize, const CanvasInfoData& row) {
    if (row.shapeType == CanvasShape::circle) {
        // The corner of a circle's bounding box lies outside the circle, so the item is centred
        // instead: a 20 x 20 item on a 60 x 60 label starts at (20, 20). An item larger than the
        // label gets a negative offset.
        return {(row.width - itemSize.width()) / 2, (row.height - itemSize.height()) / 2};
    }
    return VEKAttributesUtilsItem::origin();
}

}  // namespace CanvasItemInitSize

namespace ItemInit {

VEKTextItem textItemDef(const QString& content, const FindTabContext& ctx, std::optional<TextStyle> textStyle) {
    VEKTextItem t;
    t.content = content;
    t.alignment = Alignment::centerLeft();
    // A given style replaces the default as a whole; nothing is merged, so the caller must fill in
    // every field that matters.
    t.textStyle = textStyle ? *textStyle : VEKTextUtilsItem::myTextStyle(ctx);
    t.leading = 0;
    t.lineHeight = 0;
    t.singleCharPerLine = true;
    t.sizeCalcMode = TextCalcMode::scaled;
    t.textOrientation = TextOrientation::horizontal;
    t.arcDegree = 0;
    return t;
}

VEKCodeItem codeItemDef(CodeEncodingType barCodeType) {
    VEKCodeItem c;
    c.textPosition = PTextPosition::bottom;
    c.barCodeType = barCodeType;
    c.contentType = CodeContentType::fixed;
    c.textAlignment = CodeTextAlignment::center;
    // The serial payload is present even though the content starts as fixed; useTextSpan reads it
    // only once contentType is serial.
    c.serialNumberItem = serialNumberItemDef();
    return c;
}

VEKDateItem dateItemDef(std::optional<bool> isRealTime, std::optional<LabelDateTime> ymdDateTime,
                        std::optional<LabelDateTime> hmsDateTime, std::optional<QString> ymdFormat,
                        std::optional<QString> hmsFormat, std::optional<qint64> timeOffset) {
    VEKDateItem d;
    // The clock is read once, so a date and a time that both default belong to the same instant,
    // even around midnight.
    const LabelDateTime now = LabelDateTime::now();
    d.ymdDateTime = ymdDateTime ? *ymdDateTime : now;
    d.hmsDateTime = hmsDateTime ? *hmsDateTime : now;
    d.isRealTime = isRealTime.value_or(false);
    d.showYmd = true;
    d.showHms = true;
    d.ymdFormat = ymdFormat ? *ymdFormat : QStringLiteral("yyyy/MM/dd");
    d.hmsFormat = hmsFormat ? *hmsFormat : QStringLiteral("HH:mm:ss");
    d.timeOffset = timeOffset.value_or(0);
    return d;
}

VEKSerialNumberItem serialNumberItemDef() {
    VEKSerialNumberItem s;
    s.prefixStr.clear();
    s.suffixStr.clear();
    // Held as text, which keeps the leading zeros.
    s.startNumber = QStringLiteral("00001");
    s.interval = 1;
    s.page = 0;
    return s;
}

VEKShapeItem shapeItemDef(const FindTabContext& ctx, ShapeType shapeType) {
    VEKShapeItem s;
    s.strokeWidth = VEKShapeUtilsItem::strokeWidth(ctx);
    s.shapeType = shapeType;
    s.isDash = false;
    s.dashValues.clear();
    // The radius is a fixed 3 and, unlike the stroke width, does not shrink on small labels.
    s.roundedCorner = shapeType == ShapeType::roundedRectangle ? 3 : 0;
    return s;
}

}  // namespace ItemInit

namespace VEKTextItemDy {

std::optional<QSizeF> calculateSize(const VEKTextItem& t, EditType editType, const QSizeF& size,
                                    const std::optional<QString>& layoutText) {
    return VekTextItemMeasure::measureSize(t, editType, layoutText, size, VEKTextUtilsItem::showText(editType));
}

QSizeF defCalculateSize(const VEKTextItem& t, EditType editType, const FindTabContext& ctx) {
    const QString placeholder = VEKTextUtilsItem::showText(editType);
    QSizeF size =
        VEKTextItemArg::initComputeTextItemSize(t, editType, placeholder, FindTabContextArg::progressScale(ctx));
    const TextBoxWidthLimits limits = VEKTextItemCalcModeExt::widthLimits(t, placeholder);
    // Only the width is raised: with a measured width of 12 and a minimum of 15 the box becomes 15
    // wide, its height unchanged.
    size.setWidth(std::max(size.width(), limits.min));
    return size;
}

QString showString(const VEKTextItem& t, EditType editType) {
    return VEKTextItemArg::myShowString(t, VEKTextUtilsItem::showText(editType));
}

TextSpan textSpan(const VEKTextItem& t, EditType editType) {
    return VEKTextItemArg::myTextSpan(t, VEKTextUtilsItem::showText(editType));
}

TextMeasureCallback measureCallback() {
    // Captures nothing, so the callback can outlive the code that asked for it. It passes no
    // layout text, leaving that argument empty.
    return [](const TextMeasureRequest& request) {
        return calculateSize(request.textItem, request.editType, request.originItemSize);
    };
}

}  // namespace VEKTextItemDy

namespace DrawAttributeItemDy {

std::optional<TextStyle> useTextStyle(const DrawAttributeItem& item) {
    if (!item.textItem) {
        return std::nullopt;
    }
    // Works on a copy, so the item keeps its own colours and shows them again when reverseWrite is
    // turned off.
    TextStyle style = item.textItem->textStyle;
    if (item.reverseWrite) {
        style.color = QColor(Qt::white);
        style.decorationColor = QColor(Qt::white);
    }
    return style;
}

std::optional<TextSpan> useTextSpan(const DrawAttributeItem& item) {
    if (!item.textItem) {
        return std::nullopt;
    }
    TextSpan span = VEKTextItemDy::textSpan(*item.textItem, item.editType);
    span.style = useTextStyle(item);
    // The payloads below are dereferenced without a test of their own, so these checks must hold
    // only for items that carry a date or code payload. Items matching neither keep the text from
    // textSpan.
    if (DrawAttributesItemArg::isRealDateRealTime(item)) {
        span.text = VeKDateItemArg::showDateTimeText(*item.dateItem);
    } else if (DrawAttributesItemArg::isRealCode(item)) {
        // Both conditions are needed: a code marked serial but lacking its serial payload falls
        // back to the shown string of its text payload.
        if (item.codeItem->contentType == CodeContentType::serial && item.codeItem->serialNumberItem) {
            span.text = VekSerialNumberItemArg::showTextString(*item.codeItem->serialNumberItem);
        } else {
            span.text = VEKTextItemDy::showString(*item.textItem, item.editType);
        }
    }
    return span;
}

QString layoutText(const DrawAttributeItem& item) {
    // An item without a text payload has no span and ends with the empty string; a span without
    // text falls through to the payload's shown string.
    if (const auto span = useTextSpan(item); span && span->text) {
        return *span->text;
    }
    if (item.textItem) {
        return VEKTextItemDy::showString(*item.textItem, item.editType);
    }
    return {};
}

}  // namespace DrawAttributeItemDy

namespace DrawAttributeItemsListDy {

// The list is taken by value because a coroutine can outlive the caller's arguments while
// suspended. The logged time is wall time and includes that waiting.
QCoro::Task<QStringList> checkLoadFonts(QList<DrawAttributeItem> items) {
    QElapsedTimer timer;
    timer.start();
    auto check =
        DrawAttributesList::checkAndLoadFonts(std::move(items), FontFileManagerString::fontDownloadFolderPath());
    QStringList missing = co_await std::move(check);
    AppLogger::info(QStringLiteral("字体下载checkFonts: %1 ms").arg(timer.elapsed()));
    co_return missing;
}

void saveBeforeProcessTextNUll(QList<DrawAttributeItem>& items) {
    // The placeholder is resolved here, in the language active at the call, and is the general one
    // for every kind of item, not the one showText would pick.
    DrawAttributesList::processTextBeforeSave(items, VEKTextUtilsItem::content());
}

void dynamicToPage(QList<DrawAttributeItem>& items, qint64 page) {
    // The measuring callback goes along because a new page can change a text's width, as when a
    // number grows from 9 to 10.
    DrawAttributesList::dynamicFromPage(items, page, VEKTextItemDy::measureCallback());
}

}  // namespace DrawAttributeItemsListDy

}  // namespace qp
