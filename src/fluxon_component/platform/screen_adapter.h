// Screen adaptation: lengths designed for a 1920 x 1080 screen scaled to the current screen.
#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWindow>
#include <optional>

namespace qp {

struct ScreenMetrics {
    QSizeF logicalSize;     // logical screen size in device-independent pixels
    double topInset = 0.0;  // height of the system bar at the top of the screen (menu bar)

    bool operator==(const ScreenMetrics&) const = default;
};

class ScreenAdapter {
  public:
    static constexpr double kDesignWidth = 1920.0;
    static constexpr double kDesignHeight = 1080.0;

    static ScreenAdapter& instance();

    // The metrics in use: the override when one is set, else the application window's client area
    // once one is followed, else the primary screen of a running GUI application, else the design
    // size with no top inset. A desktop window's own title bar lies outside its client area, so a
    // followed window has no top inset.
    ScreenMetrics metrics() const;

    // Follows the application window: its current size is the "screen" the layouts adapt to (what
    // a full-screen mobile layout calls the screen is the window on the desktop). None, or the
    // window's end, goes back to the primary screen.
    void followWindow(QWindow* window);

    // Fixes the metrics (tests, or a window that wants to adapt to its own screen); none goes back
    // to reading the primary screen.
    void setOverride(std::optional<ScreenMetrics> metrics);

  private:
    ScreenAdapter() = default;
    std::optional<ScreenMetrics> override_;
    QPointer<QWindow> window_;
};

}  // namespace qp
