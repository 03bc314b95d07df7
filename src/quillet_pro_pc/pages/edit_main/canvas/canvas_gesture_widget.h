// The work area of a label tab: the label at the tab's zoom and offset on a grey ground (its
// background, its items through the one item painter, a dashed outline, round for a circle
// label), the editing frames and guide lines of the selection, and the zoom control in the
// bottom-right corner. Pointer input becomes selection, the corner-handle actions, moving,
// resizing, panning and zooming, all through the tab's draw manager and canvas manager.
//
// A press and release within the platform's drag distance is a tap; more movement is the
// one-pointer gesture. A pinch is the platform's native zoom gesture (touchpads) or two touch
// points. A drag or resize writes one undo record, at its end; panning and zooming write none.
// While the tab's template is read-only the canvas ignores all pointer input, and still shows the
// label and its zoom.
#pragma once

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_module/canvas/find_tab_context.h"
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_overlays.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_intents.h"
#include "quillet_pro_pc/render/item_render_cache.h"
#include "ui_kit/palette/palette.h"

class QNativeGestureEvent;
class QTouchEvent;

namespace qp {

class CanvasScaleWidget;
class CanvasState;
class LabelTab;
class LiveDateRefresher;

// Which gesture asks for the ranking of the corner handles.
enum class CanvasGestureIntent { tap, drag };

namespace CanvasGesturePriority {
// Re-ranks the hit handle of an item for the gesture: a drag prefers resize, remove, copy, re-edit;
// a tap copy, re-edit, remove, resize (re-edit only on pictures).
GestureSelection withCanvasGesturePriority(const GestureSelection& selection, const FindTabContext& ctx,
                                           CanvasGestureIntent intent);
}  // namespace CanvasGesturePriority

class CanvasGestureWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kGroundColor = Palette::kCanvasGround;
    static constexpr QRgb kOutlineColor = Palette::kCanvasOutline;
    static constexpr int kScaleControlMargin = 20;

    explicit CanvasGestureWidget(LabelTab& tab, QWidget* parent = nullptr);
    ~CanvasGestureWidget() override;

    LabelTab& tab() const { return tab_; }
    CanvasScaleWidget* scaleControl() const { return scaleControl_; }
    // Where the label lies now.
    CanvasViewport viewport() const;
    // The item and handle under a global position, ranked for the gesture.
    GestureSelection hitTest(const QPointF& globalPosition, CanvasGestureIntent intent) const;
    // The zoom in percent of the label size's initial zoom, rounded.
    int currentScalePercent() const;
    // Sets the zoom to the initial zoom x (current percent + delta) / 100 (clamped by the canvas
    // manager).
    void changeScaleByPercent(int delta);
    bool isReadOnly() const;

    // The painters' per-item cache (tests and benchmarks).
    ItemRenderCache& renderCache() { return cache_; }
    // The clock of live dates; the current local time when unset.
    void setClock(std::function<QDateTime()> clock);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // The gesture's steps, in global coordinates.
    void tapUp(const QPointF& global);
    void scaleStart(const QPointF& focal);
    void scaleUpdate(const QPointF& focal, int pointerCount, double scaleFactor);
    void scaleEnd(int pointerCount);
    void pointerDown(const QPointF& global);
    void pointerMove(const QPointF& global);
    void pointerUp(const QPointF& global);
    void cancelPointer();
    bool nativeGesture(QNativeGestureEvent* event);
    bool touch(QTouchEvent* event);

    void attachCanvasKey();
    void placeScaleControl();
    void refreshScaleControl();
    void onItemsChanged();
    void refreshBackground();
    void paintLabel(QPainter& painter, const CanvasViewport& viewport);

    LabelTab& tab_;
    std::shared_ptr<CanvasState> state_;
    ItemRenderCache cache_;
    std::function<QDateTime()> clock_;
    std::unique_ptr<LiveDateRefresher> liveDates_;
    CanvasScaleWidget* scaleControl_ = nullptr;  // a child

    // The background picture and what it was made from.
    CanvasGeometry geometry_;
    QByteArray backgroundBytes_;
    QString backgroundUrl_;
    QImage backgroundPicture_;

    // The current gesture.
    double startScale_ = 0;
    QPointF lastFocalPoint_;
    std::optional<GestureSelection> gestureSelection_;
    bool pointerDown_ = false;
    bool oneGesture_ = false;
    QPointF pressGlobal_;
    // Two-pointer zoom: running, its accumulated factor, and the touch points' first distance.
    bool pinching_ = false;
    double pinchFactor_ = 1;
    double touchStartDistance_ = 0;
};

}  // namespace qp
