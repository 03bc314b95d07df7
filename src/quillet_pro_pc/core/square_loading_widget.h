// The loading overlay's look: a dark rounded square with a dots animation and an optional message
// of at most two lines. The square's side is the content's longer natural side kept in 110…200.
#pragma once

#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>

class QPainter;

namespace qp {

// The loading dots wave (five green bars) in a 50 x 50 box at `topLeft`; `phase` runs 0…9 and a
// widget showing it steps it every kLoadingDotsTick.
void paintLoadingDots(QPainter& painter, QPointF topLeft, int phase);
inline constexpr int kLoadingDotsSide = 50;
inline constexpr std::chrono::milliseconds kLoadingDotsTick{120};

class SquareLoadingWidget : public QWidget {
    Q_OBJECT
  public:
    explicit SquareLoadingWidget(QString message, QWidget* parent = nullptr);

    static qreal sideFor(QSizeF naturalContent) {
        return std::clamp(std::max(naturalContent.width(), naturalContent.height()), 110.0, 200.0);
    }
    qreal side() const { return side_; }
    // The message lines as drawn (at most two, the second cut with an ellipsis).
    const QStringList& messageLines() const { return lines_; }
    QSize sizeHint() const override { return QSize(int(side_), int(side_)); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString message_;
    qreal side_ = 110;
    QStringList lines_;
    QTimer tick_;
    int phase_ = 0;
};

}  // namespace qp
