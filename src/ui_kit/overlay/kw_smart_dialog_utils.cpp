/*
 * Shows toasts and a loading view through SmartDialog and supplies how they look. The function
 * from builder() registers buildToastView and buildLoadingView; each tries its custom hook first
 * and falls back on a default view. The loading calls are coroutines that finish once
 * SmartDialog's own awaitable does. The mask colour and the theme flag are static and so shared by
 * all callers; the default views read the flag while being built, so a later change does not
 * recolour a view that already exists.
 */
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "fluxon_component/async/container_hook.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {
// Both hooks have the same signature, so it is the two separate types that tell them apart in
// containerHook.
struct CustomToastBuilderHook : ContainerHook<QWidget*(QWidget*, const QString&, QWidget*)> {};
struct CustomLoadingBuilderHook : ContainerHook<QWidget*(QWidget*, const QString&, QWidget*)> {};
}  // namespace

OverlayViewBuilder& KWSmartDialogUtils::customToastBuilder() { return containerHook<CustomToastBuilderHook>(); }
OverlayViewBuilder& KWSmartDialogUtils::customLoadingBuilder() { return containerHook<CustomLoadingBuilderHook>(); }
std::optional<QColor> KWSmartDialogUtils::defaultMaskColor;
bool KWSmartDialogUtils::darkTheme = false;

namespace {

// A rounded box of one colour around its layout.
class RoundedBox : public QWidget {
  public:
    RoundedBox(QColor color, qreal radius) : color_(color), radius_(radius) {
        // Leaves the corners outside the rounded outline see-through instead of filled with the
        // widget's background.
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

  private:
    QColor color_;
    qreal radius_;
};

// A white spinning arc with a stroke of 3.
class CircularProgress : public QWidget {
  public:
    CircularProgress() {
        setFixedSize(36, 36);
        timer_.setInterval(16);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // 8 degrees every 16 ms makes a full turn in 45 ticks, about 0.7 seconds.
            angle_ = (angle_ + 8) % 360;
            update();
        });
        timer_.start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // drawArc counts in sixteenths of a degree, counterclockwise, so the negated angle makes
        // the arc turn clockwise. 270 degrees leave a quarter open, and the inset of 1.5, half the
        // stroke, keeps the line within the widget.
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), -angle_ * 16, 270 * 16);
    }

  private:
    QTimer timer_;
    int angle_ = 0;
};

QColor groundColor() {
    return KWSmartDialogUtils::darkTheme ? QColor::fromRgba(Palette::kLoadingGround) : QColor(Qt::black);
}

}  // namespace

void KWSmartDialogUtils::showToast(const QString& message, ShowToastOptions options) {
    SmartDialog::showToast(message, options.alignment, options.displayTimeMs, options.builder);
}

QCoro::Task<void> KWSmartDialogUtils::showLoading(std::optional<QColor> maskColor, std::optional<QString> message) {
    // The caller's colour comes first, then the shared default. With neither set, an empty
    // optional is passed on.
    const std::optional<QColor> mask = maskColor ? maskColor : defaultMaskColor;
    // A QCoro task starts running when it is called, so the loading view is requested even if the
    // caller does not await the result.
    auto done = SmartDialog::showLoading(mask, message.value_or(QString()));
    co_await done;
}

QCoro::Task<void> KWSmartDialogUtils::dismissLoading() {
    auto gone = SmartDialog::dismissLoading();
    co_await gone;
}

KWSmartDialogUtils::RootBuilder KWSmartDialogUtils::builder() {
    // Returns `child` itself, not a wrapper, so the widget tree stays as it was; the context
    // argument is unused.
    return [](QWidget*, QWidget* child) {
        SmartDialog::install(child, &KWSmartDialogUtils::buildToastView, &KWSmartDialogUtils::buildLoadingView);
        return child;
    };
}

QWidget* KWSmartDialogUtils::buildToastView(QWidget* context, const QString& message, QWidget* child) {
    // Works on a copy of the hook, so replacing the hook during the call does not destroy the
    // function being run. A custom builder may return null to decline, and the default view is
    // then used.
    if (const OverlayViewBuilder custom = customToastBuilder()) {
        if (QWidget* view = custom(context, message, child)) {
            return view;
        }
    }
    return defaultToastView(message);
}

QWidget* KWSmartDialogUtils::buildLoadingView(QWidget* context, const QString& message, QWidget* child) {
    // Follows the same rule as the toast: a missing builder or a null view leads to the default.
    if (const OverlayViewBuilder custom = customLoadingBuilder()) {
        if (QWidget* view = custom(context, message, child)) {
            return view;
        }
    }
    return defaultLoadingView(message);
}

QWidget* KWSmartDialogUtils::defaultToastView(const QString& message) {
    // Outer margin 30 / 50, then the box with its inner inset 25 / 10.
    auto* outer = new QWidget;
    outer->setObjectName("defaultToast");
    outer->setAttribute(Qt::WA_TranslucentBackground);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(30, 50, 30, 50);
    auto* box = new RoundedBox(groundColor(), 20);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(25, 10, 25, 10);
    auto* label = new QLabel(message);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    // QLabel draws its text in the WindowText role, so only that colour is changed, on a copy of
    // the palette that is then set back.
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    boxLayout->addWidget(label);
    outerLayout->addWidget(box);
    return outer;
}

QWidget* KWSmartDialogUtils::defaultLoadingView(const QString& message) {
    auto* box = new RoundedBox(groundColor(), 15);
    box->setObjectName("defaultLoading");
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(30, 20, 30, 20);
    layout->setSpacing(20);
    layout->addWidget(new CircularProgress, 0, Qt::AlignHCenter);
    // Without a message no label is added, so neither an empty line nor the spacing of 20 appears
    // under the ring.
    if (!message.isEmpty()) {
        auto* label = new QLabel(message);
        label->setObjectName("loadingMessage");
        label->setAlignment(Qt::AlignCenter);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        layout->addWidget(label);
    }
    return box;
}

}  // namespace qp
