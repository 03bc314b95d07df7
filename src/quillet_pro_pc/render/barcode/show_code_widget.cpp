/*
 * Decides what a code item draws and paints it. plan() takes the content, asks the symbology to
 * verify it and, on refusal, builds a substitute from digits; paint() then draws that value and,
 * if the plan asks for it, a badge on top. Matrix symbols are kept as an SVG renderer and linear
 * ones as a list of elements, both in the item's cache entry and rebuilt only when their key
 * changes. plan() has to come first, since its check of the item is what allows the payloads to be
 * dereferenced later.
 */
#include "quillet_pro_pc/render/barcode/show_code_widget.h"

#include <QPainterPath>
#include <QSvgRenderer>
#include <cmath>

#include "fluxon_component/extensions/kw_string.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/render/barcode/render_barcode.h"
#include "text_layout_core/text_painter.h"
#include "text_layout_kit/vek_text_item_measure.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace ShowCodeWidget {

namespace {

constexpr double kBadgeFontSize = 3;
constexpr double kBadgePaddingX = 1.5;
constexpr double kBadgePaddingY = 1.0;

void paintBadge(QPainter& painter, const QSizeF& box, ShowItemType type, const ItemRenderContext& context) {
    TextStyle style;
    style.fontSize = kBadgeFontSize;
    style.color = badgeText(type);
    style.locale = context.locale();
    TextSpan span;
    span.text = translate(QStringLiteral("Input Format Error"));
    span.style = style;
    TextPainter text(span, Qt::AlignLeft, std::nullopt, TextWidthBasis::longestLine);
    text.layout();
    // The pill grows with the translated text: a text of 24 x 4 gives 27 x 6, which in a 50 x 30
    // box lies at (11.5, 12).
    const QSizeF pill(text.width() + 2 * kBadgePaddingX, text.height() + 2 * kBadgePaddingY);
    const QRectF rect(QPointF((box.width() - pill.width()) / 2, (box.height() - pill.height()) / 2), pill);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    // Half the shorter side as radius turns the short ends into half circles.
    const double radius = std::min(pill.width(), pill.height()) / 2;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, badgeFill(type));
    text.paint(painter, rect.topLeft() + QPointF(kBadgePaddingX, kBadgePaddingY));
    painter.restore();
}

// The symbol of `data` in the item box: from the cache when its inputs are unchanged.
void paintCode(QPainter& painter, const DrawAttributeItem& item, const QString& data, const Barcode& barcode,
               const ItemRenderContext& context) {
    // Both payloads are dereferenced unchecked here and below, so call this only for an item for
    // which plan() returned a value.
    const VEKTextItem& textItem = *item.textItem;
    const bool showText = item.editType != EditType::twoCode && item.codeItem->textPosition != PTextPosition::none;
    const double bottom = showText ? VEKTextItemDyCode::fontPadding(textItem).bottom() : 0;
    const QSizeF area(item.size.width(), std::max(0.0, item.size.height() - bottom));
    const double fontHeight = textItem.textStyle.fontSize.value_or(5);
    const bool twoDimensional = DrawAttributesItemArg::isRealTwoCode(item);
    const double textPadding = showText ? VEKTextItemDyCode::textFontSpace(textItem) : 0;
    // Matrix symbols are generated at whole-number sizes and stretched back when drawn, so a
    // resize within the same whole units keeps the cached SVG.
    const QSizeF symbolSize = twoDimensional ? QSizeF(std::floor(area.width()), std::floor(area.height())) : area;

    // Without a cache the slot is this local entry, so the symbol is built for this call and then
    // dropped.
    ItemRenderCacheEntry scratch;
    ItemRenderCacheEntry& slot = context.cache ? context.cache->entry(item.id) : scratch;
    // Holds the inputs of the generator only. Text alignment is left out because paintMade()
    // applies it while drawing, so changing it shows without a rebuild. Anything new that affects
    // the layout has to join the key, or a stale symbol would be drawn.
    const ItemRenderCacheEntry::CodeKey key{data, barcode.type(), showText, symbolSize, fontHeight, textPadding};
    const RenderBarcode render(data, barcode, Qt::black, showText, context.styleWithLocale(textItem.textStyle),
                               textPadding, item.codeItem->textAlignment);
    if (slot.codeKey != key) {
        // Both results are cleared before one is set, so a slot never mixes an old SVG with a new
        // element list.
        slot.codeKey = key;
        slot.codeSvg.reset();
        slot.codeSymbol.reset();
        if (context.cache) {
            ++context.cache->counters().codeSymbols;
        }
        if (twoDimensional) {
            BarcodeError error;
            const auto svg = barcode.toSvg(data, symbolSize.width(), symbolSize.height(), showText, fontHeight,
                                           textPadding, Qt::black, &error);
            if (svg) {
                slot.codeSvg = std::make_shared<QSvgRenderer>(*svg);
            } else {
                // A failure is stored as well: the generator is not run again for the same key,
                // while paintMade() reports the error at each paint.
                slot.codeSymbol = BarcodeMakeResult{{}, error};
            }
        } else {
            slot.codeSymbol = render.make(area);
        }
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRect(QRectF(QPointF(0, 0), item.size));
    painter.setClipPath(clip, Qt::IntersectClip);
    if (slot.codeSvg) {
        // Scaled to fit the area, keeping its proportions, centred.
        const double scale = std::min(area.width() / symbolSize.width(), area.height() / symbolSize.height());
        const QSizeF drawn = symbolSize * scale;
        slot.codeSvg->render(
            &painter, QRectF(QPointF((area.width() - drawn.width()) / 2, (area.height() - drawn.height()) / 2), drawn));
    } else if (slot.codeSymbol) {
        render.paintMade(painter, *slot.codeSymbol);
    }
    painter.restore();
}

}  // namespace

