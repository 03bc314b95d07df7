/*
 * Draws an item's payload into its box with QPainter. Text, pictures and vector drawings follow
 * one pattern: take the cache entry under the item's id (or a scratch entry that dies with the
 * paint), compare the inputs remembered there with the present ones, rebuild on a difference, then
 * draw from the entry. Shapes keep nothing and are built anew on each paint. Apart from painting,
 * a refresher keeps tick listeners in step with the live dates of a list, so that their owner is
 * asked to repaint them.
 */
#include "quillet_pro_pc/render/item_renderers.h"

#include <QBuffer>
#include <QImageReader>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

#include "text_layout_core/text_item_painters.h"
#include "text_layout_core/text_painter.h"
#include "text_layout_kit/vek_text_item_measure.h"

namespace qp {

namespace {

// Alignment runs from -1 (left or top) through 0 (centre) to 1 (right or bottom). A 20 x 4 child
// in a 40 x 10 box gets (10, 3) when centred, and x = 20 when alignment.x is 1. A child larger
// than the box gets a negative offset when centred, so it overhangs on both sides.
QPointF aligned(const Alignment& alignment, const QSizeF& box, const QSizeF& child) {
    return {(box.width() - child.width()) * (1 + alignment.x) / 2,
            (box.height() - child.height()) * (1 + alignment.y) / 2};
}

}  // namespace

void ItemRenderCache::retainOnly(const QSet<QString>& itemIds) {
    // erase() already returns the following entry, so the loop advances in its body; a further
    // increment would skip entries or run past the end.
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = itemIds.contains(it.key()) ? std::next(it) : entries_.erase(it);
    }
}

// ---- text container ----

std::optional<QString> TextContainerWidget::shownText(const DrawAttributeItem& item, const QDateTime& now) {
    if (!item.textItem) {
        return std::nullopt;
    }
    // A live date ignores the stored content and is formatted from `now`, so its text can change
    // between paints while the item stays untouched.
    if (DrawAttributesItemArg::isRealDateRealTime(item)) {
        return VeKDateItemArg::showDateTimeText(*item.dateItem, now);
    }
    // A serial code without a serialNumberItem falls through to the stored content.
    if (DrawAttributesItemArg::isRealCode(item) && item.codeItem->contentType == CodeContentType::serial &&
        item.codeItem->serialNumberItem) {
        return VekSerialNumberItemArg::showTextString(*item.codeItem->serialNumberItem);
    }
    return item.textItem->content;
}

void TextContainerWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    const auto text = shownText(item, context.now());
    if (!item.textItem || !text) {
        return;
    }
    // The locale is filled in before the key is made, so the key describes the payload as it is
    // laid out, not as the item stores it.
    const VEKTextItem payload =
        VEKTextItemLocaleFallback::withLocaleFallback(*item.textItem, context.locale()).value_or(*item.textItem);
    const QSizeF box = item.size;
    const double maxWidth = std::isfinite(box.width()) ? box.width() : kUnboundedWidth;

    ItemRenderCacheEntry scratch;
    ItemRenderCacheEntry& slot = context.cache ? context.cache->entry(item.id) : scratch;
    // The box height and item.color are left out of the key because they are applied at paint
    // time; changing them needs no new layout.
    const ItemRenderCacheEntry::TextKey key{payload, *text, maxWidth, item.reverseWrite};
    const bool scaled = VekTextItemMeasure::usesScaledCalc(payload);
    // A matching key is not enough: the drawing below dereferences the layout of the chosen path,
    // so a missing one also forces a rebuild. The legacy knockout case stores an empty painter,
    // which satisfies this test.
    if (slot.textKey != key || (scaled ? !slot.scaledLayout : !slot.legacyPainter)) {
        slot.textKey = key;
        slot.scaledLayout.reset();
        slot.legacyPainter.reset();
        if (context.cache) {
            ++context.cache->counters().textLayouts;
        }
        if (scaled) {
            TextStyle style = payload.textStyle;
            if (item.reverseWrite) {
                // Reversed text is laid out with white glyphs and decorations; the item's own
                // colour reaches the knockout painter as a separate argument.
                style.color = QColor(Qt::white);
                style.decorationColor = QColor(Qt::white);
            }
            slot.scaledLayout = VekTextItemMeasure::layoutSpec(payload, *text, style).layout(maxWidth);
        } else if (!item.reverseWrite) {
            TextSpan span = VEKTextItemArg::myTextSpan(payload, *text);
            span.text = *text;
            if (std::optional<TextSpan> localised =
                    TextSpanLocaleFallback::withLocaleFallback(span, context.locale())) {
                span = std::move(*localised);
            }
            auto laidOut =
                std::make_shared<TextPainter>(span, VEKTextItemArg::textAlign(payload),
                                              VEKTextItemArg::strutStyle(payload), TextWidthBasis::longestLine);
            // The layout must be done before the painter is kept, since later paints with the same
            // key go straight to size() and paint().
            laidOut->layout(0, maxWidth);
            slot.legacyPainter = std::move(laidOut);
        } else {
            // The knockout painter lays its glyphs out on every paint; nothing to keep.
            slot.legacyPainter = std::make_shared<TextPainter>(TextSpan{});
        }
    }

    painter.save();
    if (scaled) {
        if (item.reverseWrite) {
            ScaledKnockoutTextPainter(item.color, payload.alignment, slot.scaledLayout).paint(painter, box);
        } else {
            // The size of the laid-out text is what gets aligned here; the knockout painters
            // receive the whole box and the alignment instead.
            const QSizeF size = TextScaledHub::sizeOf(*slot.scaledLayout);
            painter.translate(aligned(payload.alignment, box, size));
            ScaledTextPainter(slot.scaledLayout).paint(painter, size);
        }
    } else if (item.reverseWrite) {
        TextSpan span = VEKTextItemArg::myTextSpan(payload, *text);
        span.text = *text;
        LegacyKnockoutTextPainter(item.color, payload.alignment, span, VEKTextItemArg::strutStyle(payload),
                                  VEKTextItemArg::textAlign(payload))
            .paint(painter, box);
    } else {
        slot.legacyPainter->paint(painter, aligned(payload.alignment, box, slot.legacyPainter->size()));
    }
    painter.restore();
}

void ShowTextWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    TextContainerWidget::paint(painter, item, context);
}

void ShowSerialNumberWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    TextContainerWidget::paint(painter, item, context);
}

void ShowDateWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    TextContainerWidget::paint(painter, item, context);
}

// ---- shapes ----

ShapePainter buildShapePainter(const QColor& color, const QList<double>& dashValues, ShapeType shapeType,
                               double roundedCorner, double strokeWidth) {
    ShapePainter p;
    p.color = color;
    p.strokeWidth = strokeWidth;
    p.axis = Qt::Horizontal;
    // A pattern without any positive length is a solid stroke.
    if (std::any_of(dashValues.begin(), dashValues.end(), [](double v) { return v > 0; })) {
        p.dashPattern = dashValues;
    }
    // Some payload types share a painter shape: a rectangle is a rounded rectangle of radius 0,
    // and a circle becomes the same ellipse as an ellipse, so nothing here forces it to be round.
    switch (shapeType) {
        case ShapeType::line:
            p.shape = GuideShape::line;
            break;
        case ShapeType::rectangle:
            p.shape = GuideShape::roundedRectangle;
            p.cornerRadius = 0;
            break;
        case ShapeType::roundedRectangle:
            p.shape = GuideShape::roundedRectangle;
            p.cornerRadius = roundedCorner;
            break;
        case ShapeType::circle:
        case ShapeType::ellipse:
            p.shape = GuideShape::ellipse;
            break;
        case ShapeType::triangle:
            p.shape = GuideShape::triangle;
            break;
    }
    return p;
}

// The inset is taken off all four sides. Half the stroke width is what a centred stroke reaches
// past its outline: a stroke of 4 gives 1 + 2 = 3, so a 40 x 20 box leaves 34 x 14 for the
// outline.
double ShowShapeWidget::innerInset(const VEKShapeItem& shape) {
    if (shape.shapeType == ShapeType::triangle) {
        return 0;
    }
    return VeKShapeItemArg::isLine(shape) ? 1 : 1 + shape.strokeWidth / 2;
}

double ShowShapeWidget::cornerRadius(const DrawAttributeItem& item) {
    if (!item.shapeItem) {
        return 0;
    }
    const double s = item.shapeItem->strokeWidth;
    // The limit is half the shorter side of the inset outline. A 40 x 20 box with a stroke of 4
    // allows min(34, 14) / 2 = 7, so a requested radius of 10 becomes 7. The inner max keeps the
    // limit at 0 for tiny boxes, because std::clamp needs its upper bound not to lie below the
    // lower one.
    const double most = std::max(0.0, std::min(item.size.width() - 2 - s, item.size.height() - 2 - s)) / 2;
    return std::clamp(item.shapeItem->roundedCorner, 0.0, most);
}

void ShowShapeWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext&) {
    if (!item.shapeItem) {
        return;
    }
    const VEKShapeItem& shape = *item.shapeItem;
    const double inset = innerInset(shape);
    const QSizeF area(item.size.width() - 2 * inset, item.size.height() - 2 * inset);
    // A box smaller than its insets paints nothing. Zero is let through, because a line in a 30 x
    // 2 box has an inset of 1 and leaves 28 x 0.
    if (area.width() < 0 || area.height() < 0) {
        return;
    }
    const ShapePainter shapePainter = buildShapePainter(item.color, VeKShapeItemArg::dashValuesList(shape),
                                                        shape.shapeType, cornerRadius(item), shape.strokeWidth);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(inset, inset);
    shapePainter.paint(painter, area);
    painter.restore();
}

