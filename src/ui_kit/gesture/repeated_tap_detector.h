// Fires an action after a run of taps, each coming within a time window of the previous one.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "fluxon_component/timing/timer_source.h"

namespace qp {

class RepeatedTapDetector : public QWidget {
    Q_OBJECT
  public:
    RepeatedTapDetector(QWidget* child, std::function<void()> onTriggered, int requiredTaps = 20, int windowMs = 3000,
                        QWidget* parent = nullptr);
    ~RepeatedTapDetector() override;

    int count() const { return count_; }
    bool hasPendingReset() const { return resetTimer_ && resetTimer_->isActive(); }
    // One completed tap, as a click on the detector gives.
    void handleTap();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onTriggered_;
    int requiredTaps_;
    int windowMs_;
    int count_ = 0;
    bool pressed_ = false;
    std::unique_ptr<KitTimer> resetTimer_;
};

}  // namespace qp
