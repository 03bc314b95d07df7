/*
 * Shows the label canvas and turns mouse, trackpad and touch input into changes to it. Mouse and
 * one-finger input pass through the pointer methods, which tell a tap from a drag; a drag or a
 * pinch then runs as scaleStart, scaleUpdate and scaleEnd, which move or resize items, pan or
 * zoom. The changes go to the tab's canvas state and its managers, and the view repaints when the
 * state it observes changes. The input handlers turn events away when the tab is read-only.
 */
#include "quillet_pro_pc/pages/edit_main/canvas/canvas_gesture_widget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTouchEvent>
#include <cmath>

#include "fluxon_module/canvas/canvas_state.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/render/canvas_background_layer.h"
#include "quillet_pro_pc/render/canvas_case_item_widget.h"
#include "quillet_pro_pc/render/item_renderers.h"
#include "quillet_pro_pc/utils/date_timer_service.h"
#include "quillet_pro_pc/widgets/canvas_scale_widget.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

namespace {

// Live dates tick with the application's shared one-second date ticker.
class SharedDateTicks : public DateTickSource {
  public:
    void addListener(const Listener& listener) override { DateTimerService::addListener(listener); }
    void removeListener(const Listener& listener) override { DateTimerService::removeListener(listener); }
};

SharedDateTicks& sharedDateTicks() {
    // One source for all views, created at first use and alive until the program ends, so it
    // outlasts the refreshers that use it.
    static SharedDateTicks ticks;
    return ticks;
}

}  // namespace

// ---- handle ranking --------------------------------------------------------------------------

GestureSelection CanvasGesturePriority::withCanvasGesturePriority(const GestureSelection& selection,
                                                                  const FindTabContext& ctx,
                                                                  CanvasGestureIntent intent) {
    if (!selection.item) {
        return selection;
    }
    using T = TapDirectionType;
    // Handles can overlap on a small item, and the first match in the list wins. A drag tries the
    // resize corner first; a tap tries copy before remove, so where both cover the point the item
    // is copied, not removed.
    static const T dragOrder[] = {T::bottomRight, T::topLeft, T::topRight, T::bottomLeft};
    static const T tapOrder[] = {T::topRight, T::bottomLeft, T::topLeft, T::bottomRight};
    const DrawAttributeItem& item = *selection.item;
    const bool realPicture = item.editType == EditType::picture && item.pictureItem.has_value();
    for (const T candidate : intent == CanvasGestureIntent::drag ? dragOrder : tapOrder) {
        // This corner acts only on a picture item that has picture data, the same condition
        // tapUp() uses. Skipping it lets another handle at that point match.
        if (candidate == T::bottomLeft && !realPicture) {
            continue;
        }
        if (DrawAttributeItemFind::isPointInside(item, ctx, selection.offset, candidate)) {
            if (candidate == selection.tapDirectionType) {
                return selection;
            }
            return GestureSelection{candidate, selection.item, selection.offset};
        }
    }
    // Outside all handles the original finding stands.
    return selection;
}

// ---- the view ----------------------------------------------------------------------------------

