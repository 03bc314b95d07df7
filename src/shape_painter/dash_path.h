// Dashing a path along a pattern of lengths, alternately drawn and skipped.
#pragma once

#include <QList>
#include <QPainterPath>

namespace qp::DashPath {

// The drawn pieces of `path` under `pattern`, each started with a move. Every contour starts the
// pattern afresh at its own start point; the step counter, not the place in the pattern, decides
// what is drawn (even steps are dashes, odd steps gaps), so a one-element pattern gives equal dashes
// and gaps and an odd-length pattern swaps the role of each element on every second repetition.
// Elements that are not above 0 are skipped without moving. A pattern that is empty or has no
// element above 0 draws the path solid: `path` itself is returned.
QPainterPath dashStylePath(const QPainterPath& path, const QList<double>& pattern);

}  // namespace qp::DashPath
