/*
 * Shows a caption whose font shrinks until its longest word fits the label's width. setCaption
 * keeps the plain text for measuring, gives the label a copy with word joiners, and calls fit,
 * which also runs after each resize and each font or style change from outside. base_ holds the
 * unshrunk font, so every fit starts from full size and the caption can grow again. fitting_ marks
 * the label's own font change, so that changeEvent does not take the shrunk font for a new base.
 */
#include "ui_kit/layout/caption_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <cmath>

namespace qp {

namespace {

constexpr QChar kWordJoiner(0x2060);

// Every word of `text` (the text engine's word rules), spaces and punctuation left out.
QStringList wordsOf(const QString& text) {
    QStringList words;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        // For "Hello world" the boundaries are 5, 6 and 11; the piece between 5 and 6 trims to
        // nothing and is dropped.
        const QString word = text.mid(start, at - start).trimmed();
        if (!word.isEmpty()) {
            words << word;
        }
        start = at;
    }
    return words;
}

qreal widestWord(const QStringList& words, const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& word : words) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

}  // namespace

QString keepWordsWhole(const QString& text) {
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && !text.at(i - 1).isSpace() && !text.at(i).isSpace()) {
            lines.setPosition(i);
            words.setPosition(i);
            if (lines.isAtBoundary() && !words.isAtBoundary()) {
                out += kWordJoiner;
            }
        }
        out += text.at(i);
    }
    return out;
}

CaptionLabel::CaptionLabel(const QString& text, qreal smallestScale, QWidget* parent)
    : QLabel(parent), smallest_(smallestScale) {
    setWordWrap(true);
    setCaption(text);
}

void CaptionLabel::setCaption(const QString& text) {
    caption_ = text;
    setText(keepWordsWhole(text));
    setAccessibleName(text);
    fit();
    updateGeometry();
}

QFont CaptionLabel::scaled(qreal scale) const {
    QFont f = base_.value_or(font());
    // A QFont carries either a pixel or a point size, and the unset one reads -1, so the one in
    // use is scaled. 13 pixels at 0.7 become 9; the floor of 1 is there because a pixel size must
    // be above zero.
    if (f.pixelSize() > 0) {
        f.setPixelSize(std::max(1, int(std::lround(f.pixelSize() * scale))));
    } else if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() * scale);
    }
    return f;
}

int CaptionLabel::padding() const {
    const QMargins m = contentsMargins();
    return m.left() + m.right() + 2 * margin();
}

QSize CaptionLabel::sizeHint() const {
    // Measured in the unshrunk font, so a shrunk label still asks for the width that would restore
    // its full size.
    const int width = QFontMetrics(scaled(1)).horizontalAdvance(caption_) + 1 + padding();
    return {width, std::max(heightForWidth(width), QLabel::minimumSizeHint().height())};
}

QSize CaptionLabel::minimumSizeHint() const {
    const int width = int(std::ceil(widestWord(wordsOf(caption_), scaled(smallest_)))) + 1 + padding();
    return {width, heightForWidth(width)};
}

void CaptionLabel::fit() {
    if (fitting_) {
        return;
    }
    fitting_ = true;
    // Applies any style sheet font first; otherwise base_ could record a font that is about to be
    // replaced.
    ensurePolished();
    if (!base_) {
        base_ = font();
    }
    const qreal room = contentsRect().width() - 2 * margin();
    QFont shown = *base_;
    if (room > 0) {
        const QStringList words = wordsOf(caption_);
        // With a floor of 0.7 this tries 1, 0.95 and so on down to 0.7. The 1e-6 absorbs the error
        // of repeated subtraction, so the floor itself is tried. If no size fits, the last one
        // tried stays.
        for (qreal scale = 1; scale >= smallest_ - 1e-6; scale -= 0.05) {
            shown = scaled(scale);
            if (widestWord(words, shown) <= room) {
                break;
            }
        }
    }
    if (shown != font()) {
        setFont(shown);
        updateGeometry();
    }
    fitting_ = false;
}

void CaptionLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void CaptionLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && !fitting_) {
        // A font given from outside (or by a style sheet) is the one to start from.
        base_ = font();
        fit();
        updateGeometry();
    }
}

}  // namespace qp
