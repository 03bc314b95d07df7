// Sizing of text-bearing label items from their text payload: which measuring path a payload
// takes, the measuring request it makes, the boxes for a maximum size (typing, attribute changes,
// dragging), the size of a new item, and the caption metrics of code items.
#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "fluxon_module/canvas/edit_type.h"
#include "fluxon_module/canvas/vek_text_item.h"
#include "text_layout_core/scaled_text_layout.h"
#include "text_layout_core/text_painter.h"

namespace qp {

namespace VekTextItemMeasure {
// The scaled path: the global switch is on, the payload is in scaled mode and horizontal.
bool usesScaledCalc(const VEKTextItem& t);
// The request for `text` in the given style (the payload's when none). Size and letter spacing
// come from that style (5 and 0 when unset); emoji, underline, strut, alignment and the
// one-cluster-per-line flag always come from the payload.
TextLayoutSpec layoutSpec(const VEKTextItem& t, const QString& text, const std::optional<TextStyle>& style = {});
// None for code kinds; otherwise the box of `text` (or the shown string) within maxSize.
std::optional<QSizeF> measureSize(const VEKTextItem& t, EditType editType, const std::optional<QString>& text,
                                  const QSizeF& maxSize, const QString& fallback);
// None for code kinds; otherwise the box of `text` within maxSize.
std::optional<QSizeF> measureDragSize(const VEKTextItem& t, EditType editType, const QString& text,
                                      const QSizeF& maxSize);
}  // namespace VekTextItemMeasure

namespace VEKTextItemCalcModeExt {
// The width limits of the shown text (or layoutText): at least the widest cluster, no maximum.
TextBoxWidthLimits widthLimits(const VEKTextItem& t, const QString& fallback,
                               const std::optional<QString>& layoutText = std::nullopt);
}  // namespace VEKTextItemCalcModeExt

namespace VEKTextItemArg {
// The payload text (or `string`) in its style with an unforced strut of leading lineHeight,
// laid out between minWidth and maxWidth.
TextPainter textPainter(const VEKTextItem& t, const std::optional<QString>& string = std::nullopt, double minWidth = 0,
                        double maxWidth = kUnboundedWidth);
// The size of the shown text without a width limit.
QSizeF onlyCalculateSize(const VEKTextItem& t, const QString& fallback);
// onlyCalculateSize plus width by kind: serial numbers 5, dates 0, others 15, each x progressScale.
QSizeF initComputeTextItemSize(const VEKTextItem& t, EditType editType, const QString& fallback, double progressScale);
// The size plus the legacy height allowance of the payload.
QSizeF addSizeFromSize(const VEKTextItem& t, const QSizeF& size);
}  // namespace VEKTextItemArg

namespace DoubleTextFontSize {
bool fontSizeIsInteger(double fontSize);
// Only a bottom side: size / 8 when whole, size / 7 otherwise, at least 1.
QMarginsF fontPadding(double fontSize);
// The vertical total of fontPadding, plus 1 for sizes 1.5, 2.5 and 3.5.
double allFontPadding(double fontSize);
// The font size (1..110) whose size plus padding meets the height, by bisection to within 0.5.
double calculateFontSize(double height);
}  // namespace DoubleTextFontSize

// Caption metrics of code items (payload font size 5 when unset).
namespace VEKTextItemDyCode {
QMarginsF fontPadding(const VEKTextItem& t);
double allFontPadding(const VEKTextItem& t);
// 1 for the sizes 1.5, 2.5 and 3.5, else 0.
double textFontSpace(const VEKTextItem& t);
QSizeF codeTextSize(const VEKTextItem& t);
double textRealHeight(const VEKTextItem& t);
}  // namespace VEKTextItemDyCode

}  // namespace qp
