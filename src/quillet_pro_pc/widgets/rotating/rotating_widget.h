// An icon that turns continuously (one turn per second) while a flag is set, as the busy mark of a
// refresh button; it rests upright otherwise.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "ui_kit/animation/animation_controller.h"

namespace qp {

class RotatingWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTurnMs = 1000;

    RotatingWidget(QPixmap child, bool isRotating, QWidget* parent = nullptr);

    // The owner's rebuild with a new flag: on starts turning from where it rests, off snaps upright.
    void setRotating(bool isRotating);
    bool isRotating() const { return rotating_; }
    // The angle the child is drawn at now, in degrees [0, 360).
    double angle() const { return controller_->value() * 360.0; }
    const QPixmap& child() const { return child_; }
    AnimationController* controller() const { return controller_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPixmap child_;
    bool rotating_;
    AnimationController* controller_;
};

}  // namespace qp
