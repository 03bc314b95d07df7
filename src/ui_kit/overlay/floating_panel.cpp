/*
 * Floats a framed panel over its window and closes it when something else in that window is
 * pressed. A filter on the window keeps the panel inside after a resize, and one on the
 * application notices presses and newly shown controls. placeAt sets the geometry; the move,
 * resize, show and hide events then carry the shadow along. Closing goes through closeEvent, which
 * gives the focus back, and then hideEvent, which emits closed(). The panel deletes itself after
 * closing, so owners should not hold a plain pointer to it.
 */
#include "ui_kit/overlay/floating_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/overlay/soft_shadow.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

constexpr int kShadowExtent = 24;

// The panel's shadow: a sibling beneath it that the pointer passes through.
class FloatingPanelShadow : public QWidget {
  public:
    explicit FloatingPanelShadow(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        // The size of the panel itself in device pixels: a shadow widget of 248 x 148 at a ratio
        // of 2 gives 400 x 200.
        const QSize box = (QSizeF(size() - QSize(2 * kShadowExtent, 2 * kShadowExtent)) * dpr).toSize();
        if (box.isEmpty()) {
            return;
        }
        // The shadow image is rebuilt only when that size changes, so moving the panel reuses it.
        if (box != shadowFor_) {
            shadowFor_ = box;
            shadow_ = SoftShadow::roundedBox(box, FloatingPanel::kRadius, kShadowExtent, dpr,
                                             {{{0, 6}, 24, 0.16}, {{0, 1}, 4, 0.12}});
            shadow_.setDevicePixelRatio(dpr);
        }
        QPainter p(this);
        p.drawImage(QPoint(0, 0), shadow_);
    }

  private:
    QImage shadow_;
    QSize shadowFor_;
};

}  // namespace

FloatingPanel::FloatingPanel(QWidget* window, QWidget* content) : ModalOverlay(window), content_(content) {
    setObjectName(QStringLiteral("FloatingPanel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    if (content_ != nullptr) {
        layout->addWidget(content_);
    }
    hide();
    if (window != nullptr) {
        shadow_ = new FloatingPanelShadow(window);
        shadow_->hide();
        window->installEventFilter(this);
    }
    setEscapeAction([this] {
        dismiss();
        return true;
    });
    qApp->installEventFilter(this);
}

FloatingPanel::~FloatingPanel() {
    qApp->removeEventFilter(this);
    // The shadow is a child of the window, not of the panel, so it has to be deleted here. If the
    // window has already destroyed it, the QPointer is null and the delete does nothing.
    delete shadow_;
}

QRect FloatingPanel::room() const {
    const QWidget* window = parentWidget();
    if (window == nullptr) {
        return {};
    }
    return window->rect().adjusted(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
}

QSize FloatingPanel::wantedSize() const {
    if (content_ == nullptr) {
        return QSize(2 * kInset, 2 * kInset);
    }
    // The size the content asks for within its own limits (those it had before the window bounded them).
    const QSize smallest = contentLimits_ ? contentLimits_->first : content_->minimumSize();
    const QSize largest = contentLimits_ ? contentLimits_->second : content_->maximumSize();
    // The maximum is applied last, so it wins where the two limits conflict.
    const QSize inner = content_->sizeHint().expandedTo(smallest).boundedTo(largest);
    return inner + QSize(2 * kInset, 2 * kInset);
}

void FloatingPanel::placeAt(QPoint topLeft) {
    const QRect area = room();
    QSize size = wantedSize();
    if (!area.isEmpty()) {
        size = size.boundedTo(area.size());
    }
    if (content_ != nullptr) {
        // Saved once, before the lines below overwrite the content's own limits. Reading them
        // again on a later call would return the bounded values, and the panel could not grow back
        // with its window.
        if (!contentLimits_) {
            contentLimits_ = std::make_pair(content_->minimumSize(), content_->maximumSize());
        }
        // A content that cannot be as small gives way to the window.
        const QSize inner = size - QSize(2 * kInset, 2 * kInset);
        content_->setMinimumSize(contentLimits_->first.boundedTo(inner));
        content_->setMaximumSize(contentLimits_->second.boundedTo(inner));
    }
    QPoint at = topLeft;
    if (!area.isEmpty()) {
        // In a window 400 wide the room spans 8 to 392, so a panel 200 wide gets an x between 8
        // and 192. std::max keeps the upper bound from dropping below the lower one, which
        // std::clamp forbids.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    setGeometry(QRect(at, size));
}

void FloatingPanel::dismiss() {
    if (!closing_) {
        close();
    }
}

void FloatingPanel::closeEvent(QCloseEvent* event) {
    // Set here rather than in dismiss, so that a direct close() counts as well.
    closing_ = true;
    qApp->removeEventFilter(this);
    restoreFocus();
    event->accept();
}

bool FloatingPanel::swallowsOutsidePress(QWidget*) const { return false; }

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        // The window changed its size: the panel stays inside it.
        placeAt(pos());
    }
    if (event->type() == QEvent::Show && QApplication::focusWidget() == this && !focusPending_) {
        // The panel held the keyboard while it had no control (say, while loading): its first
        // control takes it once shown.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && isAncestorOf(widget)) {
            focusPending_ = true;
            // The filter sees the Show event before the widget has handled it, so the focus moves
            // on a later turn of the event loop. focusPending_ folds several shown controls into
            // one move, and the focus is checked again because it may have gone elsewhere
            // meanwhile.
            QTimer::singleShot(0, this, [this] {
                focusPending_ = false;
                if (QApplication::focusWidget() == this) {
                    moveFocusWithin(this, true);
                }
            });
        }
    }
    if (event->type() == QEvent::MouseButtonPress && isVisible() && !closing_) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Presses inside the panel do not count, nor do those in another top-level window, such as
        // the popup list of a combo box opened from the panel.
        if (widget != nullptr && widget != this && !isAncestorOf(widget) && widget->window() == window()) {
            const bool swallow = swallowsOutsidePress(widget);
            // Deletion on close is deferred to the event loop, so the panel still exists for the
            // rest of this call.
            dismiss();
            if (swallow) {
                return true;
            }
        }
    }
    return ModalOverlay::eventFilter(watched, event);
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(Palette::kLine), 1));
    p.setBrush(Qt::white);
    // The half-pixel inset centres the 1-wide outline on whole pixels, which keeps it sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void FloatingPanel::followShadow() {
    if (!shadow_) {
        return;
    }
    // A panel at (100, 50) of 200 x 100 gets a shadow widget at (76, 26) of 248 x 148.
    shadow_->setGeometry(geometry().adjusted(-kShadowExtent, -kShadowExtent, kShadowExtent, kShadowExtent));
    shadow_->setVisible(isVisible());
    shadow_->stackUnder(this);
}

void FloatingPanel::moveEvent(QMoveEvent* event) {
    ModalOverlay::moveEvent(event);
    followShadow();
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
    ModalOverlay::resizeEvent(event);
    followShadow();
}

void FloatingPanel::showEvent(QShowEvent* event) {
    ModalOverlay::showEvent(event);
    // Raised before the shadow follows, since followShadow stacks the shadow directly beneath the
    // panel's current place.
    raise();
    followShadow();
}

void FloatingPanel::hideEvent(QHideEvent* event) {
    ModalOverlay::hideEvent(event);
    if (shadow_) {
        shadow_->hide();
    }
    // Not when only its window hides.
    if (isHidden()) {
        emit closed();
    }
}

}  // namespace qp