CanvasGestureWidget::CanvasGestureWidget(LabelTab& tab, QWidget* parent)
    : QWidget(parent), tab_(tab), state_(tab_.canvasState()) {
    setObjectName(QStringLiteral("CanvasGestureWidget"));
    // paintEvent() fills the whole rectangle, so Qt need not clear it beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setAttribute(Qt::WA_AcceptTouchEvents, true);
    // Move events then come only while a button is held, which is all that dragging needs.
    setMouseTracking(false);
    // Screen readers hear the canvas and what is selected on it.
    AccessibleDescriptor::of(this)
        .role(QAccessible::Canvas)
        .name([] { return translate(QStringLiteral("Label canvas")); })
        .description([this] {
            return translate(QStringLiteral("Selected items")) + QStringLiteral(": ") +
                   QString::number(state_->selectedList().size());
        });

    liveDates_ = std::make_unique<LiveDateRefresher>(sharedDateTicks(), [this](const QString&) { update(); });

    scaleControl_ = new CanvasScaleWidget(
        currentScalePercent(), [this] { changeScaleByPercent(5); }, [this] { changeScaleByPercent(-5); },
        [this] { tab_.canvasManager()->resetInitState(); }, true, true, this);
    refreshScaleControl();
    if (isReadOnly()) {
        // The zoom still shows; its buttons take no pointer input either.
        scaleControl_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        for (QWidget* child : scaleControl_->findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        }
    }

    connect(&state_->canvasScale(), &ObservableBase::changed, this, [this] {
        refreshScaleControl();
        update();
    });
    // QWidget::update has several overloads, so the one without arguments is picked explicitly.
    connect(&state_->canvasPosition(), &ObservableBase::changed, this, qOverload<>(&QWidget::update));
    connect(&state_->moving(), &ObservableBase::changed, this, qOverload<>(&QWidget::update));
    connect(&state_->canvasRotateDirection(), &ObservableBase::changed, this, qOverload<>(&QWidget::update));
    connect(&state_->drawListObservable(), &ObservableBase::changed, this, &CanvasGestureWidget::onItemsChanged);
    if (const auto save = tab_.saveState()) {
        connect(&save->canvasDataItem, &ObservableBase::changed, this, [this] {
            refreshBackground();
            refreshScaleControl();
            update();
        });
    }
    attachCanvasKey();
    // The connections report later changes only, so the background, the item cache and the live
    // dates are set up once by hand.
    refreshBackground();
    onItemsChanged();
}

CanvasGestureWidget::~CanvasGestureWidget() {
    // Another view of the same state may have put its own key there since; that one must stay.
    if (state_->canvasKey().view == this) {
        state_->canvasKey() = CanvasKey{};
    }
}

// Lets holders of the canvas state turn a global point into label coordinates without knowing this
// widget. The guarded pointer makes a leftover copy of the function return the origin after the
// view is gone.
void CanvasGestureWidget::attachCanvasKey() {
    QPointer<CanvasGestureWidget> self(this);
    state_->canvasKey() = CanvasKey{this, [self](const QPointF& global) {
                                        if (!self) {
                                            return QPointF();
                                        }
                                        return self->viewport().toLabel(self->mapFromGlobal(global));
                                    }};
}

// Built from the state at every call, so painting and coordinate conversion use the present
// position and scale.
CanvasViewport CanvasGestureWidget::viewport() const {
    CanvasViewport viewport;
    viewport.position = state_->canvasPosition().value();
    viewport.scale = state_->canvasScale().value();
    if (const auto save = tab_.saveState()) {
        viewport.label = save->paperStandardSize();
    }
    return viewport;
}

// A tab without a save state counts as editable.
bool CanvasGestureWidget::isReadOnly() const {
    const auto save = tab_.saveState();
    return save && save->isReadOnly();
}

void CanvasGestureWidget::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
    update();
}

// 100 percent is the manager's initial scale: with an initial 4, a scale of 5 is 125 percent. An
// initial scale of zero makes the quotient infinite or not a number, and 100 is returned.
int CanvasGestureWidget::currentScalePercent() const {
    const double init = tab_.canvasManager()->initScale();
    const double percent = state_->canvasScale().value() / init * 100;
    return std::isfinite(percent) ? int(std::lround(percent)) : 100;
}

// Starts from the rounded percentage, so steps land on whole numbers: 123.4 percent plus 5 becomes
// 128. With an initial scale of 4 that is 4 × 128 / 100 = 5.12.
void CanvasGestureWidget::changeScaleByPercent(int delta) {
    const auto manager = tab_.canvasManager();
    manager->setCanvasScale(manager->initScale() * (currentScalePercent() + delta) / 100.0);
}

void CanvasGestureWidget::refreshScaleControl() {
    if (!scaleControl_) {
        return;
    }
    const int percent = currentScalePercent();
    // Two separate flags despite the spacing: whether the percentage is below 300 and whether it
    // is above 5. At 300 the first is false, at 5 the second.
    scaleControl_->setScale(percent, percent<300, percent> 5);
    placeScaleControl();
}

