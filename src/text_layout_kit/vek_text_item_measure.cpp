/*
 * Turns a text payload into box sizes. Most sizes go through measureTextBox, which builds a layout
 * spec and hands it the maximum size, a legacy measuring callback and the choice of path made by
 * usesScaledCalc. New items start from onlyCalculateSize, which on the legacy path measures
 * directly and adds the height allowance itself, and then gain width by kind. The code item
 * metrics at the end combine an unwrapped layout of the content with a padding derived from the
 * font size.
 */
#include "text_layout_kit/vek_text_item_measure.h"

#include <cmath>

#include "fluxon_component/extensions/kw_text_style.h"

namespace qp {

namespace {

constexpr double kDefaultFontSize = 5;

double fontSizeOf(const TextStyle& style) { return style.fontSize.value_or(kDefaultFontSize); }

// Exact comparison works here because all three sizes are exactly representable as doubles.
bool isCaptionHalfSize(double fontSize) { return fontSize == 1.5 || fontSize == 2.5 || fontSize == 3.5; }

QSizeF legacyMeasure(const VEKTextItem& t, const QString& text, double width) {
    // An unbounded width lays the text out at its natural width.
    const double minWidth = std::isfinite(width) ? width : 0;
    // A finite width is both minimum and maximum, so the box keeps that width however short its
    // lines are, and only the height follows the text.
    return VEKTextItemArg::textPainter(t, text, minWidth, width).size();
}

QSizeF measureTextBox(const VEKTextItem& t, const QSizeF& maxSize, const QString& text) {
    // The callback holds t by reference, so it is valid only during this call.
    return VekTextItemMeasure::layoutSpec(t, text).measure(
        maxSize, [&t](const QString& s, double width) { return legacyMeasure(t, s, width); },
        VekTextItemMeasure::usesScaledCalc(t));
}

}  // namespace

bool VekTextItemMeasure::usesScaledCalc(const VEKTextItem& t) {
    return TextRenderConfig::scaled() && t.sizeCalcMode != TextCalcMode::legacy &&
           t.textOrientation == TextOrientation::horizontal;
}

TextLayoutSpec VekTextItemMeasure::layoutSpec(const VEKTextItem& t, const QString& text,
                                              const std::optional<TextStyle>& style) {
    const TextStyle& used = style ? *style : t.textStyle;
    TextLayoutSpec request;
    request.layoutText = text;
    request.style = used;
    // A given style without a size falls back to the payload's size and only then to 5; letter
    // spacing goes the same way down to 0. request.style itself keeps its unset values.
    request.fontSize = used.fontSize ? *used.fontSize : fontSizeOf(t.textStyle);
    request.letterSpacing = used.letterSpacing ? *used.letterSpacing : t.textStyle.letterSpacing.value_or(0);
    request.containsEmoji = VEKTextItemArg::containsEmoji(t);
    request.isUnderline = VEKTextItemArg::isUnderLine(t);
    request.strutStyle = VEKTextItemArg::strutStyle(t);
    request.textAlign = VEKTextItemArg::textAlign(t);
    request.textDirection = Qt::LeftToRight;
    request.singleCharPerLine = t.singleCharPerLine;
    request.legacyMinWidthFactor = 1.02;
    request.singleCharThreshold = TextSingleCharConfig::policy().threshold;
    return request;
}

std::optional<QSizeF> VekTextItemMeasure::measureSize(const VEKTextItem& t, EditType editType,
                                                      const std::optional<QString>& text, const QSizeF& maxSize,
                                                      const QString& fallback) {
    if (isCode(editType)) {
        return std::nullopt;
    }
    // A present but empty text is measured as empty; only an absent one is replaced by the shown
    // string.
    return measureTextBox(t, maxSize, text ? *text : VEKTextItemArg::myShowString(t, fallback));
}

std::optional<QSizeF> VekTextItemMeasure::measureDragSize(const VEKTextItem& t, EditType editType, const QString& text,
                                                          const QSizeF& maxSize) {
    if (isCode(editType)) {
        return std::nullopt;
    }
    return measureTextBox(t, maxSize, text);
}

TextBoxWidthLimits VEKTextItemCalcModeExt::widthLimits(const VEKTextItem& t, const QString& fallback,
                                                       const std::optional<QString>& layoutText) {
    return VekTextItemMeasure::layoutSpec(t, layoutText ? *layoutText : VEKTextItemArg::myShowString(t, fallback))
        .limits();
}

TextPainter VEKTextItemArg::textPainter(const VEKTextItem& t, const std::optional<QString>& string, double minWidth,
                                        double maxWidth) {
    TextStyle style = t.textStyle;
    // Setting the size on the copy gives the span and the strut the same one; an unset size
    // becomes 5 here instead of TextPainter's default of 14. Without a string, the raw content is
    // laid out, not the shown string.
    style.fontSize = fontSizeOf(t.textStyle);
    TextPainter painter(textSpanOf(string ? *string : t.content, style), textAlign(t),
                        KWTextStyle::kwStrutStyle(style, t.lineHeight), TextWidthBasis::longestLine);
    painter.layout(minWidth, maxWidth);
    return painter;
}

QSizeF VEKTextItemArg::onlyCalculateSize(const VEKTextItem& t, const QString& fallback) {
    const QString text = myShowString(t, fallback);
    // The scaled result is returned as measured; the allowance of addSizeFromSize is added here
    // for the legacy path alone.
    if (VekTextItemMeasure::usesScaledCalc(t)) {
        return measureTextBox(t, QSizeF(kUnboundedWidth, 0), text);
    }
    const QSizeF size = textPainter(t, text, 0, kUnboundedWidth).size();
    return addSizeFromSize(t, size);
}

QSizeF VEKTextItemArg::initComputeTextItemSize(const VEKTextItem& t, EditType editType, const QString& fallback,
                                               double progressScale) {
    QSizeF size = onlyCalculateSize(t, fallback);
    double extra = 15;
    if (editType == EditType::serialNumber) {
        extra = 5;
    } else if (editType == EditType::date) {
        extra = 0;
    }
    size.setWidth(size.width() + extra * progressScale);
    return size;
}

QSizeF VEKTextItemArg::addSizeFromSize(const VEKTextItem& t, const QSizeF& size) {
    return {size.width(),
            size.height() + textHeightPadding(containsEmoji(t), false, isUnderLine(t), fontSizeOf(t.textStyle))};
}

bool DoubleTextFontSize::fontSizeIsInteger(double fontSize) { return fontSize == std::trunc(fontSize); }

QMarginsF DoubleTextFontSize::fontPadding(double fontSize) {
    // Whole and fractional sizes use different divisors: 10 gives 1.25 and 10.5 gives 1.5, while 4
    // gives 0.5, which is raised to 1.
    const double bottom = fontSizeIsInteger(fontSize) ? fontSize / 8 : fontSize / 7;
    return QMarginsF(0, 0, 0, std::max(bottom, 1.0));
}

double DoubleTextFontSize::allFontPadding(double fontSize) {
    const QMarginsF padding = fontPadding(fontSize);
    // For 3.5 the bottom side is 1 and the caption extra another 1, so the total is 2; for 8 it is
    // just 1.
    return padding.top() + padding.bottom() + (isCaptionHalfSize(fontSize) ? 1 : 0);
}

double DoubleTextFontSize::calculateFontSize(double height) {
    double lo = 1;
    double hi = 110;
    // The interval of 109 is halved eight times, to about 0.43, and its middle is returned. The
    // ends are therefore never reached: a height of 0 gives about 1.21 and a very large one about
    // 109.79.
    while (hi - lo > 0.5) {
        const double mid = (lo + hi) / 2;
        if (mid + allFontPadding(mid) >= height) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return (lo + hi) / 2;
}

QMarginsF VEKTextItemDyCode::fontPadding(const VEKTextItem& t) {
    return DoubleTextFontSize::fontPadding(fontSizeOf(t.textStyle));
}

double VEKTextItemDyCode::allFontPadding(const VEKTextItem& t) {
    return DoubleTextFontSize::allFontPadding(fontSizeOf(t.textStyle));
}

double VEKTextItemDyCode::textFontSpace(const VEKTextItem& t) {
    // This 1 is already part of allFontPadding, so adding both would count it twice.
    return isCaptionHalfSize(fontSizeOf(t.textStyle)) ? 1 : 0;
}

QSizeF VEKTextItemDyCode::codeTextSize(const VEKTextItem& t) { return VEKTextItemArg::textPainter(t).size(); }

double VEKTextItemDyCode::textRealHeight(const VEKTextItem& t) { return codeTextSize(t).height() + allFontPadding(t); }

}  // namespace qp
