// The default loading mark: a green arc turning once a second.
#pragma once

#include <QWidget>

#include "ui_kit/animation/animation_controller.h"

namespace qp {

class CircularProgressIndicator : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 36;
    explicit CircularProgressIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }
    AnimationController* controller() const { return turn_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AnimationController* turn_;
};

}  // namespace qp
