/*
 * Builds the shared widgets, page layout and entry checks from which the account pages are put
 * together. The fields and buttons report through the std::function passed to them, so the typed
 * text and the agreement state that a page submits are kept by that page. A page constructs
 * AccountPageFrame first, adds rows to column() and buttons to buttons(), and calls finish() after
 * its last row. The entry checks take plain values rather than widgets and return a hint that is
 * already translated, so callers can show it as it is.
 */
#include "quillet_pro_pc/pages/accounts/account_views.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/data_valid_check.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "ui_kit/palette/palette.h"

namespace qp {

LoginSwitchButton::LoginSwitchButton(const QString& iconName, const QString& name, std::function<void()> onTap,
                                     QWidget* parent)
    : QAbstractButton(parent), iconName_(iconName) {
    setFixedSize(kSize, kSize);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a mouse button is held, and mouseMoveEvent()
    // could not change the pointer on a plain hover.
    setMouseTracking(true);
    setAccessibleName(name);
    setToolTip(name);
    // The guard lets callers pass an empty function: calling an empty std::function would throw
    // std::bad_function_call out of the click handler.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

// The one source of the shape: hit test, painting and focus outline all ask it, so they cannot
// drift apart. With kSize 72, left to right, the slanted edge runs from (72, 0) to (0, 72), so a
// point is inside while x + y stays below 72. Right to left, x is replaced by 72 - x.
QPolygon LoginSwitchButton::triangle() const {
    // Left to right: top left, top right, bottom left; right to left the same corners mirrored.
    if (isRightToLeft()) {
        return QPolygon({QPoint(0, 0), QPoint(kSize, 0), QPoint(kSize, kSize)});
    }
    return QPolygon({QPoint(0, 0), QPoint(kSize, 0), QPoint(0, kSize)});
}

// QAbstractButton asks this for mouse presses and releases, so the empty half of the square does
// not click: left to right, (10, 10) hits and (60, 60) does not. Keyboard activation does not pass
// through here.
bool LoginSwitchButton::hitButton(const QPoint& pos) const { return triangle().containsPoint(pos, Qt::OddEvenFill); }

void LoginSwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath cut;
    cut.addPolygon(triangle());
    cut.closeSubpath();
    painter.fillPath(cut, QColor::fromRgba(kGround));
    // The icon square covers 8 to 52 in both directions, so its inner corner at (52, 52) lies
    // beyond the slanted edge. The clip keeps whatever is drawn there from leaving the triangle.
    painter.setClipPath(cut);
    const QPixmap icon = MaterialIcon::pixmap(iconName_, kIconSize, QColor::fromRgba(Palette::kTextDark));
    // Mirrored, the left edge is 72 - 8 - 44 = 20, so the icon ends at 64 and keeps its inset of 8
    // from the right edge.
    const int x = isRightToLeft() ? kSize - kIconInset - kIconSize : kIconInset;
    painter.drawPixmap(QRect(x, kIconInset, kIconSize, kIconSize), icon);
    if (hasFocus()) {
        // The 2 wide pen is centred on the outline, so the clip would cut away its outer half
        // along the slanted edge.
        painter.setClipping(false);
        painter.setPen(QPen(QColor::fromRgba(AppButton::kGround), 2));
        painter.drawPolygon(triangle());
    }
}

void LoginSwitchButton::mouseMoveEvent(QMouseEvent* event) {
    // A cursor belongs to the whole square widget, not to the triangle, so it has to be chosen
    // again on every move.
    setCursor(hitButton(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QAbstractButton::mouseMoveEvent(event);
}

void LoginSwitchButton::changeEvent(QEvent* event) {
    // Nothing about the direction is stored. triangle() and paintEvent() read it on each call, so
    // a repaint brings the picture in line with the hit area.
    if (event->type() == QEvent::LayoutDirectionChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

QLabel* createAccountTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// The frame is a plain helper and owns nothing: the widgets and layouts it creates hang below
// `page`, so it can be a local variable in the page's constructor. The bar and the buttons lie
// outside the scroll area and stay in place while the rows scroll.
AccountPageFrame::AccountPageFrame(QWidget* page, DialogContext dialogContext, PageContext pageContext,
                                   const QString& title) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PDialogAccountBar(dialogContext, pageContext, page));

    scroll_ = new QScrollArea(page);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes to the fields inside; the area follows
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    body_ = new QWidget(scroll_);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(40, 0, 40, 0);
    column_->setSpacing(16);
    page->setAccessibleName(title);
    column_->addWidget(createAccountTitle(title, body_));
    // The stretch factor gives the scroll area the spare height, which keeps the buttons at the
    // bottom of the page.
    layout->addWidget(scroll_, 1);

    buttons_ = new QVBoxLayout();
    buttons_->setContentsMargins(40, 8, 40, 24);
    buttons_->setSpacing(12);
    layout->addLayout(buttons_);
}

// Call it once, after the last row: the stretch takes the surplus height below the rows, and a row
// added later would land beneath it. buttons() is not affected and can still be filled afterwards.
void AccountPageFrame::finish() {
    column_->addStretch();
    scroll_->setWidget(body_);
}

// The address is checked as given, so a caller that wants to tolerate surrounding blanks trims it
// first and sends the same trimmed text.
QString emailProblem(const QString& email) {
    if (!DataValidCheck::isNotEmpty(email)) {
        return translate(QStringLiteral("Please input your email"));
    }
    if (!DataValidCheck::isEmail(email)) {
        return translate(QStringLiteral("Email Invalid"));
    }
    return {};
}

// Stops at the first problem, in the order e-mail, code, password, agreement, so one hint is shown
// at a time. A null `code` means the page has no such field and skips that check, while a pointer
// to an empty string is reported. nullopt means everything can be sent.
std::optional<QString> accountEntryProblem(const QString& email, const QString* code, const QString& password,
                                           bool agreed) {
    if (const QString problem = emailProblem(email); !problem.isEmpty()) {
        return problem;
    }
    if (code != nullptr && !DataValidCheck::isNotEmpty(*code)) {
        return translate(QStringLiteral("Please input your verify code"));
    }
    if (!DataValidCheck::isNotEmpty(password)) {
        return translate(QStringLiteral("Please input your password"));
    }
    // Both limits are allowed: 6 and 20 pass, 5 and 21 do not. size() counts UTF-16 units, so a
    // character outside the basic plane counts as two.
    if (password.size() < 6 || password.size() > 20) {
        return translate(QStringLiteral("Password Invalid"));
    }
    if (!agreed) {
        return translate(QStringLiteral("Please read and agree to the Privacy Policy and User Agreement"));
    }
    return std::nullopt;
}

AppTextField* createEmailField(std::function<void(const QString&)> onChanged, QWidget* parent) {
    AppTextFieldConfig config;
    config.hintText = translate(QStringLiteral("Please input your email"));
    config.onChanged = std::move(onChanged);
    auto* field = new AppTextField(true, config, parent);
    // The name is set on the wrapper and on the inner line edit, because the line edit is the one
    // that takes the typing and is met separately by assistive technology.
    field->setAccessibleName(*config.hintText);
    field->lineEdit()->setAccessibleName(*config.hintText);
    return field;
}

AppTextField* createPasswordField(std::function<void(const QString&)> onChanged, QWidget* parent) {
    AppTextFieldConfig config;
    config.hintText = translate(QStringLiteral("Please input your password"));
    config.isPassword = true;
    config.onChanged = std::move(onChanged);
    auto* field = new AppTextField(false, config, parent);
    field->setAccessibleName(*config.hintText);
    field->lineEdit()->setAccessibleName(*config.hintText);
    return field;
}

SendCodeField::SendCodeField(std::function<void()> onSend, std::function<void(const QString&)> onChanged,
                             QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The button has to exist before the field, which receives it as its suffix. send_ is kept so
    // that setCountdown() can relabel it.
    send_ = AppButton::primary(std::move(onSend), translate(QStringLiteral("Send")),
                               {.size = AppButtonSize::min, .padding = QMargins(12, 4, 12, 4), .fontSize = 12});
    AppTextFieldConfig config;
    config.hintText = translate(QStringLiteral("Please input your verify code"));
    config.onChanged = std::move(onChanged);
    config.suffix = send_;
    field_ = new AppTextField(false, config, this);
    field_->setAccessibleName(*config.hintText);
    field_->lineEdit()->setAccessibleName(*config.hintText);
    column->addWidget(field_);
}

// Starts from the button's current configuration and replaces only the state and the text, so the
// action, size and padding survive. For example (false, 42) shows "42"; with true the seconds are
// ignored.
void SendCodeField::setCountdown(bool enabled, int remainingSeconds) {
    AppButton::Config config = send_->config();
    config.enabled = enabled;
    config.text = enabled ? translate(QStringLiteral("Send")) : QString::number(remainingSeconds);
    send_->setConfig(std::move(config));
}

AppTextButton* createForgetPasswordButton(std::function<void()> onTap, QWidget* parent) {
    return AppButton::textGrey(std::move(onTap), translate(QStringLiteral("Forget Password")), parent);
}

RegisterNowButton::RegisterNowButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(new QLabel(translate(QStringLiteral("Donot have an account?")), this));
    button_ = AppButton::textGreen(std::move(onTap), translate(QStringLiteral("Register Now")), this);
    row->addWidget(button_);
    row->addStretch();
}

UserAgreementButton::UserAgreementButton(DialogContext dialogContext, std::function<void(bool)> onChanged,
                                         QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    check_ = new QCheckBox(translate(QStringLiteral("I had read and agree to")), this);
    // toggled also fires for changes made in code, so the toggle() in mouseReleaseEvent() reports
    // through the same path as a click on the box itself.
    connect(check_, &QCheckBox::toggled, this, [onChanged = std::move(onChanged)](bool on) {
        if (onChanged) {
            onChanged(on);
        }
    });
    // The links open their documents from the dialog's route, or from this row when there is none.
    // The QPointer becomes null once that widget is destroyed, and a click then does nothing.
    QWidget* context = dialogContext.route() ? static_cast<QWidget*>(dialogContext.route()) : this;
    QPointer<QWidget> opener(context);
    agreement_ = AppButton::textBlack(
        [opener] {
            if (opener) {
                AppNavigator::showUserAgreementDialog(opener);
            }
        },
        QStringLiteral("《") + translate(QStringLiteral("User Agreement")) + QStringLiteral("》"), this);
    privacy_ = AppButton::textBlack(
        [opener] {
            if (opener) {
                AppNavigator::showPrivacyPolicyDialog(opener);
            }
        },
        QStringLiteral("《") + translate(QStringLiteral("Privacy Policy")) + QStringLiteral("》"), this);
    row->addStretch();
    row->addWidget(check_);
    row->addWidget(agreement_);
    row->addWidget(privacy_);
    row->addStretch();
}

void UserAgreementButton::mouseReleaseEvent(QMouseEvent* event) {
    // The whole row outside the two links (which take their own clicks) toggles the check.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        check_->toggle();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// QWidget ignores a press by default, which would pass it on to the parent along with the release.
// Accepting it here is what makes mouseReleaseEvent() arrive.
void UserAgreementButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace qp
