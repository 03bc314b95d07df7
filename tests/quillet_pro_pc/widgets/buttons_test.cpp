/*
 * Drives the button widgets with simulated pointer and key events and checks what they report and
 * what they paint. The usual path is to create a button, give it a size, send it an enter, press
 * or release, and then compare its look, its colours or single pixels of a rendered image. Colours
 * are written as 0xAARRGGBB, and sample points are chosen clear of the label, or in the middle of
 * the icon where the icon is meant. Counters raised by the tap callbacks show whether an action
 * ran.
 */
#include <QHBoxLayout>
#include <QLabel>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "widget_test_support.h"

namespace qp {
namespace {

using test::click;
using test::enter;
using test::leave;
using test::render;

// A 20 by 20 icon of one colour. The size sums and sample points in the tests below count on that
// 20.
QPixmap solid(QColor color) {
    QPixmap pm(20, 20);
    pm.fill(color);
    return pm;
}

// The middle pixel, (10, 10) for a 20 px icon, is enough to tell the one-coloured icons apart.
QRgb centreRgb(const QPixmap& pm) { return pm.toImage().pixel(pm.width() / 2, pm.height() / 2); }

TEST(AppButtonTest, LookTransitionsFollowThePointerAndATapRunsOnce) {
    int taps = 0;
    std::unique_ptr<AppButton> button(AppButton::primary([&] { ++taps; }, "OK"));
    button->resize(120, 46);
    button->show();
    EXPECT_EQ(button->look(), ButtonLook::normal);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);

    enter(button.get());
    EXPECT_EQ(button->look(), ButtonLook::hovered);
    // The point (60, 3) is halfway across the 120 px button and close to its top edge, above the
    // label, so it shows the ground colour.
    EXPECT_EQ(render(*button).pixel(60, 3), 0xFF41D980u);

    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(button->look(), ButtonLook::pressed);
    EXPECT_EQ(render(*button).pixel(60, 3), 0xFF00AB47u);
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(60, 20));
    // After a completed tap the normal look shows although the pointer is still over the button.
    EXPECT_EQ(button->look(), ButtonLook::normal);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(render(*button).pixel(60, 3), 0xFF00CC55u);

    // A press dragged away is cancelled: normal look and no tap.
    QTest::mousePress(button.get(), Qt::LeftButton, {}, QPoint(60, 20));
    // The point (400, 400) lies outside the 120 by 46 button. Leaving cancels the press at once,
    // so the release that follows has no tap to complete.
    QTest::mouseMove(button.get(), QPoint(400, 400));
    EXPECT_EQ(button->look(), ButtonLook::normal);
    QTest::mouseRelease(button.get(), Qt::LeftButton, {}, QPoint(400, 400));
    EXPECT_EQ(taps, 1);

    enter(button.get());
    leave(button.get());
    EXPECT_EQ(button->look(), ButtonLook::normal);

    // New settings for the same button keep the current look.
    enter(button.get());
    // Works on a copy of the settings and changes only the text, so the pointer look is what
    // setConfig has to preserve.
    auto config = button->config();
    config.text = QString("Again");
    button->setConfig(config);
    EXPECT_EQ(button->look(), ButtonLook::hovered);
}

TEST(AppButtonTest, DisabledButtonsShowTheirDisabledGroundAndIgnoreThePointer) {
    // The button is a raw pointer that the loop hands to a unique_ptr, so each entry can be used
    // only once.
    struct Case {
        const char* name;
        AppButton* button;
        QRgb ground;
    };
    int taps = 0;
    // The third button is disabled through its empty action and not through an option; its ground
    // is fully transparent.
    const Case cases[] = {
        {"primary", AppButton::primary([&] { ++taps; }, "A", {.enabled = false}), 0xFF95E5B7},
        {"danger", AppButton::danger([&] { ++taps; }, "D", {.enabled = false}), 0xFFFFBFBF},
        {"light icon without action", AppButton::lightIconButton(solid(Qt::blue), {}), 0x00000000},
    };
    for (const auto& c : cases) {
        std::unique_ptr<AppButton> button(c.button);
        // At least 60 px wide, so that the sample point at half the width and one pixel down stays
        // clear of the rounded corners.
        button->resize(std::max(60, button->sizeHint().width()), button->sizeHint().height());
        button->show();
        enter(button.get());
        EXPECT_EQ(button->look(), ButtonLook::normal) << c.name;
        EXPECT_FALSE(button->overlayColor().has_value()) << c.name;
        EXPECT_EQ(render(*button).pixel(button->width() / 2, 1), c.ground) << c.name;
        // The click is sent while the button is disabled; the shared counter must still be 0 after
        // the loop.
        click(button.get());
        EXPECT_NE(button->cursor().shape(), Qt::PointingHandCursor) << c.name;
    }
    EXPECT_EQ(taps, 0);

    // Enabled without an action: still the click cursor and the pointer looks; a tap does nothing.
    std::unique_ptr<AppButton> idle(AppButton::primary({}, "Idle"));
    idle->resize(100, 46);
    enter(idle.get());
    EXPECT_EQ(idle->look(), ButtonLook::hovered);
    EXPECT_EQ(idle->cursor().shape(), Qt::PointingHandCursor);
    click(idle.get());
}

