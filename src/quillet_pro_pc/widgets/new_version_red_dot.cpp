/*
 * Draws a small filled circle while the version marker held by AppSettingStorageService equals the
 * running version. The constructor subscribes to that notifier, and each change runs refresh(),
 * which stores the answer in shown_ for sizeHint() and paintEvent(). The static pixmap() asks
 * shouldShow() afresh instead, so a caller that keeps its picture has to ask again after a change.
 */
#include "quillet_pro_pc/widgets/new_version_red_dot.h"

#include <QPainter>

#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"

namespace qp {

// A marker left by another version does not count: stored 1.2.0 with current 1.3.0 gives false.
bool shouldShowNewVersionDot(const std::optional<QString>& stored, const QString& current) {
    return stored && !stored->isEmpty() && *stored == current;
}

NewVersionRedDot::NewVersionRedDot(int diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    listener_ = AppSettingStorageService::newVersionNotifier().addListener([this](const auto&) { refresh(); });
    refresh();
}

// The listener captures this, so leaving it registered would let a later change call refresh() on
// a destroyed widget.
NewVersionRedDot::~NewVersionRedDot() { AppSettingStorageService::newVersionNotifier().removeListener(listener_); }

bool NewVersionRedDot::shouldShow() {
    return shouldShowNewVersionDot(AppSettingStorageService::newVersionNotifier().value(), GlobalParams::appversion());
}

QPixmap NewVersionRedDot::pixmap(int diameter) {
    if (!shouldShow()) {
        return {};
    }
    QPixmap dot(diameter, diameter);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kColor));
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return dot;
}

void NewVersionRedDot::refresh() {
    shown_ = shouldShow();
    // A fixed size of zero gives the dot's room back to the layout without hiding the widget.
    setFixedSize(shown_ ? QSize(diameter_, diameter_) : QSize(0, 0));
    updateGeometry();
    update();
}

QSize NewVersionRedDot::sizeHint() const { return shown_ ? QSize(diameter_, diameter_) : QSize(0, 0); }

void NewVersionRedDot::paintEvent(QPaintEvent*) {
    if (!shown_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kColor));
    painter.drawEllipse(QRectF(0, 0, diameter_, diameter_));
}

}  // namespace qp
