/*
 * Draws wrapped text that folds to a set number of lines, beside an arrow that flips the fold. The
 * outer widget holds the text, style and fold state; the body and the arrow read them through
 * their owner pointer and are told to repaint when they change. Changes of text, size or
 * visibility queue one measurement, which shows the arrow only if the text needs more lines than
 * the fold allows. Measuring, sizing and painting all go through the same line breaker and font.
 */
#include "ui_kit/expandable_text/expandable_text.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

namespace {

// Swaps one character for one character, so positions in the result are also positions in the
// original text.
QString layoutText(QString text) {
    // QTextLayout breaks lines only at the Unicode line separator.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Lays the text out at `width` and gives each line's text; stops after `limit` + 1 lines when a
// limit is given (enough to tell that the text is longer).
QStringList breakLines(const QString& text, const QFont& font, int width, int limit) {
    QStringList lines;
    // Empty text has no lines at all; heightForWidth() still reserves the height of one.
    if (text.isEmpty()) {
        return lines;
    }
    const QString laid = layoutText(text);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // A width of zero or less is raised to 1, so wrapping also works before the widget has
        // been given a real size.
        line.setLineWidth(std::max(1, width));
        // A raw slice, with any line separator still in it. foldedLines() adds up the sizes of
        // these slices to find its place in the text.
        lines << laid.mid(line.textStart(), line.textLength());
        // With a limit of 2 the loop ends at the third line, however long the text is.
        if (limit > 0 && lines.size() > limit) {
            break;
        }
    }
    layout.endLayout();
    return lines;
}

}  // namespace

namespace TextFolding {

QStringList foldedLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (maxLines <= 0) {
        return breakLines(text, font, width, 0);
    }
    // Up to maxLines + 1 lines come back; the extra one only tells that the text does not fit.
    QStringList lines = breakLines(text, font, width, maxLines);
    if (lines.size() <= maxLines) {
        return lines;
    }
    // The last shown line takes the rest of the text, cut with an ellipsis.
    lines = lines.mid(0, maxLines);
    // Counts the characters held by the lines above the last shown one, which is where the
    // remaining text begins.
    qsizetype consumed = 0;
    for (int i = 0; i < maxLines - 1; ++i) {
        consumed += lines[i].size();
    }
    QString rest = layoutText(text).mid(consumed);
    // The rest has to fit on a single line, so its own line breaks become spaces.
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    const QString cut = QFontMetrics(font).elidedText(rest, Qt::ElideRight, std::max(1, width));
    // elidedText() adds no ellipsis when the rest fits the width, yet the reader must see that
    // lines were folded. With "a", "b" and "c" on separate lines and maxLines 2, the rest is "b
    // c", which fits, and the last line becomes "b c…".
    lines[maxLines - 1] = cut.endsWith(QChar(0x2026)) ? cut : cut + QChar(0x2026);
    return lines;
}

bool exceedsLines(const QString& text, const QFont& font, int width, int maxLines) {
    return breakLines(text, font, width, maxLines).size() > maxLines;
}

}  // namespace TextFolding

// ---- ExpandableText

ExpandableText::ExpandableText(QString text, TextStyle style, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), style_(std::move(style)), maxLines_(std::max(1, maxLines)) {
    // Both parts are child widgets, so Qt deletes them together with this one.
    body_ = new ExpandableTextBody(this);
    toggle_ = new ExpandableTextToggle(this);
    // The text is read whole, folded or not; the arrow is a button that expands and collapses it.
    AccessibleDescriptor::of(body_).role(QAccessible::StaticText).name([this] { return text_; });
    AccessibleDescriptor::of(toggle_)
        .role(QAccessible::Button)
        .name([this] { return toggle_->accessibleName().isEmpty() ? text_ : toggle_->accessibleName(); })
        .state([this](QAccessible::State& s) {
            s.expandable = true;
            s.expanded = expanded_;
            s.collapsed = !expanded_;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { toggle(); });
    // Starts hidden to match exceedsMaxLines_, which is false: setExceeds() acts only on a change,
    // so the two must agree from the start.
    toggle_->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The body takes all the spare width, and a hidden arrow takes up no room in the row.
    row->addWidget(body_, 1, Qt::AlignTop);
    row->addWidget(toggle_, 0, Qt::AlignTop);
}

ExpandableText::~ExpandableText() = default;

// Starts from the widget's own font and replaces only what the style sets. The size is rounded to
// whole pixels, so 13.5 becomes 14; a size of zero or less is ignored.
QFont ExpandableText::textFont() const {
    QFont f = font();
    if (style_.fontFamily) {
        QStringList families{*style_.fontFamily};
        families << style_.fontFamilyFallback;
        f.setFamilies(families);
    }
    if (style_.fontSize && *style_.fontSize > 0) {
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(*style_.fontSize))));
    }
    if (style_.fontWeight) {
        f.setWeight(static_cast<QFont::Weight>(static_cast<int>(*style_.fontWeight)));
    }
    if (style_.fontStyle) {
        f.setItalic(*style_.fontStyle == FontStyle::italic);
    }
    if (style_.letterSpacing) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, *style_.letterSpacing);
    }
    return f;
}

QColor ExpandableText::textColor() const { return style_.color.value_or(palette().color(QPalette::WindowText)); }

