/*
 * Builds the toast boxes and passes them to SmartDialog, which shows them. Each AppToast call
 * picks a view type and hands over a builder for it, so the widget is made when SmartDialog runs
 * the builder. The box paints its own ground and border, and announces itself to assistive
 * technology when shown.
 */
#include "quillet_pro_pc/widgets/toast/app_toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/overlay/smart_dialog.h"
#include "ui_kit/palette/palette.h"

namespace qp {

AppToastContext::AppToastContext(QString message, QColor background, QColor border)
    : message_(std::move(message)), background_(background), border_(border) {
    // Leaves the corners outside the rounded box see-through, since paintEvent fills only the
    // inside.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 15, 16, 15);
    auto* label = new QLabel(message_, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(Palette::kTextDark));
    label->setPalette(pal);
    row->addWidget(label);
    AccessibleDescriptor::of(this).role(QAccessible::AlertMessage).name([this] { return message_; });
}

void AppToastContext::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    AccessibleDescriptor::announce(this);
}

void AppToastContext::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border_, 1));
    p.setBrush(background_);
    // The 1 px pen is centred on the path, so half a pixel of inset keeps the whole border inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

namespace {
template <typename View>
OverlayViewBuilder kindBuilder() {
    // The view is created without a parent, so whoever runs the builder must take ownership of it.
    return [](QWidget*, const QString& message, QWidget*) -> QWidget* { return new View(message); };
}
}  // namespace

void AppToast::success(const QString& message, QPointF alignment, std::optional<int> displayTimeMs) {
    SmartDialog::showToast(message, alignment, displayTimeMs, kindBuilder<AppSuccessToastContext>());
}

void AppToast::warning(const QString& message, QPointF alignment) {
    SmartDialog::showToast(message, alignment, std::nullopt, kindBuilder<AppWarningToastContext>());
}

void AppToast::error(const QString& message) {
    SmartDialog::showToast(message, kTop, errorDisplayTimeMs(message), kindBuilder<AppErrorToastContext>());
}

int AppToast::errorDisplayTimeMs(const QString& message) {
    const qsizetype perCharacter = 80;
    // With 20 characters the sum is 3600 and is raised to 5000; 50 give 6000; 120 give 11600, cut
    // to 10000. Clamping comes before the narrowing to int.
    return int(std::clamp<qsizetype>(2000 + perCharacter * message.size(), 5000, 10000));
}

}  // namespace qp
