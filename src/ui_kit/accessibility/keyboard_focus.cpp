/*
 * Works out where the keyboard focus goes and draws its ring, keeping what it has to remember on
 * the widgets themselves. A return target sits in a child object of the transient view and is
 * found again by object name; a focus scope is marked by a dynamic property. focusReturnTarget()
 * and enclosingFocusScope() climb the parent chain to find them, so nothing has to be unregistered
 * when a view is destroyed.
 */
#include "ui_kit/accessibility/keyboard_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace qp {

bool moveFocusWithin(QWidget* scope, bool next) {
    if (!scope) {
        return false;
    }
    QList<QWidget*> chain;
    for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        // The bit test also accepts StrongFocus and WheelFocus, since both contain TabFocus.
        if (scope->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(scope) && w->isEnabled()) {
            chain.append(w);
        }
    }
    if (chain.isEmpty()) {
        return false;
    }
    const int current = static_cast<int>(chain.indexOf(QApplication::focusWidget()));
    int index;
    if (current < 0) {
        index = next ? 0 : static_cast<int>(chain.size()) - 1;
    } else {
        // Adding the size keeps the left side of the modulo from going negative: with three
        // entries, going back from 0 gives (0 - 1 + 3) % 3 = 2.
        index = (current + (next ? 1 : -1) + static_cast<int>(chain.size())) % static_cast<int>(chain.size());
    }
    chain.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool showsFocusRing(const QWidget* widget) {
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(kFocusRingColor), 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-pixel pen is centred on its path, so an inset of 1 keeps the whole stroke inside
    // `rect`. The corner radius shrinks by the same 1 but never below 0.
    const QRectF inner = rect.adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(inner, std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    painter.restore();
}

bool isActivationKey(const QKeyEvent* event) {
    if (!event || event->isAutoRepeat() ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        return false;
    }
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

namespace {

// Owned by the transient view as its child, so it is destroyed with it, while the QPointer turns
// null if the target goes first. The class has no Q_OBJECT, so it is looked up by object name and
// checked with dynamic_cast.
class FocusReturnLink : public QObject {
  public:
    FocusReturnLink(QWidget* transient, QWidget* target) : QObject(transient), target(target) {
        setObjectName(QStringLiteral("qp_focus_return"));
    }
    QPointer<QWidget> target;
};

}  // namespace

void setFocusReturnTarget(QWidget* transient, QWidget* target) {
    if (!transient) {
        return;
    }
    auto* link = dynamic_cast<FocusReturnLink*>(
        transient->findChild<QObject*>(QStringLiteral("qp_focus_return"), Qt::FindDirectChildrenOnly));
    if (link) {
        link->target = target;
    } else {
        new FocusReturnLink(transient, target);
    }
}

QWidget* focusReturnTarget(QWidget* focus) {
    // A target may sit in another transient view (a sub-menu's target is its parent menu's):
    // follow the links, a few at most.
    for (int hops = 0; focus && hops < 8; ++hops) {
        FocusReturnLink* link = nullptr;
        for (QWidget* w = focus; w && !link; w = w->parentWidget()) {
            link = dynamic_cast<FocusReturnLink*>(
                w->findChild<QObject*>(QStringLiteral("qp_focus_return"), Qt::FindDirectChildrenOnly));
        }
        if (!link) {
            return focus;
        }
        // A target that has been destroyed ends the walk with null. The hop limit also stops links
        // that lead back to one another.
        focus = link->target;
    }
    return focus;
}

namespace {
constexpr char kFocusScopeProperty[] = "qp_focusScope";

bool canTakeFocus(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}
}  // namespace

// Only sets the mark. The searches below also require a focus policy other than NoFocus, which is
// not set here.
void setFocusScope(QWidget* scope) {
    if (scope) {
        scope->setProperty(kFocusScopeProperty, true);
    }
}

bool isFocusScope(const QWidget* widget) { return widget && widget->property(kFocusScopeProperty).toBool(); }

QWidget* enclosingFocusScope(const QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (isFocusScope(w) && canTakeFocus(w)) {
            return w;
        }
    }
    return nullptr;
}

QWidget* focusScopeWithin(QWidget* root) {
    if (!root || !root->isVisible()) {
        return nullptr;
    }
    if (isFocusScope(root) && canTakeFocus(root)) {
        return root;
    }
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A child that is a window of its own is skipped together with everything inside it.
        if (widget && !widget->isWindow()) {
            if (QWidget* found = focusScopeWithin(widget)) {
                return found;
            }
        }
    }
    return nullptr;
}

void passFocusToScope(QWidget* focus) {
    if (!focus) {
        return;
    }
    if (QWidget* scope = enclosingFocusScope(focus)) {
        scope->setFocus(Qt::OtherFocusReason);
    } else {
        focus->clearFocus();
    }
}

}  // namespace qp
