// The pointer look shared by the styled buttons: normal, hovered or pressed, driven by enter,
// leave, press, release and cancel, and a tap when a press ends inside. From the keyboard a button
// that reacts takes the focus by Tab (shown by a ring) and Space or Return taps it; assistive
// technology sees a push button named by its label, disabled while it does not react, with a
// press action.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace qp {

enum class ButtonLook { normal, hovered, pressed };

class PointerLookWidget : public QWidget {
    Q_OBJECT
  public:
    explicit PointerLookWidget(QWidget* parent = nullptr);
    ButtonLook look() const { return look_; }
    // Leaves the button out of the Tab order for good (a part of another control that the keyboard
    // drives in its own way), also when it is enabled again.
    void keepOutOfTabOrder() {
        reactiveFocusPolicy_ = Qt::NoFocus;
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    // Whether pointer input is handled at all (disabled buttons let it through).
    virtual bool reactsToPointer() const { return true; }
    virtual void onTapCompleted() {}
    // The name read to assistive technology unless a caller names the button.
    virtual QString defaultAccessibleName() const { return {}; }
    void setLook(ButtonLook look);
    // Returns to the normal look and forgets a running press.
    void resetPointer();
    // The click cursor and the keyboard focus while the button reacts; neither while it does not.
    void updateCursor();
    // The focus policy while the button reacts (Tab only unless set).
    void setReactiveFocusPolicy(Qt::FocusPolicy policy) { reactiveFocusPolicy_ = policy; }
    // Presses the button as a tap does, when it reacts.
    void activate();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ButtonLook look_ = ButtonLook::normal;
    bool pressing_ = false;
    Qt::FocusPolicy reactiveFocusPolicy_ = Qt::TabFocus;
};

// A colour that moves to a new target over a fixed time.
class ColorTween : public QObject {
    Q_OBJECT
  public:
    ColorTween(QColor initial, int durationMs, QWidget* target);
    QColor value() const { return value_; }
    QColor target() const { return target_; }
    void animateTo(const QColor& color);

  private:
    QVariantAnimation animation_;
    QColor value_;
    QColor target_;
};

}  // namespace qp
