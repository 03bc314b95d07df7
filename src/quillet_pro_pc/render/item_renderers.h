// The painters of the item kinds other than codes: text, serial numbers and dates through one text
// container, shapes, dithered pictures and materials (vector drawings). Each fills the item's box
// (0, 0, item size) in label millimetres; the caller has already turned the painter by the item's
// angle. Missing material (no payload, no dithered result, a file not loaded) paints nothing.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/render/item_render_cache.h"
#include "shape_painter/shape_painter.h"

class QSvgRenderer;

namespace qp {

// The shared text container of every item with a text payload.
namespace TextContainerWidget {
// The text an item shows: the current date of a live date (at `now`), the content of a code (the
// serial text of a serial code), else the payload's content.
std::optional<QString> shownText(const DrawAttributeItem& item, const QDateTime& now);
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}  // namespace TextContainerWidget

namespace ShowTextWidget {
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}
namespace ShowSerialNumberWidget {
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}
namespace ShowDateWidget {
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}
namespace ShowShapeWidget {
// 0 for a triangle; 1 for a line; 1 + strokeWidth / 2 otherwise.
double innerInset(const VEKShapeItem& shape);
// The corner radius a rounded rectangle is drawn with: the payload's, within what the box allows.
double cornerRadius(const DrawAttributeItem& item);
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}  // namespace ShowShapeWidget
namespace ShowPictureWidget {
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}
namespace ShowMaterialWidget {
void paint(QPainter& painter, const DrawAttributeItem& item, const ItemRenderContext& context);
}

// The stroke painter of a shape payload (also used by the shape panel).
ShapePainter buildShapePainter(const QColor& color, const QList<double>& dashValues, ShapeType shapeType,
                               double roundedCorner, double strokeWidth);

// Decoding of item picture bytes from templates and downloads, size-capped before decoding.
namespace ItemPictureDecoder {
inline constexpr qint64 kMaxEncodedBytes = qint64(64) << 20;
inline constexpr qint64 kMaxPixels = qint64(1) << 26;
inline constexpr int kMaxSide = 1 << 15;
// A null image for bytes that are not a picture or whose picture is too large.
QImage decodePicture(const QByteArray& bytes);
// A null renderer for bytes that are not a valid SVG document or are too large.
std::shared_ptr<QSvgRenderer> loadDrawing(const QByteArray& bytes);
}  // namespace ItemPictureDecoder

// The source of the shared one-second tick of live dates (the shell's date ticker in the app).
class DateTickSource {
  public:
    using Listener = std::shared_ptr<const std::function<void()>>;
    virtual ~DateTickSource() = default;
    virtual void addListener(const Listener& listener) = 0;
    virtual void removeListener(const Listener& listener) = 0;
};

// Keeps one tick listener per live date item (a date item with isRealTime) of a painted list:
// registered exactly while the item is in the list and live. Each tick asks the owner to repaint
// that item.
class LiveDateRefresher {
  public:
    LiveDateRefresher(DateTickSource& source, std::function<void(const QString& itemId)> repaint);
    ~LiveDateRefresher();
    LiveDateRefresher(const LiveDateRefresher&) = delete;
    LiveDateRefresher& operator=(const LiveDateRefresher&) = delete;

    void sync(const QList<DrawAttributeItem>& items);

  private:
    DateTickSource& source_;
    std::function<void(const QString&)> repaint_;
    QHash<QString, DateTickSource::Listener> listeners_;
};

}  // namespace qp