void CanvasGestureWidget::placeScaleControl() {
    if (!scaleControl_) {
        return;
    }
    // Asked for each time, because new text in the control can change its size while its distance
    // from the lower right corner must stay the same.
    const QSize size = scaleControl_->sizeHint();
    scaleControl_->setGeometry(width() - kScaleControlMargin - size.width(),
                               height() - kScaleControlMargin - size.height(), size.width(), size.height());
}

void CanvasGestureWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeScaleControl();
}

void CanvasGestureWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Texts laid out in the interface's locale follow it.
        cache_.clear();
        update();
    }
    QWidget::changeEvent(event);
}

void CanvasGestureWidget::onItemsChanged() {
    QSet<QString> ids;
    QList<DrawAttributeItem> dates;
    for (const DrawItemRef& item : state_->drawList()) {
        ids.insert(item->id);
        if (item->editType == EditType::date) {
            dates.append(*item);
        }
    }
    // Drops cache entries of items no longer in the list. The date items are handed over as
    // copies, so the refresher learns of an edited date only through this call.
    cache_.retainOnly(ids);
    liveDates_->sync(dates);
    update();
}

void CanvasGestureWidget::refreshBackground() {
    const auto save = tab_.saveState();
    if (!save) {
        return;
    }
    geometry_ = CanvasInfoDataExt::geometry(save->canvasInfoModel());
    const QByteArray bytes =
        geometry_.background && geometry_.background->bytes ? *geometry_.background->bytes : QByteArray();
    const QString url = CanvasBackgroundLayer::pictureUrl(geometry_);
    // The geometry above is taken over in any case; decoding and fetching are repeated only when
    // the picture's bytes or address differ.
    if (bytes == backgroundBytes_ && url == backgroundUrl_) {
        return;
    }
    backgroundBytes_ = bytes;
    backgroundUrl_ = url;
    backgroundPicture_ = CanvasBackgroundLayer::bytesPicture(geometry_);
    if (!url.isEmpty()) {
        QPointer<CanvasGestureWidget> self(this);
        // The coroutine takes all it needs as parameters, which are copied into its frame.
        // Captures would live in the lambda object, which is gone once this function returns,
        // while the fetch may still be running.
        auto loading = [](QPointer<CanvasGestureWidget> self, CanvasGeometry geometry,
                          QString url) -> QCoro::Task<void> {
            auto fetching = CanvasBackgroundLayer::loadUrlPicture(std::move(geometry));
            QImage picture = co_await std::move(fetching);
            // If the address changed during the fetch, the late picture is dropped and does not
            // replace the newer one.
            if (self && self->backgroundUrl_ == url) {
                self->backgroundPicture_ = std::move(picture);
                self->update();
            }
        };
        (void)loading(self, geometry_, url);
    }
}

// ---- painting ----------------------------------------------------------------------------------

void CanvasGestureWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kGroundColor));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    paintLabel(painter, viewport());
}

