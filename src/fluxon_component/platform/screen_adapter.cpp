/*
 * Answers which screen size layouts adapt to by trying its sources afresh on each metrics() call.
 * Nothing is cached, so a resized window shows up in the next call, but callers aren't notified of
 * it.
 */
#include "fluxon_component/platform/screen_adapter.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace qp {

ScreenAdapter& ScreenAdapter::instance() {
    static ScreenAdapter adapter;
    return adapter;
}

ScreenMetrics ScreenAdapter::metrics() const {
    if (override_) {
        return *override_;
    }
    // The QPointer turns null when the window is destroyed, and an empty size falls through to the
    // screen.
    if (window_ && !window_->size().isEmpty()) {
        return {QSizeF(window_->size()), 0.0};
    }
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect full = screen->geometry();
            const QRect available = screen->availableGeometry();
            // With the screen's top at 0 and the available area's at 25, the inset is 25.
            return {QSizeF(full.size()), static_cast<double>(std::max(0, available.top() - full.top()))};
        }
    }
    return {QSizeF(kDesignWidth, kDesignHeight), 0.0};
}

void ScreenAdapter::setOverride(std::optional<ScreenMetrics> metrics) { override_ = metrics; }

void ScreenAdapter::followWindow(QWindow* window) { window_ = window; }

}  // namespace qp
