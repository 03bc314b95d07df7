// The views the account pages share: the corner switch between e-mail and QR-code log-in and the
// code field's send button.
#include "quillet_pro_pc/pages/accounts/account_views.h"

#include <QTest>

#include "quillet_pro_pc/widgets/buttons/app_button.h"

namespace qp::test {
namespace {

TEST(LoginSwitchButtonTest, OnlyTheLeadingTopTriangleReactsAndItIsMirroredRightToLeft) {
    int taps = 0;
    QWidget host;
    host.resize(200, 200);
    auto* corner = new LoginSwitchButton(
        QStringLiteral("qr_code"), QStringLiteral("Scan to Login"), [&] { ++taps; }, &host);
    host.show();
    EXPECT_EQ(corner->size(), QSize(72, 72));
    EXPECT_EQ(corner->accessibleName(), QStringLiteral("Scan to Login"));
    const QImage ltr = corner->grab().toImage();
    // Left to right the square's top-left half is the triangle: drawn and tappable there only.
    EXPECT_EQ(ltr.pixelColor(60, 4), QColor::fromRgba(LoginSwitchButton::kGround));
    EXPECT_EQ(ltr.pixelColor(4, 60), QColor::fromRgba(LoginSwitchButton::kGround));
    EXPECT_NE(ltr.pixelColor(68, 68), QColor::fromRgba(LoginSwitchButton::kGround));
    QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(68, 68));
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(6, 60));
    EXPECT_EQ(taps, 1);

    // Right to left the cut turns: the top-right half, including the bottom-right corner.
    host.setLayoutDirection(Qt::RightToLeft);
    const QImage rtl = corner->grab().toImage();
    EXPECT_EQ(rtl.pixelColor(70, 60), QColor::fromRgba(LoginSwitchButton::kGround));
    EXPECT_NE(rtl.pixelColor(4, 60), QColor::fromRgba(LoginSwitchButton::kGround));
    EXPECT_EQ(rtl.pixelColor(12, 4), QColor::fromRgba(LoginSwitchButton::kGround));
    QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(6, 60));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(corner, Qt::LeftButton, {}, QPoint(66, 60));
    EXPECT_EQ(taps, 2);

    // The keyboard reaches and presses it.
    corner->setFocus();
    QTest::keyClick(corner, Qt::Key_Space);
    EXPECT_EQ(taps, 3);
}

TEST(SendCodeFieldTest, TheButtonShowsSendOrTheSecondsNeverBoth) {
    SendCodeField field([] {}, [](const QString&) {});
    EXPECT_EQ(field.sendButton()->config().text, QStringLiteral("Send"));
    field.setCountdown(false, 42);
    EXPECT_EQ(field.sendButton()->config().text, QStringLiteral("42"));
    EXPECT_FALSE(field.sendButton()->isButtonEnabled());
    field.setCountdown(true, 0);
    EXPECT_EQ(field.sendButton()->config().text, QStringLiteral("Send"));
    EXPECT_TRUE(field.sendButton()->isButtonEnabled());
}

}  // namespace
}  // namespace qp::test