// ---- pictures and materials ----

QImage ItemPictureDecoder::decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxEncodedBytes) {
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The limit is counted in megabytes: 2^26 pixels x 4 bytes is 2^28 bytes, or 256. It is a
    // static setting of QImageReader, so it holds for other readers in the process as well.
    reader.setAllocationLimit(int((kMaxPixels * 4) >> 20));
    // The dimensions are checked before read() decodes the pixels, and a picture that reports no
    // size is refused. The sides alone do not settle it: 32768 x 32768 passes the side test but
    // has 2^30 pixels against the 2^26 allowed. The product is taken in 64 bits.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide ||
        qint64(size.width()) * size.height() > kMaxPixels) {
        return {};
    }
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

std::shared_ptr<QSvgRenderer> ItemPictureDecoder::loadDrawing(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxEncodedBytes) {
        return nullptr;
    }
    auto renderer = std::make_shared<QSvgRenderer>();
    if (!renderer->load(bytes) || !renderer->isValid()) {
        return nullptr;
    }
    // The drawing is stretched to the item's rectangle, as pictures are, instead of being fitted
    // inside it.
    renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    return renderer;
}

namespace {
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // QByteArray shares its data between copies, so an unchanged item can be recognised by pointer
    // and size without comparing megabytes on each paint. Separate buffers with equal content
    // still count as the same.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
}  // namespace

void ShowPictureWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    if (!item.pictureItem || !item.pictureItem->imageModel.afterDitherImageModel) {
        return;
    }
    const QByteArray& bytes = item.pictureItem->imageModel.afterDitherImageModel->fileBytes;
    if (bytes.isEmpty()) {
        return;
    }
    ItemRenderCacheEntry scratch;
    ItemRenderCacheEntry& slot = context.cache ? context.cache->entry(item.id) : scratch;
    // An empty optional means nothing was decoded yet, while a null image inside it records a
    // failed decode. Bytes that cannot be decoded are therefore not tried again until they change.
    if (!slot.picture || !sameBytes(slot.pictureBytes, bytes)) {
        slot.pictureBytes = bytes;
        slot.picture = ItemPictureDecoder::decodePicture(bytes);
        if (context.cache) {
            ++context.cache->counters().pictureDecodes;
        }
    }
    if (slot.picture->isNull()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), item.size), *slot.picture);
    painter.restore();
}

void ShowMaterialWidget::paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context) {
    if (!item.materialItem || !item.materialItem->svgOriginalBytes) {
        return;
    }
    const QByteArray& bytes = *item.materialItem->svgOriginalBytes;
    if (bytes.isEmpty()) {
        return;
    }
    ItemRenderCacheEntry scratch;
    ItemRenderCacheEntry& slot = context.cache ? context.cache->entry(item.id) : scratch;
    // No separate "loaded" flag is needed: `bytes` is not empty here, so it differs from the empty
    // bytes of a new slot. A failed load leaves a null renderer beside the remembered bytes and is
    // not repeated for them.
    if (!sameBytes(slot.materialBytes, bytes)) {
        slot.materialBytes = bytes;
        slot.material = ItemPictureDecoder::loadDrawing(bytes);
        if (context.cache) {
            ++context.cache->counters().materialLoads;
        }
    }
    if (!slot.material) {
        return;
    }
    slot.material->render(&painter, QRectF(QPointF(0, 0), item.size));
}

// ---- live dates ----

LiveDateRefresher::LiveDateRefresher(DateTickSource& source, std::function<void(const QString&)> repaint)
    : source_(source), repaint_(std::move(repaint)) {}

// The listeners capture `this`, so they must leave the source before the refresher goes; the
// source has to outlive it.
LiveDateRefresher::~LiveDateRefresher() {
    for (const auto& listener : std::as_const(listeners_)) {
        source_.removeListener(listener);
    }
}

// Brings the registrations in line with the list by difference: going from live items A and B to B
// and C removes A, leaves B's listener alone and adds C. Hidden items count as not live, and a
// repeated id gets one listener.
void LiveDateRefresher::sync(const QList<DrawAttributeItem>& items) {
    QSet<QString> live;
    for (const auto& item : items) {
        if (item.isShow && DrawAttributesItemArg::isRealDateRealTime(item)) {
            live.insert(item.id);
        }
    }
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (!live.contains(it.key())) {
            source_.removeListener(it.value());
            it = listeners_.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& id : std::as_const(live)) {
        if (!listeners_.contains(id)) {
            // The id is captured by value because the set it comes from ends with this call. The
            // pointer is kept so that the same one can be handed to removeListener later.
            auto listener = std::make_shared<const std::function<void()>>([this, id] { repaint_(id); });
            listeners_.insert(id, listener);
            source_.addListener(listener);
        }
    }
}

}  // namespace qp
