// A paint device that records what a QPainter asks its engine to draw: one record per engine call,
// with the pen, brush and transform in force. Tests read the exact geometry of lines, paths, rects
// and text instead of guessing it from anti-aliased pixels, and can count draw calls.
#pragma once

#include <QBrush>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>

namespace qp::test {

// `kind` tells which geometry field is filled; the others stay empty. Polygon and other records
// carry no geometry at all, only the state they were drawn with. Coordinates are those given
// before `transform`, so map them through it to get device positions.
struct PaintRecord {
    enum class Kind { lines, path, rects, text, polygon, other };
    Kind kind = Kind::other;
    QPen pen;
    QBrush brush;
    QTransform transform;
    QList<QLineF> lines;
    QPainterPath path;
    QList<QRectF> rects;
    QString text;
    QPointF textBaseline;  // in the painter's coordinates before `transform`
    QFont font;
};

// QPainter reports state changes through updateState() before the draw call they affect. The
// engine keeps the latest values and record() copies them into each new record, so later changes
// to the painter do not alter earlier records.
class RecordingPaintEngine : public QPaintEngine {
  public:
    // Claiming every feature keeps QPainter from emulating what it believes the engine lacks,
    // which would turn the calls into other shapes or already transformed ones.
    RecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QList<PaintRecord> records;

    // The records are not cleared here, so several painters used one after another on the same
    // device add to one list.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Only the parts flagged dirty are taken over; the rest keep their value from earlier updates.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyPen) {
            pen_ = state.pen();
        }
        if (state.state() & QPaintEngine::DirtyBrush) {
            brush_ = state.brush();
        }
        if (state.state() & QPaintEngine::DirtyTransform) {
            transform_ = state.transform();
        }
        if (state.state() & QPaintEngine::DirtyFont) {
            font_ = state.font();
        }
    }

    // One call makes one record however many lines it holds: three lines drawn together give one
    // record with three entries. The base class converts integer lines and sends them here as
    // well, as it does for rects.
    void drawLines(const QLineF* lines, int count) override {
        PaintRecord r = record(PaintRecord::Kind::lines);
        for (int i = 0; i < count; ++i) {
            r.lines.append(lines[i]);
        }
        records.append(r);
    }
    void drawPath(const QPainterPath& path) override {
        PaintRecord r = record(PaintRecord::Kind::path);
        r.path = path;
        records.append(r);
    }
    void drawRects(const QRectF* rects, int count) override {
        PaintRecord r = record(PaintRecord::Kind::rects);
        for (int i = 0; i < count; ++i) {
            r.rects.append(rects[i]);
        }
        records.append(r);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        PaintRecord r = record(PaintRecord::Kind::text);
        r.text = item.text();
        r.textBaseline = p;
        // Replaces the font that record() took from the painter state with the one the text item
        // is really drawn in.
        r.font = item.font();
        records.append(r);
    }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {
        records.append(record(PaintRecord::Kind::polygon));
    }
    // Pixmaps are only counted; neither the image nor its rectangles are kept.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {
        records.append(record(PaintRecord::Kind::other));
    }

    QList<PaintRecord> ofKind(PaintRecord::Kind kind) const {
        QList<PaintRecord> found;
        for (const PaintRecord& r : records) {
            if (r.kind == kind) {
                found.append(r);
            }
        }
        return found;
    }

  private:
    PaintRecord record(PaintRecord::Kind kind) const {
        PaintRecord r;
        r.kind = kind;
        r.pen = pen_;
        r.brush = brush_;
        r.transform = transform_;
        r.font = font_;
        return r;
    }

    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    QFont font_;
};

class RecordingPaintDevice : public QPaintDevice {
  public:
    RecordingPaintDevice(int width, int height) : width_(width), height_(height) {}
    ~RecordingPaintDevice() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }
    // A mutable reference, so a test can clear the list between two paintings.
    QList<PaintRecord>& records() { return engine_.records; }
    QList<PaintRecord> ofKind(PaintRecord::Kind kind) const { return engine_.ofKind(kind); }

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return width_;
            case PdmHeight:
                return height_;
            case PdmWidthMM:
                // Matches the 96 dpi reported below: 960 pixels are 10 inches, or 254 mm. The
                // multiplication comes first to keep the integer division precise, so 100 pixels
                // give 25400 / 960 = 26.
                return width_ * 254 / 960;
            case PdmHeightMM:
                return height_ * 254 / 960;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            // The ratio of 1 in Qt's fixed-point scale.
            case PdmDevicePixelRatioScaled:
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return QPaintDevice::metric(m);
        }
    }

  private:
    int width_;
    int height_;
    // Mutable because paintEngine() is const yet has to hand out a non-const engine.
    mutable RecordingPaintEngine engine_;
};

}  // namespace qp::test
