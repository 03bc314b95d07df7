/*
 * Shows one toast and one modal loading overlay as child layers of a host window, all tracked in a
 * single shared state record. Without an installed host the active window is used, and without
 * that a request ends with a warning. An event filter on the installed host keeps the layers at
 * its size and above children added later. A toast view goes from its builder into the toast
 * layer, which drops it when its timer fires. A loading layer stays until it is dismissed,
 * replaced or destroyed, and that completes the result its caller holds.
 */
#include "ui_kit/overlay/smart_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "fluxon_component/timing/timer_source.h"

namespace qp {

namespace {

// Places `view` inside `area` by an alignment whose axes run from -1 to 1.
QRect alignedRect(const QRect& area, const QSize& size, QPointF alignment) {
    // The alignment picks a share of the free space beside the view: for a 200 wide view in an 800
    // wide area, -1 gives 0, 0 gives 300 and 1 gives 600.
    const qreal x = area.left() + (alignment.x() + 1) / 2 * (area.width() - size.width());
    const qreal y = area.top() + (alignment.y() + 1) / 2 * (area.height() - size.height());
    return QRect(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))), size);
}

// Takes the size hint, cut down to the area. The width is limited first because wrapped text grows
// taller in a narrower box; the height is then asked for that width, from the view itself or else
// from its layout.
QSize fittedSize(QWidget* view, const QSize& area) {
    QSize hint = view->sizeHint();
    int width = std::min(hint.width(), area.width());
    int height = hint.height();
    if (view->hasHeightForWidth()) {
        height = view->heightForWidth(width);
    } else if (view->layout() && view->layout()->hasHeightForWidth()) {
        height = view->layout()->totalHeightForWidth(width);
    }
    return QSize(std::max(0, width), std::min(std::max(0, height), area.height()));
}

// Lies over the entire host but lets pointer input through, so the window stays usable under a
// toast. It is hidden and reused between toasts.
class ToastLayer : public QWidget {
  public:
    explicit ToastLayer(QWidget* host) : QWidget(host) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(host->rect());
        hide();
    }

    void show(QWidget* view, QPointF alignment, int displayMs) {
        // Ends the earlier toast and its timer first; an old timer left running would cut the new
        // toast short.
        clear();
        view_ = view;
        alignment_ = alignment;
        view_->setParent(this);
        view_->setAttribute(Qt::WA_TransparentForMouseEvents);
        place();
        view_->show();
        QWidget::show();
        raise();
        timer_ = TimerSource::current().createTimer();
        QObject::connect(timer_.get(), &KitTimer::timeout, this, [this] {
            // The timer is the sender: end it from the event loop.
            if (timer_) {
                timer_.release()->deleteLater();
            }
            clear();
        });
        timer_->start(displayMs, true);
    }

    void clear() {
        if (timer_) {
            timer_->stop();
            timer_.release()->deleteLater();
        }
        if (view_) {
            view_->hide();
            view_->deleteLater();
            view_ = nullptr;
        }
        hide();
    }

    QWidget* view() const { return view_; }

    void place() {
        setGeometry(parentWidget()->rect());
        if (view_) {
            view_->setGeometry(alignedRect(rect(), fittedSize(view_, size()), alignment_));
        }
    }

  private:
    QPointer<QWidget> view_;
    QPointF alignment_;
    std::unique_ptr<KitTimer> timer_;
};

// The mask with optional content centred in it. Without content only the mask shows, but pointer
// input is still held back.
class LoadingLayer : public QWidget {
  public:
    LoadingLayer(QWidget* host, QColor mask, QWidget* content, Completion<std::monostate> done)
        : QWidget(host), mask_(mask), content_(content), done_(std::move(done)) {
        setGeometry(host->rect());
        setAttribute(Qt::WA_NoSystemBackground);
        if (content_) {
            content_->setParent(this);
            content_->show();
        }
        place();
    }
    // Completing here covers the routes that do not call finish(): replacement by a newer overlay,
    // a new install() and deletion of the host along with its children.
    ~LoadingLayer() override { done_.complete({}); }
    void finish() { done_.complete({}); }

    QColor mask() const { return mask_; }

    void place() {
        setGeometry(parentWidget()->rect());
        if (content_) {
            content_->setGeometry(alignedRect(rect(), fittedSize(content_, size()), QPointF(0, 0)));
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), mask_);
    }
    // Every pointer event ends here: nothing behind the overlay reacts.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

  private:
    QColor mask_;
    QPointer<QWidget> content_;
    Completion<std::monostate> done_;
};

class HostWatcher : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The widgets belong to their Qt parents, not to this record. A QPointer turns null when its
// widget is destroyed, so the null checks below also cover a host that is gone.
struct ServiceState {
    QPointer<QWidget> host;
    OverlayViewBuilder toastBuilder;
    OverlayViewBuilder loadingBuilder;
    QPointer<ToastLayer> toasts;
    QPointer<LoadingLayer> loading;
    Completion<std::monostate> loadingDone;
    QPointer<HostWatcher> watcher;
};

