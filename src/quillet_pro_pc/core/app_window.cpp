#include "quillet_pro_pc/core/app_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "fluxon_component/platform/screen_adapter.h"
#include "quillet_pro_pc/config/app_config.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

AppWindow::AppWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quillet Pro"));
    // A window (frame) for assistive technology, named by its title.
    AccessibleDescriptor::of(this).role(QAccessible::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void AppWindow::setAlwaysOnTop(bool onTop) {
    alwaysOnTop_ = onTop;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) {
        show();  // changing window flags hides the window
    }
}

void AppWindow::setContent(QWidget* content) {
    if (content_) {
        content_->deleteLater();
    }
    content_ = content;
    layout()->addWidget(content);
    // The first paint of any part of the content is its first frame. Whether the content itself is
    // painted depends on what covers it, so every paint of the application is looked at until then.
    contentShown_ = false;
    qApp->installEventFilter(this);
}

void AppWindow::afterFirstFrame(QObject* context, std::function<void()> step) {
    if (contentShown_ || !isVisible()) {
        step();
        return;
    }
    firstFrameSteps_.emplace_back(context, std::move(step));
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && !contentShown_ && content_ && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == content_ || content_->isAncestorOf(widget)) {
            contentShown_ = true;
            qApp->removeEventFilter(this);
            // Queued: the frame is handed to the window system once this paint round ends.
            QMetaObject::invokeMethod(this, &AppWindow::runFirstFrameSteps, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppWindow::runFirstFrameSteps() {
    auto steps = std::exchange(firstFrameSteps_, {});
    for (auto& [context, step] : steps) {
        if (context) {
            step();
        }
    }
}

void AppWindow::closeEvent(QCloseEvent* event) {
    if (preventClose_) {
        event->ignore();
        emit closeRequested();
        return;
    }
    QWidget::closeEvent(event);
}

namespace {
WindowManager*& windowManagerSlot() {
    static WindowManager* manager = nullptr;
    return manager;
}
}  // namespace

WindowManager& WindowManager::instance() {
    if (!windowManagerSlot()) {
        windowManagerSlot() = new WindowManager();
    }
    return *windowManagerSlot();
}

void WindowManager::reset() {
    if (windowManagerSlot()) {
        delete windowManagerSlot()->window_.data();
        delete windowManagerSlot();
        windowManagerSlot() = nullptr;
    }
}

AppWindow* WindowManager::window() {
    if (!window_) {
        window_ = new AppWindow();
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return window_;
}

QSizeF WindowManager::primaryDisplaySize() const {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        return QSizeF(screen->availableGeometry().size());
    }
    return {1280, 800};
}

void WindowManager::setOptions(const WindowOptions& options) {
    options_ = options;
    AppWindow* w = window();
    const QSizeF screen = primaryDisplaySize();
    w->setMinimumSize(options.minimumSize.toSize());
    // The window opens at least at its minimum size, never beyond the screen.
    const QSize size = options.size.expandedTo(options.minimumSize).boundedTo(screen).toSize();
    w->resize(size);
    if (options.center) {
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            const QRect area = s->availableGeometry();
            w->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
}

void WindowManager::showAndFocusWhenReady() {
    // The window is ready to show once its options are applied: it is shown and focused now, so it is on
    // the screen while the rest of the start-up runs and the first view is built into it.
    AppWindow* w = window();
    w->show();
    w->raise();
    w->activateWindow();
    // Layouts sized from the "screen" (the editor's free work area, the initial zoom) follow the
    // window the application runs in.
    ScreenAdapter::instance().followWindow(w->windowHandle());
}

}  // namespace qp
