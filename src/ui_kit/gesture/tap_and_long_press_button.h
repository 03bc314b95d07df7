// A wrapper that turns a tap into one action and a held press into an action repeated while held.
// From the keyboard it is one focusable control that Space or Return taps.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "fluxon_component/timing/timer_source.h"

namespace qp {

enum class TapAndLongPressType { tap, longPress };

class TapAndLongPressButton : public QWidget {
    Q_OBJECT
  public:
    using Action = std::function<void(TapAndLongPressType)>;

    // `child` is shown inside and gets no pointer input of its own; the wrapper takes it all.
    TapAndLongPressButton(QWidget* child, Action onAction, int repeatIntervalMs = 100, QWidget* parent = nullptr);
    ~TapAndLongPressButton() override;

    int repeatInterval() const { return repeatIntervalMs_; }
    bool isRepeating() const;
    QWidget* child() const { return child_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void onLongPress();
    void stopRepeat();
    void cancelGesture();
    void fire(TapAndLongPressType type);
    void updateCursor();

    QPointer<QWidget> child_;
    Action onAction_;
    int repeatIntervalMs_;
    bool pressed_ = false;
    bool longPressed_ = false;
    std::unique_ptr<KitTimer> longPressTimer_;
    std::unique_ptr<KitTimer> repeatTimer_;
};

}  // namespace qp