void ExpandableText::setText(QString text) {
    if (text == text_) {
        return;
    }
    text_ = std::move(text);
    // Tells the layout to ask for the height again, since the new text may wrap to a different
    // number of lines.
    body_->updateGeometry();
    body_->update();
    toggle_->update();
    scheduleMeasure();
}

void ExpandableText::toggle() {
    expanded_ = !expanded_;
    body_->updateGeometry();
    body_->update();
    toggle_->update();
    // In a state change event these flags name the states that changed, not their current values,
    // so both are set whichever way the fold went. The current values come from the state callback
    // set in the constructor.
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    AccessibleDescriptor::notifyStateChanged(toggle_, changed);
}

bool ExpandableText::needsMoreLinesThanFolded(int width) const {
    return TextFolding::exceedsLines(text_, textFont(), width, maxLines_);
}

void ExpandableText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleMeasure();
}

void ExpandableText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleMeasure();
}

// Requests that come while the timer is pending merge into one measurement. The zero delay leaves
// the current resize or show event to finish before the arrow's visibility can change the layout.
void ExpandableText::scheduleMeasure() {
    if (!measureTimer_) {
        measureTimer_ = TimerSource::current().createTimer();
        connect(measureTimer_.get(), &KitTimer::timeout, this, &ExpandableText::measure);
    }
    if (!measureTimer_->isActive()) {
        measureTimer_->start(0, true);
    }
}

// Measures at the full width of this widget, not the narrower one the body has beside the arrow.
// The answer therefore doesn't depend on whether the arrow is showing, and showing it can't make
// it hide again.
void ExpandableText::measure() { setExceeds(needsMoreLinesThanFolded(width())); }

void ExpandableText::setExceeds(bool exceeds) {
    if (exceeds == exceedsMaxLines_) {
        return;
    }
    exceedsMaxLines_ = exceeds;
    toggle_->setVisible(exceeds);
    // The arrow's column has appeared or gone, so the body wraps at another width and may need
    // another height.
    body_->updateGeometry();
    body_->update();
}

// ---- ExpandableTextBody

ExpandableTextBody::ExpandableTextBody(ExpandableText* owner) : QWidget(owner), owner_(owner) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag the layout would not ask for a height that depends on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal ExpandableTextBody::lineHeight() const {
    const QFont f = owner_->textFont();
    const QFontMetricsF fm(f);
    return fm.height();
}

QStringList ExpandableTextBody::shownLines() const {
    return TextFolding::foldedLines(owner_->text(), owner_->textFont(), width(),
                                    owner_->expanded() ? 0 : owner_->maxLines());
}

// Uses the width the layout proposes, which may differ from the current one that shownLines()
// uses. The total is rounded up so that the last line isn't clipped: three lines of 16.3 give
// 48.9, hence 49.
int ExpandableTextBody::heightForWidth(int width) const {
    const QStringList lines = TextFolding::foldedLines(owner_->text(), owner_->textFont(), width,
                                                       owner_->expanded() ? 0 : owner_->maxLines());
    const auto count = std::max<qsizetype>(1, lines.size());
    return static_cast<int>(std::ceil(lineHeight() * count));
}

QSize ExpandableTextBody::sizeHint() const {
    const int w = std::max(1, width());
    return {w, heightForWidth(w)};
}

void ExpandableTextBody::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(owner_->textFont());
    p.setPen(owner_->textColor());
    const qreal lh = lineHeight();
    const QFontMetricsF fm(owner_->textFont());
    // drawText() places text by its baseline, so the first line sits one ascent below the top
    // edge.
    qreal y = fm.ascent();
    for (QString line : shownLines()) {
        // The separator was kept so that line sizes add up to text positions; it is dropped only
        // for drawing.
        line.remove(QChar::LineSeparator);
        p.drawText(QPointF(0, y), line);
        y += lh;
    }
}

// ---- ExpandableTextToggle

ExpandableTextToggle::ExpandableTextToggle(ExpandableText* owner) : QWidget(owner), owner_(owner) {
    setFixedSize(ExpandableText::kToggleWidth, ExpandableText::kToggleHeight);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ExpandableTextToggle::sizeHint() const { return {ExpandableText::kToggleWidth, ExpandableText::kToggleHeight}; }

void ExpandableTextToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 16-point arrow glyph: a triangle 10 wide and 5 high, centred.
    const QPointF c = QRectF(rect()).center();
    QPainterPath arrow;
    // y grows downwards, so a tip at c.y() - 2.5 points up.
    if (owner_->expanded()) {
        arrow.moveTo(c.x() - 5, c.y() + 2.5);
        arrow.lineTo(c.x() + 5, c.y() + 2.5);
        arrow.lineTo(c.x(), c.y() - 2.5);
    } else {
        arrow.moveTo(c.x() - 5, c.y() - 2.5);
        arrow.lineTo(c.x() + 5, c.y() - 2.5);
        arrow.lineTo(c.x(), c.y() + 2.5);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, QColor::fromRgba(ExpandableText::kArrowColor));
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

// Accepting the press makes this widget receive the matching release; an ignored press would pass
// to the parent.
void ExpandableTextToggle::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ExpandableTextToggle::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the arrow leaves the fold as it was.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        owner_->toggle();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ExpandableTextToggle::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        owner_->toggle();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace qp
