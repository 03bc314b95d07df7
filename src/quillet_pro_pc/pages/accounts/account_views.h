// The small views the account pages share: the e-mail and password fields, the two links and the
// agreement checkbox.
#pragma once

#include <QAbstractButton>
#include <QPolygon>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "ui_kit/palette/palette.h"

class QCheckBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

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

// The layout of an e-mail page, built on `page` (named by `title`): the account bar, a scrolling
// column (40 at the sides, 16 between rows) that opens with the page's large title, and below it the
// column of buttons (40 at the sides, 8 above, 24 below, 12 between). The page adds its rows and
// buttons, then calls finish().
class AccountPageFrame {
  public:
    AccountPageFrame(QWidget* page, DialogContext dialogContext, PageContext pageContext, const QString& title);
    QWidget* body() const { return body_; }
    QVBoxLayout* column() const { return column_; }
    QVBoxLayout* buttons() const { return buttons_; }
    // Ends the rows with a stretch and puts them into the scroll area.
    void finish();

  private:
    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* column_;
    QVBoxLayout* buttons_;
};

// The hint for an e-mail address that cannot be sent (empty, not an address); empty when it can.
QString emailProblem(const QString& email);
// The hint for the first entry of an account page that cannot be sent: the e-mail, the verify code
// (pages with one pass it), the password (empty, not 6 to 20 characters), the agreement.
std::optional<QString> accountEntryProblem(const QString& email, const QString* code, const QString& password,
                                           bool agreed);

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
