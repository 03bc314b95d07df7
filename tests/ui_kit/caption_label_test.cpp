// Captions in narrow columns: lines break between words only, and a word wider than the room
// shrinks the font rather than being cut or broken.
#include "ui_kit/layout/caption_label.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace qp {
namespace {

// Where the text engine starts each line of `text` laid out `width` wide.
QList<qsizetype> lineStarts(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QList<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    return starts;
}

// The caption's own text (no joiners) position of a position in the shown text.
qsizetype captionPosition(const QString& shown, qsizetype at) { return at - shown.left(at).count(QChar(0x2060)); }

TEST(CaptionLabelTest, LinesBreakBetweenWordsOnly) {
    const struct {
        const char* caption;
        int width;
    } cases[] = {
        {"バーコード", 40},           {"画像ファイル", 50}, {"QRコード", 30},
        {"Etikettenhintergrund", 80}, {"ข้อความ รูปร่าง", 40}, {"Text Box", 20},
    };
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        SCOPED_TRACE(caption.toStdString());
        CaptionLabel label(caption, 0.7);
        const QString shown = keepWordsWhole(caption);
        EXPECT_EQ(QString(shown).remove(QChar(0x2060)), caption);
        EXPECT_EQ(label.caption(), caption);
        EXPECT_EQ(label.accessibleName(), caption);
        QTextBoundaryFinder words(QTextBoundaryFinder::Word, caption);
        for (qsizetype start : lineStarts(shown, label.font(), c.width)) {
            const qsizetype at = captionPosition(shown, start);
            if (at == 0 || at >= caption.size() || caption.at(at - 1).isSpace() || caption.at(at).isSpace()) {
                continue;
            }
            words.setPosition(at);
            EXPECT_TRUE(words.isAtBoundary()) << caption.left(at).toStdString() << "|" << caption.mid(at).toStdString();
        }
    }
}

TEST(CaptionLabelTest, AWordWiderThanTheRoomShrinksTheFontDownToItsFloor) {
    CaptionLabel label(QStringLiteral("Etikettenhintergrund"), 0.7);
    QFont font = label.font();
    font.setPixelSize(20);
    label.setFont(font);
    label.show();
    const qreal full = QFontMetricsF(font).horizontalAdvance(label.caption());
    // Room for the word at 80 %: the font shrinks until it fits.
    label.resize(int(full * 0.8) + 2, 200);
    EXPECT_LT(label.font().pixelSize(), 20);
    EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(label.caption()), label.contentsRect().width());
    EXPECT_LE(label.minimumSizeHint().width(), int(full * 0.7) + 2);
    // Room for it whole: the font given.
    label.resize(int(full) + 10, 200);
    EXPECT_EQ(label.font().pixelSize(), 20);
    // Far too little room: the font stops at its floor.
    label.resize(10, 200);
    EXPECT_EQ(label.font().pixelSize(), 14);
}

}  // namespace
}  // namespace qp
