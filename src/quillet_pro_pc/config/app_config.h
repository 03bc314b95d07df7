// Default values read across the application: the main window's sizes, the label-size limits and
// steps, and the theme colours.
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>
#include <memory>

#include "quillet_pro_pc/core/unit/supported_unit.h"
#include "ui_kit/palette/palette.h"

namespace qp {

class DitherAlg;

// min(0.9 × width, 1440) × min(0.85 × height, 810) of the primary display.
QSizeF kWindowCalcDefaultSize(QSizeF screen);
// min(width, 1060) × min(height, 740).
QSizeF kWindowMinSize(QSizeF screen);
// The size the window opens at: at least the minimum size, never beyond the screen.
QSizeF kWindowOpenSize(QSizeF screen);

class DefaultValueUtils {
  public:
    static double canvasMaxWidth(SupportedUnit unit);
    static double canvasMinWidth(SupportedUnit unit);
    // 1 for millimetres, 0.01 for inches (the current display unit).
    static double sizeAdjustStep();
    // The default dithering of picture printing: a new adaptive-integral dither (at_t 15,
    // at_s_radio 0.125).
    static std::shared_ptr<DitherAlg> kDitherAlg();
};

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
