#include "quillet_pro_pc/config/app_config.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <algorithm>

#include "norvo_printer/dithers/threshold_filters.h"
#include "quillet_pro_pc/core/global_params.h"
#include "ui_kit/palette/palette.h"

namespace qp {

QSizeF kWindowCalcDefaultSize(QSizeF screen) {
    return {std::min(0.9 * screen.width(), 1440.0), std::min(0.85 * screen.height(), 810.0)};
}

QSizeF kWindowMinSize(QSizeF screen) { return {std::min(screen.width(), 1060.0), std::min(screen.height(), 740.0)}; }

QSizeF kWindowOpenSize(QSizeF screen) {
    const QSizeF wanted = kWindowCalcDefaultSize(screen).expandedTo(kWindowMinSize(screen));
    return wanted.boundedTo(screen);
}

double DefaultValueUtils::canvasMaxWidth(SupportedUnit unit) {
    return unit == SupportedUnit::mm ? 300.0 : 300.0 / 25.4;
}
double DefaultValueUtils::canvasMinWidth(SupportedUnit unit) { return unit == SupportedUnit::mm ? 10.0 : 10.0 / 25.4; }
double DefaultValueUtils::sizeAdjustStep() { return GlobalParams::currentUnit() == SupportedUnit::mm ? 1.0 : 0.01; }

std::shared_ptr<DitherAlg> DefaultValueUtils::kDitherAlg() {
    return std::make_shared<AdaptiveIntegralDither>(15, 0.125);
}

void AppTheme::apply() {
    QFont font = QApplication::font();
    font.setFamilies(
        {QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font);
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kTextDark));
    palette.setColor(QPalette::Text, QColor::fromRgba(kTextDark));
    palette.setColor(QPalette::Highlight, QColor::fromRgba(Palette::kTextSelection));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(kTextDark));
    QApplication::setPalette(palette);
}

}  // namespace qp
