// Paints one ruler, horizontal or vertical: a face coloured by whether it lies over the paper, the
// band of the selected item, ticks with labels, and a border line along its far edge across it.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QStaticText>
#include <QString>
#include <memory>
#include <optional>

#include "ruler_kit/ruler_geometry.h"
#include "ruler_kit/ruler_style.h"

namespace qp {

// A label laid out once: the glyph layout, the font and colour to draw it with, and its box.
struct RulerLabelLayout {
    QStaticText text;
    QFont font;
    QColor color;
    double width = 0;
    double height = 0;    // the line box: font size times the style's line height, or the font's own
    double glyphTop = 0;  // from the box's top to where the laid-out text's top goes
};

// Laid-out label texts of one ruler view, shared by every painter the view builds. Entries are
// keyed by the label text and the text style's hash; only the view clears it.
class RulerTextLayoutCache {
  public:
    // The layout of `text` in `style`, laid out and stored on a miss.
    const RulerLabelLayout& layout(const QString& text, const TextStyle& style);
    bool contains(const QString& text, const TextStyle& style) const { return entries_.contains(keyOf(text, style)); }
    qsizetype size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

  private:
    static QString keyOf(const QString& text, const TextStyle& style);
    QHash<QString, RulerLabelLayout> entries_;
};

// Everything a ruler view paints from; two equal values paint the same ruler.
struct RulerPaintFields {
    Qt::Orientation axis = Qt::Horizontal;
    RulerConfig config;
    double origin = 0;                       // pixel position along the ruler of the paper's start edge
    double scale = 1;                        // pixels per millimetre
    double paperLength = 0;                  // the paper's length along this ruler, in millimetres
    std::optional<RulerRange> highlight;     // millimetres from the paper's start edge
    std::optional<RulerRange> visibleRange;  // pixels along the ruler

    bool operator==(const RulerPaintFields&) const = default;
};

class RulerPainter {
  public:
    RulerPainter(RulerPaintFields fields, std::shared_ptr<RulerTextLayoutCache> cache);

    // Paints into (0, 0, size); across the ruler it uses the size's breadth, not the config's
    // thickness.
    void paint(QPainter& painter, const QSizeF& size);
    // True when any input differs (the config and ranges by value).
    bool shouldRepaint(const RulerPainter& old) const { return fields_ != old.fields_; }

    const RulerPaintFields& fields() const { return fields_; }
    const std::shared_ptr<RulerTextLayoutCache>& textLayoutCache() const { return cache_; }
    // The length along the ruler of the last paint.
    double lastLength() const { return lastLength_; }

    // Where a label of width `labelWidth` at tick `position` is centred along a ruler of length
    // `length`: shifted inside near either end, at half its width when the ruler is shorter.
    static double labelCentre(double position, double labelWidth, double length);

  private:
    struct Band {
        double start;
        double end;
    };

    void paintBackground(QPainter& painter) const;
    void paintHighlight(QPainter& painter, const std::optional<Band>& band) const;
    void paintTicks(QPainter& painter, const QList<RulerTick>& ticks, const std::optional<Band>& band) const;
    void drawLabel(QPainter& painter, const QString& text, double position, const TextStyle& style) const;
    const RulerZoneStyle* stateFor(const RulerTick& tick, const std::optional<Band>& band) const;
    void paintBorder(QPainter& painter) const;
    std::optional<Band> highlightBand() const;
    QRectF bandRect(double start, double end) const;

    RulerPaintFields fields_;
    std::shared_ptr<RulerTextLayoutCache> cache_;
    double lastLength_ = 0;
    double thickness_ = 0;  // across the ruler, for the paint in progress
};

}  // namespace qp
