#include "quillet_pro_pc/core/navigation/root_navigator.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui_kit/overlay/smart_dialog.h"

namespace qp {

RootNavigator& RootNavigator::instance() {
    static RootNavigator* navigator = new RootNavigator();
    return *navigator;
}

void RootNavigator::setHost(QWidget* window) { host_ = window; }

QList<DialogRoute*> RootNavigator::routes() const {
    QList<DialogRoute*> out;
    for (const auto& route : routes_) {
        if (route && route->isOpen()) {
            out.append(route);
        }
    }
    return out;
}

DialogRoute* RootNavigator::top() const {
    const auto list = routes();
    return list.isEmpty() ? nullptr : list.last();
}

void RootNavigator::popUntilFirst() {
    const auto list = routes();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        (*it)->pop();
    }
}

void RootNavigator::add(DialogRoute* route) {
    routes_.append(route);
    emit routesChanged();
}

void RootNavigator::remove(DialogRoute* route) {
    routes_.removeAll(route);
    routes_.removeAll(QPointer<DialogRoute>());
    emit routesChanged();
}

// ---- DialogRoute

DialogRoute::DialogRoute(QWidget* window, std::optional<QColor> barrierColor, bool barrierDismissible)
    : ModalOverlay(window),
      barrierColor_(barrierColor.value_or(defaultBarrier())),
      barrierDismissible_(barrierDismissible) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    setEscapeAction([this] { return dismissByEscape(); });
    RootNavigator::instance().add(this);
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    SmartDialog::raiseLayers();
}

DialogRoute::~DialogRoute() {
    if (open_) {
        open_ = false;
        RootNavigator::instance().remove(this);
    }
    result_.complete({});
}

void DialogRoute::setSurface(QWidget* surface) {
    surface_ = surface;
    surface->setParent(this);
    surface->show();
    place();
    // The dialog takes the keyboard focus; Tab then moves among its own controls.
    setFocus(Qt::OtherFocusReason);
}

void DialogRoute::pop(std::any result) {
    if (!open_) {
        return;
    }
    open_ = false;
    RootNavigator::instance().remove(this);
    // Before hiding: a hidden dialog could not hand the focus on.
    restoreFocus();
    hide();
    // Freed from the event loop: the button whose tap closed the dialog may still be running.
    deleteLater();
    result_.complete(std::move(result));
}

void DialogRoute::place() {
    if (parentWidget()) {
        setGeometry(parentWidget()->rect());
    }
    if (surface_) {
        const QSize size = surface_->sizeHint().isValid() ? surface_->sizeHint() : surface_->size();
        surface_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
}

void DialogRoute::paintEvent(QPaintEvent*) {
    if (barrierColor_.alpha() > 0) {
        QPainter p(this);
        p.fillRect(rect(), barrierColor_);
    }
}

void DialogRoute::mousePressEvent(QMouseEvent* event) {
    // Presses on the barrier never reach the window behind. A press inside the dialog's box that
    // its content left unhandled (a disabled button, blank space) arrives here too: it is no
    // press on the barrier and closes nothing.
    event->accept();
    QWidget* hit = childAt(event->position().toPoint());
    barrierPressed_ = event->button() == Qt::LeftButton && (!hit || hit == surface_);
}

void DialogRoute::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (barrierPressed_ && barrierDismissible_ && event->button() == Qt::LeftButton) {
        barrierPressed_ = false;
        pop();
    }
    barrierPressed_ = false;
}

void DialogRoute::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void DialogRoute::addCloseControl(QWidget* control, std::function<void()> close) {
    closeControls_.append({control, std::move(close)});
}

bool DialogRoute::dismissByEscape() {
    for (auto it = closeControls_.crbegin(); it != closeControls_.crend(); ++it) {
        if (it->first && it->first->isVisibleTo(this) && it->second) {
            auto close = it->second;  // closing ends the route
            close();
            return true;
        }
    }
    if (barrierDismissible_) {
        pop();
        return true;
    }
    return false;
}

void DialogContext::pop() const {
    if (route_) {
        route_->pop();
    }
}

// ---- PageNavigator

PageNavigator::PageNavigator(QWidget* parent) : QStackedWidget(parent) {}

QWidget* PageNavigator::push(const PageBuilder& builder) {
    ++building_;
    QWidget* page = builder ? builder(PageContext(this)) : nullptr;
    --building_;
    if (!page) {
        page = new QWidget;
    }
    addWidget(page);
    setCurrentWidget(page);
    emit stackChanged();
    // The new page takes the focus from whatever the page below held.
    setFocus(Qt::OtherFocusReason);
    return page;
}

bool PageNavigator::pop() {
    if (count() <= 1) {
        return false;
    }
    QWidget* page = widget(count() - 1);
    removeWidget(page);
    page->hide();
    page->deleteLater();
    setCurrentIndex(count() - 1);
    emit stackChanged();
    return true;
}

QWidget* PageNavigator::replace(const PageBuilder& builder) {
    QWidget* old = currentWidget();
    // The new page takes the old one's place, so the depth it sees while built stays the same.
    building_ += old ? 0 : 1;
    QWidget* page = builder ? builder(PageContext(this)) : nullptr;
    building_ -= old ? 0 : 1;
    if (!page) {
        page = new QWidget;
    }
    addWidget(page);
    setCurrentWidget(page);
    if (old) {
        removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    emit stackChanged();
    setFocus(Qt::OtherFocusReason);
    return page;
}

bool PageNavigator::focusNextPrevChild(bool next) {
    // Among the controls of the page on top; a page without any leaves it to the dialog around.
    return moveFocusWithin(currentWidget() ? currentWidget() : this, next) || QStackedWidget::focusNextPrevChild(next);
}

}  // namespace qp
