// A text folded to a few lines with an arrow that unfolds it, shown only when the text really
// needs more lines than the folded view has.
#pragma once

#include <QFont>
#include <QWidget>
#include <memory>

#include "fluxon_component/text/text_style.h"
#include "fluxon_component/timing/timer_source.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace TextFolding {
// The lines of `text` wrapped at `width` (breaking at word boundaries, else anywhere; "\n" breaks
// a line). With `maxLines` above 0 at most that many lines come back, and when the text needs
// more, the last one holds the rest of the text cut with an ellipsis.
QStringList foldedLines(const QString& text, const QFont& font, int width, int maxLines = 0);
// Whether the text wrapped at `width` needs more than `maxLines` lines.
bool exceedsLines(const QString& text, const QFont& font, int width, int maxLines);
}  // namespace TextFolding

class ExpandableTextBody;
class ExpandableTextToggle;

class ExpandableText : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kArrowColor = Palette::kIconLight;
    static constexpr int kToggleWidth = 40;
    static constexpr int kToggleHeight = 12;

    ExpandableText(QString text, TextStyle style = {}, int maxLines = 2, QWidget* parent = nullptr);
    ~ExpandableText() override;

    // The owner's rebuild with a new text; whether the text is unfolded carries over.
    void setText(QString text);
    const QString& text() const { return text_; }

    bool expanded() const { return expanded_; }
    bool exceedsMaxLines() const { return exceedsMaxLines_; }
    int maxLines() const { return maxLines_; }
    // Flips between folded and unfolded, as a tap on the arrow does.
    void toggle();

    ExpandableTextToggle* arrow() const { return toggle_; }
    ExpandableTextBody* body() const { return body_; }
    QFont textFont() const;
    QColor textColor() const;
    // Whether the text laid out at `width` needs more than `maxLines` lines.
    bool needsMoreLinesThanFolded(int width) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Measures once the current frame has been drawn.
    void scheduleMeasure();
    void measure();
    void setExceeds(bool exceeds);

    QString text_;
    TextStyle style_;
    int maxLines_;
    bool expanded_ = false;
    bool exceedsMaxLines_ = false;
    ExpandableTextBody* body_;
    ExpandableTextToggle* toggle_;
    std::unique_ptr<KitTimer> measureTimer_;
};

// The text part: all lines when unfolded, otherwise the first lines with an ellipsis.
class ExpandableTextBody : public QWidget {
    Q_OBJECT
  public:
    explicit ExpandableTextBody(ExpandableText* owner);
    // The lines drawn at the current width, the last one cut with an ellipsis when folded.
    QStringList shownLines() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    qreal lineHeight() const;
    ExpandableText* owner_;
};

// The 40 x 12 arrow: down while folded, up while unfolded. Space or Return toggles it.
class ExpandableTextToggle : public QWidget {
    Q_OBJECT
  public:
    explicit ExpandableTextToggle(ExpandableText* owner);
    ExpandableText* owner() const { return owner_; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ExpandableText* owner_;
};

}  // namespace qp
