#pragma once

namespace qp {

// Gives every plain scroll area (QScrollArea, QGraphicsView, QAbstractScrollArea itself) an accessible
// interface that lists the same children as Qt's own (the viewport, each visible scroll bar's container,
// the visible corner widget) but answers a question about a child it no longer has with nothing. Qt's own
// interface takes the index on trust: a screen reader that counted the children a moment before a scroll
// bar hid then asks for a child past the list, and the application reads freed memory and crashes.
// Item views and text editors keep Qt's interfaces. Called once at start, before any window is shown.
void installScrollAreaAccessible();

}  // namespace qp
