// Captions that wrap only between words. Qt's line breaking may break a Japanese or Chinese text
// between any two characters ("バーコー" / "ド"); a caption breaks only where the text engine's word
// rules put a boundary (QTextBoundaryFinder), so a katakana or Latin word stays whole, and a
// caption whose longest word is wider than its room shrinks its font (down to a floor) instead of
// cutting the word.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <optional>

namespace qp {

// `text` with a word joiner (U+2060) at every place where a line may break but no word ends, so
// that lines break between words only. Text without such places comes back as it is.
QString keepWordsWhole(const QString& text);

// It asks for the room of its caption on one line, and makes do with the room of its longest word
// at the smallest font. Its font is the one set on it (or by a style sheet), shrunk where needed.
class CaptionLabel : public QLabel {
    Q_OBJECT
  public:
    // `smallestScale`: how far the font may shrink to fit a long word (0.7: to 70 %).
    explicit CaptionLabel(const QString& text = {}, qreal smallestScale = 0.7, QWidget* parent = nullptr);
    void setCaption(const QString& text);
    // The caption as given (the label's own text holds the word joiners).
    const QString& caption() const { return caption_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void fit();
    // The label's own font scaled by `scale`.
    QFont scaled(qreal scale) const;
    // The room around the text (contents margins and the label's margin).
    int padding() const;

    QString caption_;
    qreal smallest_;
    std::optional<QFont> base_;
    bool fitting_ = false;
};

}  // namespace qp
