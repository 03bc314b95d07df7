// Keyboard use of the kit's views: moving the focus inside a part of a window, the focus ring of a
// view that draws itself, the keys that press a focused control, and where the focus goes back to
// when a transient view (a menu) has opened something.
#pragma once

#include <QColor>
#include <QRectF>

#include "ui_kit/palette/palette.h"

class QKeyEvent;
class QPainter;
class QWidget;

namespace qp {

// Moves the focus to the next (or previous) widget inside `scope` that takes the focus by Tab,
// wrapping at its edges. False when there is none.
bool moveFocusWithin(QWidget* scope, bool next);

// Whether `widget` shows its focus ring now: it has the focus and the focus came by keyboard
// (a mouse user never sees the ring).
bool showsFocusRing(const QWidget* widget);
inline constexpr QRgb kFocusRingColor = Palette::kPrimary;
// Draws the 2-pixel ring just inside `rect`.
void paintFocusRing(QPainter& painter, const QRectF& rect, qreal radius);

// Space, Return or Enter without Ctrl, Alt or Meta, and not repeated by a held key: the keys that
// press a focused control.
bool isActivationKey(const QKeyEvent* event);

// A transient view (a menu panel) names the widget the focus belongs to once it is gone, so that
// a dialog opened from it gives the focus back there and not to the vanished view.
void setFocusReturnTarget(QWidget* transient, QWidget* target);
// `focus`, or the target named by the nearest transient view that holds it.
QWidget* focusReturnTarget(QWidget* focus);

// A focus scope is a page or dialog that takes the keyboard when a control inside it gives the
// focus up (Return in a field, a closed pop-up, a control that went away), so that the focus never
// falls to the window and the scope's shortcuts keep working.
void setFocusScope(QWidget* scope);
bool isFocusScope(const QWidget* widget);
// The nearest shown focus scope above `widget` (not `widget` itself); none outside every scope.
QWidget* enclosingFocusScope(const QWidget* widget);
// The first shown focus scope inside `root` (`root` itself included), depth first.
QWidget* focusScopeWithin(QWidget* root);
// `focus` gives up the keyboard: its enclosing focus scope takes it, or nothing keeps it when
// there is none.
void passFocusToScope(QWidget* focus);

}  // namespace qp
