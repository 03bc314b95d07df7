// The small views the account pages share: the e-mail and password fields, the two links and the
// agreement checkbox.
#pragma once

#include <QAbstractButton>
#include <QPolygon>
#include <QWidget>
#include <functional>

#include "quillet_pro_pc/widgets/dialog/root_navigator.h"
#include "ui_kit/palette/palette.h"

class QCheckBox;
class QLabel;

namespace qp {

class AppButton;
class AppTextField;
class AppTextButton;

// The corner switch between e-mail and QR-code log-in: a 72 x 72 right triangle of #F6F6F6 in the
// top corner on the leading side with a 44 x 44 icon 8 from the top and the leading edge. Only the
// triangle reacts (hand pointer, tap); a focusable button named by `name` for the keyboard.
class LoginSwitchButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int kSize = 72;
    static constexpr int kIconSize = 44;
    static constexpr int kIconInset = 8;
    static constexpr QRgb kGround = Palette::kAvatarGround;

    LoginSwitchButton(const QString& iconName, const QString& name, std::function<void()> onTap,
                      QWidget* parent = nullptr);
    // The triangle in this widget's coordinates, cut for the current reading direction.
    QPolygon triangle() const;
    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString iconName_;
};

// A page's large title.
QLabel* createAccountTitle(const QString& text, QWidget* parent);

// One line, hint "Please input your email", with a clear button; reports every change.
AppTextField* createEmailField(std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
// One line, hint "Please input your password", hidden text with a show/hide toggle; reports every change.
AppTextField* createPasswordField(std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);
// One line, hint "Please input your verify code", with a small primary button at its end: "Send"
// running the send action while enabled, the remaining seconds as a bare number while not.
class SendCodeField : public QWidget {
    Q_OBJECT
  public:
    SendCodeField(std::function<void()> onSend, std::function<void(const QString&)> onChanged,
                  QWidget* parent = nullptr);
    // Enabled: "Send"; otherwise the remaining seconds.
    void setCountdown(bool enabled, int remainingSeconds);
    AppTextField* field() const { return field_; }
    AppButton* sendButton() const { return send_; }

  private:
    AppTextField* field_;
    AppButton* send_;
};

// The grey text button "Forget Password".
AppTextButton* createForgetPasswordButton(std::function<void()> onTap, QWidget* parent = nullptr);

// A centred row: "Donot have an account?" and the green text button "Register Now".
class RegisterNowButton : public QWidget {
    Q_OBJECT
  public:
    explicit RegisterNowButton(std::function<void()> onTap, QWidget* parent = nullptr);
    AppTextButton* button() const { return button_; }

  private:
    AppTextButton* button_;
};

// The agreement checkbox: "I had read and agree to" with the two documents as links in 《 》. A tap
// anywhere on the row but the links toggles the check; a link opens its document and leaves the
// check as it was. A new checkbox is unchecked and reports nothing until it changes.
class UserAgreementButton : public QWidget {
    Q_OBJECT
  public:
    UserAgreementButton(DialogContext dialogContext, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    QCheckBox* checkBox() const { return check_; }
    AppTextButton* privacyLink() const { return privacy_; }
    AppTextButton* agreementLink() const { return agreement_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QCheckBox* check_;
    AppTextButton* privacy_;
    AppTextButton* agreement_;
};

}  // namespace qp
