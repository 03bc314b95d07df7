// The white rounded tip of the loading views: a picture, a text and, for errors, a retry link.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/palette/palette.h"

namespace qp {

// The retry text drawn as a link: no hover or press colouring; Space or Return follows it.
class TipPillLink : public QLabel {
    Q_OBJECT
  public:
    TipPillLink(const QString& text, std::function<void()> onTap, QWidget* parent);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void follow();
    std::function<void()> onTap_;
};

class TipPill : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRadius = 12;
    static constexpr QRgb kText = Palette::kTextDark;
    static constexpr QRgb kLink = Palette::kPrimary;

    // `retryText` and `retry` together make the link; without them the tip has no link.
    TipPill(QPixmap picture, QString text, std::optional<QString> retryText, std::function<void()> retry,
            QWidget* parent = nullptr);

    void setText(const QString& text);
    void setRetryText(const QString& text);
    QString text() const;
    // The link, or nullptr.
    QLabel* retryLink() const { return link_; }
    QLabel* textLabel() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* text_;
    QLabel* link_ = nullptr;
};

}  // namespace qp
