// The zoom control of the canvas's bottom-right corner: zoom out, the zoom in percent, zoom in, a
// divider and reset, on a white menu panel. Zoom in and out act once per click and, while held,
// once at the start of the long press and then every 100 ms until release; a disabled button is
// grey and does nothing. Reset is always enabled.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui_kit/palette/palette.h"

class QLabel;

namespace qp {

class AppButton;
class TapAndLongPressButton;

class CanvasScaleWidget : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kDisabledTint = Palette::kDisabled;
    static constexpr int kRepeatIntervalMs = 100;

    CanvasScaleWidget(int scalePercent, std::function<void()> onScaleUp, std::function<void()> onScaleDown,
                      std::function<void()> onReset, bool canScaleUp, bool canScaleDown, QWidget* parent = nullptr);

    // The shown zoom and the enabled buttons.
    void setScale(int scalePercent, bool canScaleUp, bool canScaleDown);
    int scalePercent() const { return scalePercent_; }
    bool canScaleUp() const { return canScaleUp_; }
    bool canScaleDown() const { return canScaleDown_; }

    TapAndLongPressButton* scaleDownButton() const { return down_; }
    TapAndLongPressButton* scaleUpButton() const { return up_; }
    AppButton* resetButton() const { return reset_; }
    QLabel* valueField() const { return value_; }
    // The icon a hold button shows now (grey while disabled).
    static QPixmap holdIcon(bool scaleUp, bool enabled);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    TapAndLongPressButton* buildHoldButton(std::function<void()> action, bool scaleUp);
    void refresh();
    void retranslate();

    int scalePercent_;
    bool canScaleUp_;
    bool canScaleDown_;
    TapAndLongPressButton* down_ = nullptr;
    TapAndLongPressButton* up_ = nullptr;
    AppButton* downIcon_ = nullptr;
    AppButton* upIcon_ = nullptr;
    QLabel* value_ = nullptr;
    AppButton* reset_ = nullptr;
};

}  // namespace qp