ServiceState& state() {
    static ServiceState s;
    return s;
}

bool HostWatcher::eventFilter(QObject* watched, QEvent* event) {
    auto& s = state();
    if (watched == s.host) {
        if (event->type() == QEvent::Resize) {
            if (s.toasts) s.toasts->place();
            if (s.loading) s.loading->place();
        } else if (event->type() == QEvent::ChildAdded) {
            // ChildAdded arrives while the child may still be under construction, so the raise
            // waits for the event loop.
            QTimer::singleShot(0, this, [] { SmartDialog::raiseLayers(); });
        }
    }
    return false;
}

QWidget* resolveHost() {
    auto& s = state();
    if (s.host) {
        return s.host;
    }
    return QApplication::activeWindow();
}

ToastLayer* toastLayer() {
    auto& s = state();
    QWidget* host = resolveHost();
    if (!host) {
        return nullptr;
    }
    // The host can differ between calls, for instance when the active window stands in for it; the
    // layer is then rebuilt in the new window.
    if (!s.toasts || s.toasts->parentWidget() != host) {
        delete s.toasts.data();
        s.toasts = new ToastLayer(host);
    }
    return s.toasts;
}

}  // namespace

void SmartDialog::install(QWidget* host, OverlayViewBuilder toastBuilder, OverlayViewBuilder loadingBuilder) {
    auto& s = state();
    if (s.watcher && s.host) {
        s.host->removeEventFilter(s.watcher);
    }
    // The previous host's layers go away; a caller still waiting on a loading overlay is completed
    // by that deletion.
    delete s.toasts.data();
    delete s.loading.data();
    s.host = host;
    s.toastBuilder = std::move(toastBuilder);
    s.loadingBuilder = std::move(loadingBuilder);
    if (host) {
        if (!s.watcher) {
            s.watcher = new HostWatcher(QCoreApplication::instance());
        }
        host->installEventFilter(s.watcher);
    }
}

QWidget* SmartDialog::host() { return state().host; }

void SmartDialog::showToast(const QString& message, QPointF alignment, std::optional<int> displayTimeMs,
                            OverlayViewBuilder builder) {
    auto& s = state();
    ToastLayer* layer = toastLayer();
    if (!layer) {
        qWarning("SmartDialog: no window to show the toast in: %s", qPrintable(message));
        return;
    }
    QWidget* host = layer->parentWidget();
    QWidget* view = nullptr;
    // The caller's builder goes first, and the app-wide one steps in when it is missing or returns
    // nullptr. If neither yields a view, a toast already on screen stays.
    if (builder) {
        view = builder(host, message, host);
    }
    if (!view && s.toastBuilder) {
        view = s.toastBuilder(host, message, host);
    }
    if (!view) {
        qWarning("SmartDialog: no toast view for: %s", qPrintable(message));
        return;
    }
    layer->show(view, alignment, displayTimeMs.value_or(kDefaultToastMs));
}

QWidget* SmartDialog::currentToast() {
    auto& s = state();
    return s.toasts ? s.toasts->view() : nullptr;
}

void SmartDialog::dismissToast() {
    if (auto& s = state(); s.toasts) {
        s.toasts->clear();
    }
}

Completion<std::monostate> SmartDialog::showLoading(std::optional<QColor> maskColor, const QString& message) {
    auto& s = state();
    Completion<std::monostate> done;
    QWidget* host = resolveHost();
    if (!host) {
        qWarning("SmartDialog: no window to show the loading overlay in");
        done.complete({});
        return done;
    }
    // One overlay at a time: a second request replaces the first.
    delete s.loading.data();
    QWidget* content = s.loadingBuilder ? s.loadingBuilder(host, message, host) : nullptr;
    s.loading = new LoadingLayer(host, maskColor.value_or(defaultMask()), content, done);
    s.loadingDone = done;
    s.loading->show();
    raiseLayers();
    return done;
}

bool SmartDialog::isLoadingShown() { return static_cast<bool>(state().loading); }

QWidget* SmartDialog::loadingOverlay() { return state().loading; }

Completion<std::monostate> SmartDialog::dismissLoading() {
    auto& s = state();
    if (!s.loading) {
        Completion<std::monostate> none;
        none.complete({});
        return none;
    }
    // Gone at once for hit testing; freed (and reported gone) from the event loop.
    LoadingLayer* layer = s.loading;
    // Cleared before the layer is freed: isLoadingShown() turns false at once, and a showLoading()
    // right after builds a fresh layer without touching this one.
    s.loading = nullptr;
    layer->hide();
    layer->deleteLater();
    layer->finish();
    return s.loadingDone;
}

void SmartDialog::raiseLayers() {
    auto& s = state();
    // The toast is raised last and so ends up above the loading overlay.
    if (s.loading) {
        s.loading->raise();
    }
    if (s.toasts && s.toasts->isVisible()) {
        s.toasts->raise();
    }
}

}  // namespace qp
