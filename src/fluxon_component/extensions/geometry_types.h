// Small geometry values that Qt has no type for. Edge insets are QMarginsF (left, top, right, bottom).
#pragma once

namespace qp {

// Placement inside a box: x and y each run from -1 (left or top) through 0 (centre) to 1 (right or bottom).
struct Alignment {
    double x = 0.0;
    double y = 0.0;

    static constexpr Alignment topLeft() { return {-1.0, -1.0}; }
    static constexpr Alignment topRight() { return {1.0, -1.0}; }
    static constexpr Alignment centerLeft() { return {-1.0, 0.0}; }
    static constexpr Alignment center() { return {0.0, 0.0}; }
    static constexpr Alignment centerRight() { return {1.0, 0.0}; }
    static constexpr Alignment bottomLeft() { return {-1.0, 1.0}; }
    static constexpr Alignment bottomRight() { return {1.0, 1.0}; }

    bool operator==(const Alignment&) const = default;
};

// One circular radius for each of the four corners.
struct BorderRadius {
    double topLeft = 0.0;
    double topRight = 0.0;
    double bottomLeft = 0.0;
    double bottomRight = 0.0;

    static constexpr BorderRadius circular(double radius) { return {radius, radius, radius, radius}; }

    bool operator==(const BorderRadius&) const = default;
};

}  // namespace qp
