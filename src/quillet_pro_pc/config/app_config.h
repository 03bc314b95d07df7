// Default values read across the application: the main window's sizes and the theme colours (the
// label-size limits and steps are core/unit/default_value_utils.h).
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

#include "ui_kit/palette/palette.h"

namespace qp {

// min(0.9 × width, 1440) × min(0.85 × height, 810) of the primary display.
QSizeF kWindowCalcDefaultSize(QSizeF screen);
// min(width, 1060) × min(height, 740).
QSizeF kWindowMinSize(QSizeF screen);
// The size the window opens at: at least the minimum size, never beyond the screen.
QSizeF kWindowOpenSize(QSizeF screen);

// The colours of the application theme that carry meaning.
namespace AppTheme {
using Palette::kBarGround;
using Palette::kLine;
using Palette::kPrimary;
using Palette::kTextDark;
using Palette::kTextGrey;
inline QColor paperBgColor() { return QColor(202, 204, 203, 128); }
// The application-wide font family and palette, installed on the application.
void apply();
}  // namespace AppTheme

}  // namespace qp
