// The application's toasts and loading overlay on top of the overlay service, with the app-wide
// builders that give them their look.
#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QPointF>
#include <optional>

#include "ui_kit/overlay/smart_dialog.h"

namespace qp {

struct ShowToastOptions {
    QPointF alignment{0, 0};
    OverlayViewBuilder builder;
    std::optional<int> displayTimeMs;
};

class KWSmartDialogUtils {
  public:
    // Set once by the start-up sequence; unset until then. Kept in the DependencyContainer (its reset
    // removes them).
    static OverlayViewBuilder& customToastBuilder();
    static OverlayViewBuilder& customLoadingBuilder();
    static std::optional<QColor> defaultMaskColor;

    static void showToast(const QString& message, ShowToastOptions options = {});
    // Completes when the overlay is closed.
    static QCoro::Task<void> showLoading(std::optional<QColor> maskColor = std::nullopt,
                                         std::optional<QString> message = std::nullopt);
    // Closes the loading overlay when one is shown (and nothing else); completes when it is gone.
    static QCoro::Task<void> dismissLoading();

    // Installs the overlay host on the root window `child` with the app-wide builders and gives
    // `child` back.
    using RootBuilder = std::function<QWidget*(QWidget* context, QWidget* child)>;
    static RootBuilder builder();

    // The app-wide looks (custom builder first, else the default view).
    static QWidget* buildToastView(QWidget* context, const QString& message, QWidget* child);
    static QWidget* buildLoadingView(QWidget* context, const QString& message, QWidget* child);
    static QWidget* defaultToastView(const QString& message);
    static QWidget* defaultLoadingView(const QString& message);
    // Whether the application uses its dark look (the default views then use a grey ground).
    static bool darkTheme;
};

}  // namespace qp
