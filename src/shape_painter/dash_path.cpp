/*
 * Cuts a path into dashes by walking each contour and copying the pieces under the even pattern
 * entries.
 */
#include "shape_painter/dash_path.h"

#include <algorithm>

#include "fluxon_component/extensions/path_contour.h"

namespace qp {

QPainterPath DashPath::dashStylePath(const QPainterPath& path, const QList<double>& pattern) {
    // Without a positive entry the walk below would never advance, and an empty pattern would
    // divide by zero.
    const bool drawsSomething = std::any_of(pattern.begin(), pattern.end(), [](double len) { return len > 0; });
    if (!drawsSomething) {
        return path;
    }
    const qsizetype n = pattern.size();
    QPainterPath dashed;
    for (const PathContour& contour : PathContour::of(path)) {
        const double length = contour.length();
        double d = 0;
        // The pattern starts anew on each contour, and i keeps counting past its end. With {3} on
        // a length of 10, the dashes are 0 to 3 and 6 to 9.
        for (qsizetype i = 0; d < length; ++i) {
            double len = pattern[i % n];
            if (!(len > 0)) {
                // A skipped entry still uses up its index, so {4, 0} gives dashes that touch.
                continue;
            }
            len = std::min(len, length - d);
            if (len <= 0) {
                break;
            }
            if (i % 2 == 0) {
                contour.appendPiece(dashed, d, d + len);
            }
            d += len;
        }
    }
    return dashed;
}

}  // namespace qp