void CanvasGestureWidget::paintLabel(QPainter& painter, const CanvasViewport& viewport) {
    const QSizeF label = viewport.label;
    // Written as a negation so that a scale that is not a number is refused too. A zero scale
    // would also leave the transform below without an inverse.
    if (label.isEmpty() || !(viewport.scale > 0)) {
        return;
    }
    QTransform labelTransform;
    // Points are scaled first and moved second: at scale 4 with the label's corner at (100, 50),
    // label point (10, 5) lands on pixel (140, 70).
    labelTransform.translate(viewport.labelTopLeft().x(), viewport.labelTopLeft().y());
    labelTransform.scale(viewport.scale, viewport.scale);

    // The label's ground, turned by the pending canvas rotation about its centre.
    painter.save();
    painter.setTransform(labelTransform);
    const int turns = state_->canvasRotateDirection().value();
    if (turns != 0) {
        // Moves the centre to the origin, turns by quarter circles and moves back; for a 40 × 30
        // label the fixed point is (20, 15).
        painter.translate(label.width() / 2, label.height() / 2);
        painter.rotate(90.0 * turns);
        painter.translate(-label.width() / 2, -label.height() / 2);
    }
    CanvasBackgroundLayer::paint(painter, geometry_, backgroundPicture_);
    // Ends the turn, so the items below are drawn without it.
    painter.restore();

    // The items in list order, each selected one with its frame right above it.
    ItemRenderContext context;
    context.showItemType = ShowItemType::canvas;
    context.clock = clock_;
    context.cache = &cache_;
    const bool moving = state_->moving().value();
    const bool several = state_->isMutSelected();
    const QRectF area = rect();
    // The window expressed in label coordinates, to compare with the items' bounds.
    const QRectF visible = labelTransform.inverted().mapRect(area);
    for (const DrawItemRef& item : state_->drawList()) {
        if (!item->isShow) {
            continue;
        }
        // Bounds after rotation are used, since a turned item can reach into view where its
        // unturned box does not. A selected item is painted even when outside.
        if (DrawAttributesItemArg::rotatedAabb(*item).intersects(visible) || item->selected) {
            painter.setTransform(labelTransform);
            CanvasCaseItemWidget::paint(painter, *item, context);
        }
        if (item->selected) {
            // The frame and mark lines get the viewport and work in screen pixels, so the label
            // transform must be off; the next item sets it again.
            painter.resetTransform();
            CanvasBeEditingWidget::paint(painter, *item, viewport);
            if (moving) {
                CanvasBeEditingMarkLineWidget::paint(painter, *item, viewport, area, several);
            }
        }
    }

    // The outline, 0.5 mm inside the label's edge: grey at half opacity, 0.8 px, 5 px dashes.
    painter.resetTransform();
    // An inset of 0.5 on each side takes 1 off both dimensions: a 40 × 30 label gives 39 × 29. A
    // label of 1 or less in either direction leaves no area, and the outline is skipped.
    const QRectF outline = viewport.toScreen(QRectF(QPointF(0.5, 0.5), label - QSizeF(1, 1)));
    if (outline.width() > 0 && outline.height() > 0) {
        paintDashedOutline(painter, outline, kOutlineColor, 0.8, 5, geometry_.isCircle());
    }
}

// ---- hit test and gestures -----------------------------------------------------------------------

GestureSelection CanvasGestureWidget::hitTest(const QPointF& globalPosition, CanvasGestureIntent intent) const {
    // The context wants a non-const widget, hence the cast in this const method.
    const FindTabContext ctx = tab_.drawManager()->findTabContext(const_cast<CanvasGestureWidget*>(this));
    const QPointF position = CanvasOffsetExt::toCanvasLocal(globalPosition, *state_);
    const GestureSelection found = CanvasStateFind::findGestureSelection(*state_, position, ctx);
    return CanvasGesturePriority::withCanvasGesturePriority(found, ctx, intent);
}

void CanvasGestureWidget::tapUp(const QPointF& global) {
    const GestureSelection selection = hitTest(global, CanvasGestureIntent::tap);
    const auto draw = tab_.drawManager();
    // Corners act as buttons only while something is selected. One that has no action for this
    // item leaves the switch, and the tap is then treated like any other on the canvas.
    if (state_->hasSelected() && selection.item) {
        const DrawAttributeItem& item = *selection.item;
        switch (selection.tapDirectionType) {
            case TapDirectionType::topLeft:
                // The editor's action removes it; without one the draw manager does it here.
                if (!Actions::invoke(this, std::any(LabelRemoveItemIntent{this, item}))) {
                    draw->remove(item);
                }
                return;
            case TapDirectionType::topRight:
                draw->copy(item);
                return;
            case TapDirectionType::bottomLeft:
                if (item.editType == EditType::picture && item.pictureItem) {
                    (void)draw->modifyPictureData(item, this);
                    return;
                }
                break;
            case TapDirectionType::bottomRight:
                // On a locked item this corner unlocks; on an unlocked one it only resizes by
                // dragging, so a tap there falls through.
                if (item.locked) {
                    draw->changeLock(false, item);
                    return;
                }
                break;
            default:
                break;
        }
    }
    // Also called without an item, when the tap hit none.
    draw->checkItemOrOutSide(selection.item);
}

