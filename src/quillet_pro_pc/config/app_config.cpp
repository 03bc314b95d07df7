/*
 * Computes the main window's sizes from the display's size and installs the application-wide font
 * and colours, which needs an existing QApplication.
 */
#include "quillet_pro_pc/config/app_config.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <algorithm>

namespace qp {

QSizeF kWindowCalcDefaultSize(QSizeF screen) {
    return {std::min(0.9 * screen.width(), 1440.0), std::min(0.85 * screen.height(), 810.0)};
}

QSizeF kWindowMinSize(QSizeF screen) { return {std::min(screen.width(), 1060.0), std::min(screen.height(), 740.0)}; }

QSizeF kWindowOpenSize(QSizeF screen) {
    // The default size can fall below the minimum on small screens: 1366 by 768 gives 1229.4 by
    // 652.8, and the minimum of 1060 by 740 raises only the height, to 1229.4 by 740.
    const QSizeF wanted = kWindowCalcDefaultSize(screen).expandedTo(kWindowMinSize(screen));
    return wanted.boundedTo(screen);
}

void AppTheme::apply() {
    // Starts from the current font, so its point size and weight stay as they are.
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
    // Selected text keeps its normal colour.
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(kTextDark));
    QApplication::setPalette(palette);
}

}  // namespace qp