QString content(const DrawAttributeItem& item) {
    // Serial content without a serial payload falls through to the text payload.
    if (item.codeItem && item.codeItem->contentType == CodeContentType::serial && item.codeItem->serialNumberItem) {
        return VekSerialNumberItemArg::showTextString(*item.codeItem->serialNumberItem);
    }
    return item.textItem ? item.textItem->content : QString();
}

QString buildBarcodeNormalize(const QString& data, const Barcode& barcode) {
    if (barcode.isEanFamily() && barcode.name() != QStringLiteral("UPC E")) {
        return barcode.normalize(data);
    }
    return data;
}

std::optional<CodePlan> plan(const DrawAttributeItem& item) {
    if (!DrawAttributesItemArg::isRealCode(item)) {
        return std::nullopt;
    }
    const QString data = content(item);
    const Barcode& barcode = Barcode::of(item.codeItem->barCodeType);
    // verify() returns an error or nothing, so this branch is the accepted case; the content goes
    // on as typed, without a badge.
    if (!barcode.verify(data)) {
        return CodePlan{data, false};
    }
    const QString value = data.isEmpty() ? data : buildBarcodeNormalize(data, barcode);
    const bool empty = value.isEmpty();
    // Refused empty content gets a sample symbol instead, and the flag below keeps the badge off,
    // so an unfilled item does not look like an error.
    const QString digits = empty ? QStringLiteral("123456") : KWString::kwReplaceNonDigits(value);
    QString substitute;
    switch (item.codeItem->barCodeType) {
        case CodeEncodingType::ean8:
        case CodeEncodingType::ean13: {
            // The length passed is minLength(), 12 for EAN 13, which leaves the check digit out.
            substitute = KWString::kwSubStringSplice(digits, barcode.minLength());
            break;
        }
        case CodeEncodingType::itf25:
            // Interleaved 2 of 5 encodes digits in pairs, so an odd count gets a trailing zero:
            // 12345 becomes 123450.
            substitute = digits.size() % 2 == 1 ? digits + QLatin1Char('0') : digits;
            break;
        default:
            substitute = buildBarcodeNormalize(digits, barcode);
            break;
    }
    return CodePlan{substitute, !empty};
}

QColor badgeFill(ShowItemType type) {
    return type == ShowItemType::print ? QColor(Qt::white) : QColor::fromRgba(Palette::kCodeError);
}

QColor badgeText(ShowItemType type) { return type == ShowItemType::print ? QColor(Qt::black) : QColor(Qt::white); }

void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    const auto p = plan(item);
    if (!p) {
        return;
    }
    paintCode(painter, item, p->data, Barcode::of(item.codeItem->barCodeType), context);
    if (p->showBadge) {
        painter.save();
        // The badge has a fixed font size and can be larger than a small item; the clip keeps it
        // inside the box.
        painter.setClipRect(QRectF(QPointF(0, 0), item.size), Qt::IntersectClip);
        paintBadge(painter, item.size, context.showItemType, context);
        painter.restore();
    }
}

}  // namespace ShowCodeWidget

}  // namespace qp
