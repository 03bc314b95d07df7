/*
 * Converts screen distances and pointer positions into canvas units and decides which item, and
 * which part of it, a press hits. The zoom is read from the canvas state at each call, so results
 * follow zoom changes. A hit test collects candidates in one or two passes, lets filteredItem
 * choose one of them, and builds the result through GestureSelection::fromItem.
 */
#include "fluxon_module/canvas/find_tab_context.h"

#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_module/canvas/canvas_state.h"

namespace qp {

double FindTabContext::scale() const { return state_->canvasScale().value(); }

// Dividing by the zoom keeps the handle the same size on screen: 20 pixels are 10 canvas units at
// zoom 2 and 40 at zoom 0.5.
QSizeF FindTabContext::handleDot() const {
    const double s = scale();
    return QSizeF(kHandleSize / s, kHandleSize / s);
}

QString FindTabContext::toString() const {
    // The context is held by a QPointer, so "null" also appears once the object has been
    // destroyed.
    const QString contextText =
        context_ ? QString::fromLatin1(context_->metaObject()->className()) : QStringLiteral("null");
    return QStringLiteral("FindTabContext{context: %1, scale: %2}").arg(contextText).arg(scale());
}

QPointF OffsetScaleRestoreExt::toScale(const QPointF& offset, const FindTabContext& ctx) {
    return offset / ctx.scale();
}

QSizeF SizeScaleRestoreExt::toScale(const QSizeF& size, const FindTabContext& ctx) { return size / ctx.scale(); }

// The zoom is a double, so nothing is truncated: 5 at zoom 2 gives 2.5.
double IntScaleRestoreExt::toScale(int value, const FindTabContext& ctx) { return value / ctx.scale(); }

QMarginsF EdgeInsetsScaleRestoreExt::toScale(const QMarginsF& insets, const FindTabContext& ctx) {
    return EdgeInsetsScale::scaleIn(insets, ctx.scale());
}

QPointF CanvasOffsetExt::toCanvasLocal(const QPointF& globalPosition, const CanvasState& state) {
    state.context();  // throws while the view is not shown
    return state.canvasKey().mapFromGlobal(globalPosition);
}

GestureSelection GestureSelection::fromItem(const DrawAttributeItem& item, const QPointF& offset,
                                            const FindTabContext& ctx) {
    return GestureSelection{DrawAttributeItemFind::findTapDirectionType(item, offset, ctx), item, offset};
}

namespace {

bool isItemHandlePressed(const DrawAttributeItem& item, const QPointF& offset, const FindTabContext& ctx) {
    using DrawAttributeItemFind::isPointInside;
    return isPointInside(item, ctx, offset, TapDirectionType::topLeft) ||
           isPointInside(item, ctx, offset, TapDirectionType::topRight) ||
           (item.editType == EditType::picture && isPointInside(item, ctx, offset, TapDirectionType::bottomLeft)) ||
           isPointInside(item, ctx, offset, TapDirectionType::bottomRight);
}

// The topmost candidate, ordinary items first: anything but materials and filled shapes, then
// decals, then borders, then whatever is last.
std::optional<DrawAttributeItem> filteredItem(const DrawItemList& candidates) {
    // Guards the last() call at the end, which needs a non-empty list.
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    const auto lastWhere = [&](auto&& test) -> std::optional<DrawAttributeItem> {
        // Later items are painted on top, so the first match from the back is the topmost one.
        for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
            if (test(*it)) {
                return *it;
            }
        }
        return std::nullopt;
    };
    // The group outweighs the paint order: with a text below a border, the text wins. A shape
    // without its payload is not counted as a line and so is not ordinary.
    if (auto ordinary = lastWhere([](const DrawAttributeItem& i) {
            return !isMaterial(i.editType) &&
                   (i.editType != EditType::shape || (i.shapeItem && VeKShapeItemArg::isLine(*i.shapeItem)));
        })) {
        return ordinary;
    }
    if (auto decal = lastWhere([](const DrawAttributeItem& i) { return i.editType == EditType::decal; })) {
        return decal;
    }
    if (auto border = lastWhere([](const DrawAttributeItem& i) { return i.editType == EditType::border; })) {
        return border;
    }
    // Only shapes that are not lines can be left here, since the searches above would have
    // returned anything else.
    return candidates.last();
}

}  // namespace

GestureSelection CanvasStateFind::findGestureSelection(const CanvasState& state, const QPointF& offset,
                                                       const FindTabContext& ctx) {
    DrawItemList candidates;
    if (state.hasSelected()) {
        for (const DrawAttributeItem& item : state.selectedList()) {
            if (isItemHandlePressed(item, offset, ctx)) {
                candidates.append(item);
            }
        }
    }
    // Runs only if no handle of a selected item was hit, so such a handle wins even when another
    // item covers it.
    if (candidates.isEmpty()) {
        for (const DrawItemRef& item : state.drawList()) {
            if (item->isShow && !DrawAttributesItemArg::isMultipleBox(*item) &&
                DrawAttributeItemFind::isPointInside(*item, ctx, offset)) {
                candidates.append(*item);
            }
        }
    }
    // Both passes end here, so when handles of several selected items overlap, the same group
    // order decides between them.
    if (const std::optional<DrawAttributeItem> item = filteredItem(candidates)) {
        return GestureSelection::fromItem(*item, offset, ctx);
    }
    return GestureSelection{TapDirectionType::outSide, std::nullopt, offset};
}

}  // namespace qp
