// The toast and loading overlay service of a window: one toast at a time (a new one takes the
// place of the visible one) and one modal loading overlay that takes all pointer input.
#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include "ui_kit/overlay/completion.h"

class QWidget;

namespace qp {

// Makes an overlay view: (host window, message, host window) -> view, or nullptr for "none".
using OverlayViewBuilder = std::function<QWidget*(QWidget* context, const QString& message, QWidget* child)>;

class SmartDialog {
  public:
    static constexpr int kDefaultToastMs = 2000;
    // The service's own mask when the caller names none: black at 46 % opacity.
    static QColor defaultMask() { return QColor(0, 0, 0, 117); }

    // Makes `host` (a top-level window) the place where toasts and the loading overlay appear;
    // `toastBuilder` and `loadingBuilder` are the app-wide looks.
    static void install(QWidget* host, OverlayViewBuilder toastBuilder, OverlayViewBuilder loadingBuilder);
    static QWidget* host();

    // `alignment`: each axis from -1 (left/top) to 1 (right/bottom). No display time: 2 s.
    static void showToast(const QString& message, QPointF alignment, std::optional<int> displayTimeMs,
                          OverlayViewBuilder builder = {});
    static QWidget* currentToast();
    static void dismissToast();

    // Completes when the overlay is closed.
    static Completion<std::monostate> showLoading(std::optional<QColor> maskColor, const QString& message);
    static bool isLoadingShown();
    static QWidget* loadingOverlay();
    // Closes the overlay when one is shown; the result completes when it is gone (at once when none).
    static Completion<std::monostate> dismissLoading();

    // Puts the toast and loading layers back on top of the host's other children (a dialog opened
    // after them would otherwise cover them).
    static void raiseLayers();
};

}  // namespace qp