TEST(AppButtonTest, IconFallbackChain) {
    const QPixmap icon = solid(Qt::red), hover = solid(Qt::green), pressed = solid(Qt::blue);
    struct Case {
        QPixmap icon, hover, pressed;
        QRgb normal, hovered, pressedLook;  // 0: no icon
    };
    // The hovered look takes the hover icon, else the normal one. The pressed look takes the
    // pressed icon, else whatever the hovered look would show. In the second row the press
    // therefore stays green, and in the last row hovering stays red while the press turns blue.
    const Case cases[] = {
        {icon, {}, {}, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
        {icon, hover, {}, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00},
        {icon, hover, pressed, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF},
        {{}, hover, {}, 0, 0xFF00FF00, 0xFF00FF00},
        {icon, {}, pressed, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF},
    };
    // Gives 0 for a missing icon, matching the table. An opaque icon cannot give 0, because its
    // alpha is FF.
    auto iconOf = [](const AppButton& b) { return b.currentIcon().isNull() ? 0u : centreRgb(b.currentIcon()); };
    for (const auto& c : cases) {
        AppButton::Config config;
        config.icon = c.icon;
        config.hoverIcon = c.hover;
        config.pressedIcon = c.pressed;
        config.text = QString("Label");
        AppButton button(config);
        button.resize(button.sizeHint());
        EXPECT_EQ(iconOf(button), c.normal);
        // The order matters: the normal icon is read before the pointer enters, and the press
        // comes while the button is hovered.
        enter(&button);
        EXPECT_EQ(iconOf(button), c.hovered);
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(iconOf(button), c.pressedLook);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Only a hover icon: the normal look has no icon and no gap; the hovered one has icon and gap.
    AppButton::Config config;
    config.hoverIcon = hover;
    config.text = QString("Label");
    config.size = AppButtonSize::min;
    AppButton button(config);
    button.resize(button.sizeHint());
    const QImage normal = render(button);
    enter(&button);
    const QImage hovered = render(button);
    const int midY = button.height() / 2;
    // With a padding of 13, the 20 px icon has its centre at x = 13 + 10 = 23. Green appears there
    // only once the button is hovered.
    EXPECT_NE(normal.pixel(13 + 10, midY), 0xFF00FF00u);
    EXPECT_EQ(hovered.pixel(13 + 10, midY), 0xFF00FF00u);
}

TEST(AppButtonTest, SizeRulesAndDefaults) {
    AppButton::Config config;
    config.size = AppButtonSize::min;
    config.icon = solid(Qt::red);
    AppButton hug(config);
    // The padding of 13 lies on both sides of the 20 px icon: 13 + 20 + 13 = 46 each way.
    EXPECT_EQ(hug.sizeHint(), QSize(13 + 20 + 13, 13 + 20 + 13));
    EXPECT_EQ(hug.cornerRadii(), CornerRadii::circular(4));

    AppButton::Config empty;
    empty.size = AppButtonSize::min;
    int taps = 0;
    empty.onTap = [&] { ++taps; };
    AppButton box(empty);
    // With neither icon nor text only the padding is left, 13 + 13 = 26, and the button can still
    // be clicked.
    EXPECT_EQ(box.sizeHint(), QSize(26, 26));
    box.resize(box.sizeHint());
    box.show();
    click(&box);
    EXPECT_EQ(taps, 1);

    // `max` stretches in a wide row and keeps its content centred.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // Without margins the button's width has to equal the row's 400 px exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    AppButton::Config wide;
    // The size is left unset, so this also shows that the default is the stretching one.
    wide.icon = solid(Qt::red);
    auto* stretched = new AppButton(wide);
    layout->addWidget(stretched);
    row.resize(400, 60);
    row.show();
    // Lets the layout hand out the row's width before it is measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(stretched->width(), 400);
    const QImage image = render(*stretched);
    // Centred in 400 px, the icon covers x from 190 to 209. So 200 is red, while 185 and 215 fall
    // just outside on either side.
    EXPECT_EQ(image.pixel(200, stretched->height() / 2), 0xFFFF0000u);
    EXPECT_NE(image.pixel(185, stretched->height() / 2), 0xFFFF0000u);
    EXPECT_NE(image.pixel(215, stretched->height() / 2), 0xFFFF0000u);

    std::unique_ptr<AppButton> grey(AppButton::grey({}, "Cancel"));
    EXPECT_EQ(grey->config().fontWeight, QFont::Bold);
    EXPECT_EQ(grey->groundColor(), QColor::fromRgba(0xFFF5F5F5));
    std::unique_ptr<AppButton> dark(AppButton::darkIconButton(solid(Qt::red), [] {}));
    dark->resize(dark->sizeHint());
    EXPECT_EQ(dark->sizeHint(), QSize(28, 28));
    enter(dark.get());
    // The hover colour of this button is reported as an overlay, separate from its ground colour.
    EXPECT_EQ(dark->overlayColor(), QColor::fromRgba(0xFFD9D9D9));
}

// These buttons show the pointer state in the label's colour, so labelColor is checked here and
// not a ground pixel.
TEST(AppButtonTest, TextButtonsChangeColourWithThePointerAlways) {
    int taps = 0;
    std::unique_ptr<AppTextButton> grey(AppButton::textGrey([&] { ++taps; }, "More"));
    grey->resize(grey->sizeHint());
    grey->show();
    EXPECT_EQ(grey->labelColor(), QColor::fromRgba(0xFFB3B3B3));
    EXPECT_EQ(grey->padding(), QMargins(4, 2, 4, 2));
    enter(grey.get());
    EXPECT_EQ(grey->labelColor(), QColor::fromRgba(0xFF41D980));
    QTest::mousePress(grey.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(grey->labelColor(), QColor::fromRgba(0xFF00AB47));
    QTest::mouseRelease(grey.get(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(taps, 1);
    // Has no action and still shows the click cursor.
    std::unique_ptr<AppTextButton> black(AppButton::textBlack({}, "Terms"));
    EXPECT_EQ(black->padding(), QMargins());
    EXPECT_EQ(black->labelColor(), QColor::fromRgba(0xFF1A1A1A));
    EXPECT_EQ(black->cursor().shape(), Qt::PointingHandCursor);
}

TEST(AppButtonTest, RadioMarkPictures) {
    int taps = 0;
    std::unique_ptr<AppRadioButton> radio(AppButton::radio([&] { ++taps; }, false));
    radio->show();
    EXPECT_EQ(radio->size(), QSize(16, 16));
    EXPECT_EQ(radio->currentAsset(), "assets/common/radio_unselected.png");
    enter(radio.get());
    EXPECT_EQ(radio->currentAsset(), "assets/common/radio_hover.png");
    // The pointer is still over the mark, so this shows that the selected picture wins over the
    // hover one. Leaving afterwards changes nothing.
    radio->setSelected(true);
    EXPECT_EQ(radio->currentAsset(), "assets/common/radio_selected.png");
    leave(radio.get());
    EXPECT_EQ(radio->currentAsset(), "assets/common/radio_selected.png");
    click(radio.get());
    EXPECT_EQ(taps, 1);
    // The name alone proves little; the picture must also load from the bundled assets.
    EXPECT_FALSE(AssetGenImage(radio->currentAsset()).pixmap().isNull());
}

TEST(PButtonTest, FallbacksAndOutline) {
    // No action: inert, its own ground (the disabled ground falls back to `color`).
    std::unique_ptr<PButton> mark(PButton::primaryWithBorder("Connect"));
    mark->resize(120, 48);
    mark->show();
    // The pointer enters, but without an action the button must keep its ground and the ordinary
    // cursor.
    enter(mark.get());
    EXPECT_EQ(mark->groundColor(), QColor::fromRgba(0xFFE1FAEB));
    EXPECT_EQ(render(*mark).pixel(4, 10), 0xFFE1FAEBu);
    EXPECT_EQ(render(*mark).pixel(60, 0), 0xFF00CC55u);  // outline drawn inside
    EXPECT_NE(mark->cursor().shape(), Qt::PointingHandCursor);

    PButton::Config plain;
    plain.color = QColor(Qt::white);
    // Gives each side its own colour so that the image shows which one is used; the left, right
    // and bottom edges must all come out in the red of the top side.
    plain.border = BoxBorder{BoxBorderSide{QColor(Qt::red), 2}, BoxBorderSide{QColor(Qt::green), 2},
                             BoxBorderSide{QColor(Qt::blue), 2}, BoxBorderSide{QColor(Qt::yellow), 2}};
    plain.onPressed = [] {};
    PButton button(plain);
    EXPECT_EQ(button.cornerRadii(), CornerRadii::circular(6));
    button.resize(100, 48);
    const QImage image = render(button);
    // The top side is the outline of every edge.
    EXPECT_EQ(image.pixel(0, 24), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(99, 24), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(50, 47), 0xFFFF0000u);

    int presses = 0;
    std::unique_ptr<PButton> primary(PButton::primary([&] { ++presses; }, std::nullopt, "Go"));
    primary->resize(100, 48);
    primary->show();
    EXPECT_EQ(primary->height(), 48);
    enter(primary.get());
    // Here the hover colour is the ground colour itself, unlike the overlay of the app buttons.
    EXPECT_EQ(primary->groundColor(), QColor::fromRgba(0xFF41D980));
    click(primary.get());
    EXPECT_EQ(presses, 1);
}

// The highlight goes from a lighter grey on hover to a darker one on press. The action can be
// reached by mouse and by keyboard.
TEST(PInkWellTest, GreyHighlightAndKeyboardActivation) {
    int taps = 0;
    PInkWell well(new QLabel("Row"), [&] { ++taps; });
    well.resize(200, 48);
    well.show();
    enter(&well);
    EXPECT_EQ(well.highlight(), QColor::fromRgba(0xFFF5F5F5));
    QTest::mousePress(&well, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(well.highlight(), QColor::fromRgba(0xFFE6E6E6));
    QTest::mouseRelease(&well, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);
    // Strong focus means that both the Tab key and a click can give the row the focus, which key
    // activation relies on.
    EXPECT_EQ(well.focusPolicy(), Qt::StrongFocus);
    // Space runs the same action as a click, so the count goes from 1 to 2.
    QTest::keyClick(&well, Qt::Key_Space);
    EXPECT_EQ(taps, 2);
}

TEST(PageIndicatorButtonTest, ImageWinsOverLabelAndSelectionColours) {
    // Has both a picture and a label; the picture is the one shown.
    PageIndicatorButton both(QPixmap(":/assets/common/close_dialog.png"), QString("3"), {}, true);
    EXPECT_TRUE(both.showsImage());
    // An empty pixmap counts as no picture, so the label is shown.
    PageIndicatorButton number(QPixmap(), QString("12"), {}, true);
    number.resize(40, 40);
    EXPECT_EQ(number.height(), 40);
    EXPECT_EQ(number.groundColor(), QColor::fromRgba(0xFF00CC55));
    // At half the height and 4 px from the left edge, the point lies beside the number and shows
    // the ground of the selected page.
    EXPECT_EQ(render(number).pixel(4, 20), 0xFF00CC55u);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

TEST(AppButtonTest, GroundColourChangeIsAnimatedOver200ms) {
    int taps = 0;
    std::unique_ptr<AppButton> button(AppButton::primary([&] { ++taps; }, "Go"));
    button->resize(100, 46);
    button->show();
    // The pointer is put over the button first, so that disabling has a hovered look to drop.
    test::enter(button.get());
    button->setButtonEnabled(false);
    // Disabling drops the pointer look at once; the ground moves to the disabled colour in 200 ms.
    EXPECT_EQ(button->look(), ButtonLook::normal);
    // Read right after the change, the ground still has its starting colour, because the animation
    // has not moved on yet.
    EXPECT_EQ(button->groundColor(), QColor::fromRgba(AppButton::kGround));
    // Waits for the final colour and not for a fixed time. The limit of 1000 ms is five times the
    // animation's length, which leaves room for a slow machine.
    ASSERT_TRUE(test::spinUntil([&] { return button->groundColor() == QColor::fromRgba(AppButton::kDisabledGround); },
                                std::chrono::milliseconds(1000)));
    test::click(button.get());
    EXPECT_EQ(taps, 0);
    // Enabling runs the same animation back to the normal ground. The one tap counted at the end
    // is the click after this, not the one made while disabled.
    button->setButtonEnabled(true);
    ASSERT_TRUE(test::spinUntil([&] { return button->groundColor() == QColor::fromRgba(AppButton::kGround); },
                                std::chrono::milliseconds(1000)));
    test::click(button.get());
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace qp