// What the gesture grips is settled once, here, so a drag keeps its handle even when the pointer
// moves off it. The scale is remembered because a pinch factor is relative to its start.
void CanvasGestureWidget::scaleStart(const QPointF& focal) {
    state_->moving().setValue(true);
    gestureSelection_ = hitTest(focal, CanvasGestureIntent::drag);
    startScale_ = state_->canvasScale().value();
    lastFocalPoint_ = focal;
}

void CanvasGestureWidget::scaleUpdate(const QPointF& focal, int pointerCount, double scaleFactor) {
    state_->moving().setValue(true);
    if (pointerCount >= 2) {
        // Multiplies the scale from the start, not the current one, as the factor covers the whole
        // gesture: 4 with factor 1.5 gives 6. Using the current scale would compound it at each
        // event.
        tab_.canvasManager()->setCanvasScale(startScale_ * scaleFactor);
        return;
    }
    // Only the distance since the last event is applied: from (100, 100) to (103, 104) and on to
    // (105, 104) gives (3, 4) and then (2, 0).
    const QPointF delta = focal - lastFocalPoint_;
    lastFocalPoint_ = focal;
    // With nothing selected, the drag pans the canvas.
    if (!state_->hasSelected()) {
        state_->canvasPosition().setValue(state_->canvasPosition().value() + delta);
        return;
    }
    const auto draw = tab_.drawManager();
    if (gestureSelection_) {
        // Only the lower right corner resizes. A drag begun elsewhere moves the selection, even if
        // it began away from the item.
        if (gestureSelection_->tapDirectionType == TapDirectionType::bottomRight) {
            (void)draw->dragZoom(delta);
        } else {
            draw->move(delta, false, [] { AppToast::warning(translate(QStringLiteral("Locked and immovable"))); });
        }
    }
    state_->closeSheetController();
    state_->hideMenu();
}

void CanvasGestureWidget::scaleEnd(int pointerCount) {
    state_->moving().setValue(false);
    // A pinch changes no item, so it skips the closing call with zero distance that one-pointer
    // gestures make.
    if (state_->hasSelected() && pointerCount < 2 && gestureSelection_) {
        const auto draw = tab_.drawManager();
        switch (gestureSelection_->tapDirectionType) {
            case TapDirectionType::topRight:
                break;
            case TapDirectionType::bottomRight:
                (void)draw->zoomSize(true, QPointF());
                break;
            default:
                draw->move(QPointF());
                break;
        }
        gestureSelection_.reset();
    }
}

// Only records the press; whether it becomes a tap or a drag is decided by later movement.
void CanvasGestureWidget::pointerDown(const QPointF& global) {
    pointerDown_ = true;
    oneGesture_ = false;
    pressGlobal_ = global;
}

void CanvasGestureWidget::pointerMove(const QPointF& global) {
    if (!pointerDown_ || pinching_) {
        return;
    }
    if (!oneGesture_) {
        // Adds the horizontal and vertical distance: with a start distance of 10, moving by (6, 3)
        // is 9 and still a tap, while (6, 4) starts a drag. Once started, coming back does not
        // turn it into a tap again.
        if ((global - pressGlobal_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance()) {
            return;
        }
        oneGesture_ = true;
        // Starts at the press point, so the handle under the original press is taken and the first
        // update includes the distance already covered.
        scaleStart(pressGlobal_);
    }
    scaleUpdate(global, 1, 1);
}

void CanvasGestureWidget::pointerUp(const QPointF& global) {
    // A release after cancelPointer() ends here, so a press taken over by a pinch does not also
    // count as a tap.
    if (!pointerDown_) {
        return;
    }
    pointerDown_ = false;
    if (oneGesture_) {
        oneGesture_ = false;
        scaleEnd(1);
    } else if (!pinching_) {
        tapUp(global);
    }
}

// Closes a running drag without a tap. Pinches call it before their own scaleStart(), which would
// otherwise overwrite the selection the drag still has to finish with.
void CanvasGestureWidget::cancelPointer() {
    if (oneGesture_) {
        scaleEnd(1);
    }
    pointerDown_ = false;
    oneGesture_ = false;
}

void CanvasGestureWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isReadOnly()) {
        // Leaves the event to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    pointerDown(event->globalPosition());
}

void CanvasGestureWidget::mouseMoveEvent(QMouseEvent* event) {
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    event->accept();
    pointerMove(event->globalPosition());
}

void CanvasGestureWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || isReadOnly()) {
        event->ignore();
        return;
    }
    event->accept();
    pointerUp(event->globalPosition());
}

bool CanvasGestureWidget::nativeGesture(QNativeGestureEvent* event) {
    switch (event->gestureType()) {
        case Qt::BeginNativeGesture:
            cancelPointer();
            pinching_ = true;
            pinchFactor_ = 1;
            scaleStart(event->globalPosition());
            return true;
        case Qt::ZoomNativeGesture:
            if (!pinching_) {
                // Some platforms send the zoom steps without a beginning.
                cancelPointer();
                pinching_ = true;
                pinchFactor_ = 1;
                scaleStart(event->globalPosition());
            }
            // Each event carries the change since the previous one, so the steps are multiplied:
            // two of 0.1 give 1.1 × 1.1 = 1.21. The 2 passed below selects the zoom branch of
            // scaleUpdate().
            pinchFactor_ *= 1 + event->value();
            scaleUpdate(event->globalPosition(), 2, pinchFactor_);
            return true;
        case Qt::EndNativeGesture:
            if (pinching_) {
                pinching_ = false;
                scaleEnd(2);
            }
            return true;
        default:
            return false;
    }
}

bool CanvasGestureWidget::touch(QTouchEvent* event) {
    const QList<QEventPoint>& points = event->points();
    QList<QEventPoint> down;
    for (const QEventPoint& point : points) {
        // Points just lifted are still listed in the event, so they are left out of the count.
        if (point.state() != QEventPoint::Released) {
            down.append(point);
        }
    }
    if (event->type() == QEvent::TouchCancel) {
        cancelPointer();
        if (pinching_) {
            pinching_ = false;
            scaleEnd(2);
        }
        return true;
    }
    if (down.size() >= 2) {
        const QPointF a = down[0].globalPosition();
        const QPointF b = down[1].globalPosition();
        const double distance = std::hypot(a.x() - b.x(), a.y() - b.y());
        const QPointF focal = (a + b) / 2;
        // The first event with two points fixes the reference distance; later ones give the ratio,
        // so 100 growing to 150 is a factor of 1.5. A reference of zero would divide by zero, and
        // such a pinch does not zoom.
        if (!pinching_) {
            cancelPointer();
            pinching_ = true;
            touchStartDistance_ = distance;
            scaleStart(focal);
        } else if (touchStartDistance_ > 0) {
            scaleUpdate(focal, 2, distance / touchStartDistance_);
        }
        return true;
    }
    if (pinching_) {
        // The pinch ends when fewer than two points remain; the rest of the touch does nothing.
        if (down.isEmpty()) {
            // Runs when the last finger lifts. Until then pinching_ stays set, so a remaining
            // finger cannot start a drag, and a second one put down again continues from the first
            // reference distance.
            pinching_ = false;
            scaleEnd(2);
        }
        return true;
    }
    if (points.size() == 1) {
        // One finger takes the same path as the mouse, so taps and drags follow the same distance
        // rule.
        const QEventPoint& point = points.first();
        switch (point.state()) {
            case QEventPoint::Pressed:
                pointerDown(point.globalPosition());
                break;
            case QEventPoint::Updated:
                pointerMove(point.globalPosition());
                break;
            case QEventPoint::Released:
                pointerUp(point.globalPosition());
                break;
            default:
                break;
        }
    }
    return true;
}

bool CanvasGestureWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::NativeGesture:
            if (isReadOnly()) {
                return false;
            }
            if (nativeGesture(static_cast<QNativeGestureEvent*>(event))) {
                event->accept();
                return true;
            }
            // Gestures not handled above go on to the base class.
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            if (isReadOnly()) {
                event->ignore();
                return false;
            }
            // Qt sends the rest of a touch only if its beginning is accepted, and makes mouse
            // events out of touches nobody accepts. Accepting keeps one finger from being handled
            // twice.
            event->accept();
            return touch(static_cast<QTouchEvent*>(event));
        default:
            break;
    }
    return QWidget::event(event);
}

}  // namespace qp
