/*
 * Draws a laid-out symbol with QPainter, and lets a widget show a string as a QR code through the
 * same path. paint() chains two steps: make() asks the symbology for bars and text in a box, and
 * paintMade() draws them, so a caller can keep the result of make() and repaint it later. A failed
 * layout draws nothing and goes to a reporter shared by the whole process, or to the log while
 * none is set. Text goes through a one-line layout helper, either as a whole line or character by
 * character when justified.
 */
#include "quillet_pro_pc/render/barcode/render_barcode.h"

#include <QPaintEvent>
#include <cmath>
#include <limits>

#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "text_layout_core/text_painter.h"

namespace qp {

namespace {

// The function-local static is created on first use, so setErrorReporter() works however early it
// is called. It starts empty, which reportError() takes as the sign to log.
RenderBarcode::ErrorReporter& errorReporter() {
    static RenderBarcode::ErrorReporter reporter;
    return reporter;
}

// One line of text at the given font size, laid out without a width limit.
TextPainter lineOf(const QString& text, const TextStyle& style, double fontSize) {
    TextStyle s = style;
    s.fontSize = fontSize;
    // Clears the line height taken from the caller's style, so that only the font size given here
    // sets the size of the line.
    s.height.reset();
    TextSpan span;
    span.text = text;
    span.style = s;
    TextPainter painter(span, Qt::AlignLeft, std::nullopt, TextWidthBasis::longestLine);
    painter.layout();
    return painter;
}

}  // namespace

RenderBarcode::RenderBarcode(QString data, const Barcode& barcode, QColor color, bool drawText, TextStyle style,
                             double textPadding, CodeTextAlignment textAlignment)
    : data_(std::move(data)),
      barcode_(&barcode),
      color_(color),
      drawText_(drawText),
      style_(std::move(style)),
      textPadding_(textPadding),
      textAlignment_(textAlignment) {}

QSizeF RenderBarcode::computeSize(double maxWidth, double maxHeight) {
    double w = maxWidth;
    double h = maxHeight;
    if (std::isinf(w)) {
        if (std::isinf(h)) {
            return {200, 100};
        }
        // A height of 50 with unbounded width gives 100 x 50; h is finite here, so the next test
        // leaves it alone.
        w = 2 * h;
    }
    if (std::isinf(h)) {
        h = w / 2;
    }
    return {w, h};
}

// Symbologies are compared by address, which is enough because Barcode::of() hands out one shared
// object per kind.
bool RenderBarcode::differsFrom(const RenderBarcode& o) const {
    return data_ != o.data_ || barcode_ != o.barcode_ || color_ != o.color_ || drawText_ != o.drawText_ ||
           !(style_ == o.style_) || textPadding_ != o.textPadding_ || textAlignment_ != o.textAlignment_;
}

void RenderBarcode::setErrorReporter(ErrorReporter reporter) { errorReporter() = std::move(reporter); }

void RenderBarcode::reportError(const BarcodeError& error) {
    if (errorReporter()) {
        errorReporter()(error);
    } else {
        AppLogger::warning(QStringLiteral("barcode: ") + error.message);
    }
}

std::optional<BarcodeError> RenderBarcode::paint(QPainter& painter, const QSizeF& size) const {
    return paintMade(painter, make(size));
}

BarcodeMakeResult RenderBarcode::make(const QSizeF& size) const {
    const double fontHeight = style_.fontSize.value_or(5);
    return barcode_->make(data_, size.width(), size.height(), drawText_, fontHeight, textPadding_);
}

std::optional<BarcodeError> RenderBarcode::paintMade(QPainter& painter, const BarcodeMakeResult& made) const {
    if (!made.ok()) {
        reportError(*made.error);
        return made.error;
    }
    painter.save();
    // Hard bar edges: no anti-aliasing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& e : made.elements) {
        if (e.kind == BarcodeElement::Kind::bar) {
            paintBar(painter, e);
        } else {
            paintText(painter, e);
        }
    }
    painter.restore();
    return std::nullopt;
}

void RenderBarcode::paintBar(QPainter& painter, const BarcodeElement& bar) const {
    if (bar.black) {
        painter.fillRect(QRectF(bar.left, bar.top, bar.width, bar.height), color_);
    }
}

void RenderBarcode::paintText(QPainter& painter, const BarcodeElement& text) const {
    if (textAlignment_ == CodeTextAlignment::justify) {
        paintJustifyText(painter, text);
        return;
    }
    const TextPainter line = lineOf(text.text, style_, text.height);
    double x = text.left;
    if (textAlignment_ == CodeTextAlignment::center) {
        // A line of 20 in a box of 30 starts 5 further right. A line wider than the box gets a
        // negative shift and is cut equally on both sides by the clip below.
        x += (text.width - line.width()) / 2;
    } else if (textAlignment_ == CodeTextAlignment::right) {
        x += text.width - line.width();
    }
    painter.save();
    // The clip takes the laid-out line height, not text.height, which is only the font size and
    // may be less than the line needs.
    painter.setClipRect(QRectF(text.left, text.top, text.width, line.height()), Qt::IntersectClip);
    line.paint(painter, QPointF(x, text.top));
    painter.restore();
}

void RenderBarcode::paintJustifyText(QPainter& painter, const BarcodeElement& text) const {
    if (text.text.isEmpty()) {
        return;
    }
    const TextPainter whole = lineOf(text.text, style_, text.height);
    // Splitting into UCS-4 keeps a surrogate pair together as one character.
    const QList<uint> chars = text.text.toUcs4();
    // A line that already fills the box has no space to share out, and a single character would
    // make the gap below divide by zero; both are drawn whole from the left edge.
    if (whole.width() >= text.width || chars.size() < 2) {
        painter.save();
        painter.setClipRect(QRectF(text.left, text.top, text.width, whole.height()), Qt::IntersectClip);
        whole.paint(painter, QPointF(text.left, text.top));
        painter.restore();
        return;
    }
    std::vector<TextPainter> glyphs;
    double total = 0;
    for (uint c : chars) {
        glyphs.push_back(lineOf(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1), style_, text.height));
        total += glyphs.back().width();
    }
    // Uses the sum of the separately laid-out widths so that the last character ends on the right
    // edge. Four characters of width 4 in a box of 40 give (40 - 16) / 3 = 8, with starts at 0,
    // 12, 24 and 36.
    const double gap = (text.width - total) / double(chars.size() - 1);
    double x = text.left;
    for (const auto& g : glyphs) {
        g.paint(painter, QPointF(x, text.top));
        x += g.width() + gap;
    }
}

BarcodeWidget::BarcodeWidget(QString data, QWidget* parent) : QWidget(parent), data_(std::move(data)) {
    setAccessibleName(QStringLiteral("QR code"));
}

void BarcodeWidget::setData(const QString& data) {
    if (data != data_) {
        data_ = data;
        update();
    }
}

void BarcodeWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TextStyle style;
    style.color = QColor(Qt::black);
    const RenderBarcode render(data_, Barcode::of(CodeEncodingType::qrCode), Qt::black, false, style, 5,
                               CodeTextAlignment::center);
    // The returned error can be dropped, as paintMade() has already reported it.
    render.paint(painter, size());
}

}  // namespace qp
