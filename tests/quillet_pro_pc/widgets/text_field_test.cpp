/*
 * Exercises the text field through its inner editor with real focus changes, key presses, input
 * method events and clicks, and checks colours, text and the order of the callbacks. The fixture's
 * window also holds a plain line edit, which gives the focus somewhere to go and serves as a place
 * outside the field. Losing focus starts a 200 ms delay that passes only when a test advances the
 * manual clock, so completion calls can be placed exactly. Most tests log their callbacks into a
 * local list and compare it as a whole, which fixes both number and order.
 */
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "widget_test_support.h"

namespace qp {
namespace {

class AppTextFieldTest : public test::HostWindowTest {
  protected:
    AppTextFieldTest() : scope_(clock_) {
        layout_ = new QVBoxLayout(&window_);
        other_ = new QLineEdit(&window_);
        layout_->addWidget(other_);
    }

    // Hands the field to the window through the layout. It is shown before it is returned, because
    // a hidden widget cannot take the focus at once.
    AppTextField* add(AppTextField* field) {
        layout_->addWidget(field);
        field->show();
        settle();
        return field;
    }

    // Must stay declared before scope_, which refers to it and has to be destroyed first.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    QVBoxLayout* layout_;
    QLineEdit* other_;
};

TEST_F(AppTextFieldTest, BoxColoursFollowFocusHoverAndEnabled) {
    AppTextFieldConfig config;
    config.initialText = QString("abc");
    auto* field = add(new AppTextField(true, config));
    EXPECT_EQ(field->fillColor(), QColor::fromRgba(0xFFF5F5F5));
    EXPECT_EQ(field->outlineColor(), QColor::fromRgba(0xFFE6E6E6));
    const QImage rest = test::render(*field);
    // Row 0 is the outline; the next probe, 4 pixels in at mid height, lies between the outline
    // and the text and so sees the plain fill.
    EXPECT_EQ(rest.pixel(field->width() / 2, 0), 0xFFE6E6E6u);
    EXPECT_EQ(rest.pixel(4, field->height() / 2), 0xFFF5F5F5u);

    test::enter(field);
    EXPECT_EQ(field->fillColor(), QColor::fromRgba(0xFFE6E6E6));
    EXPECT_EQ(field->outlineColor(), QColor::fromRgba(0xFFD9D9D9));
    field->editor()->setFocus();
    // The pointer is still inside, so this also shows that the focus colours win over the hover
    // colours.
    EXPECT_EQ(field->fillColor(), QColor(Qt::white));
    EXPECT_EQ(field->outlineColor(), QColor::fromRgba(0xFF00CC55));
    EXPECT_EQ(test::render(*field).pixel(field->width() / 2, 0), 0xFF00CC55u);
    EXPECT_EQ(field->currentTextColor(), QColor::fromRgba(0xFF1A1A1A));

    AppTextFieldConfig disabled;
    disabled.enabled = false;
    disabled.initialText = QString("fixed");
    auto* off = add(new AppTextField(true, disabled));
    test::enter(off);
    EXPECT_FALSE(off->hovered());
    EXPECT_EQ(off->outlineColor(), QColor::fromRgba(0xFFE6E6E6));
    EXPECT_EQ(off->currentTextColor(), QColor::fromRgba(0xFFB3B3B3));
    // A disabled editor draws with the palette's Disabled group, so the grey has to be set there
    // as well.
    EXPECT_EQ(off->editor()->palette().color(QPalette::Disabled, QPalette::Text), QColor::fromRgba(0xFFB3B3B3));
    EXPECT_EQ(off->clearButton(), nullptr);  // no clear button while disabled
    EXPECT_EQ(off->trailingGroup(), nullptr);

    AppTextFieldConfig quiet;
    quiet.suppressHoverStyle = true;
    // The first argument asks for the clear button; with false and no other trailing item the
    // whole group is left out.
    auto* plain = add(new AppTextField(false, quiet));
    test::enter(plain);
    EXPECT_EQ(plain->fillColor(), QColor::fromRgba(0xFFF5F5F5));
    EXPECT_EQ(plain->trailingGroup(), nullptr);  // no clear button, no toggle, no suffix
}

TEST_F(AppTextFieldTest, ClearButtonCallsOnChangedThenOnEditingCompleteOnlyWithText) {
    std::vector<QString> calls;
    AppTextFieldConfig config;
    config.onChanged = [&](const QString& t) { calls.push_back("changed:" + t); };
    config.onEditingComplete = [&] { calls.push_back("complete"); };
    auto* field = add(new AppTextField(true, config));
    ASSERT_NE(field->clearButton(), nullptr);
    test::click(field->clearButton());
    // With nothing to clear, the click makes neither call.
    EXPECT_TRUE(calls.empty());

    QTest::keyClicks(field->lineEdit(), "hi");
    EXPECT_EQ(field->text(), "hi");
    // Drops the reports made while typing, so that only those of the clear button are compared.
    calls.clear();
    test::click(field->clearButton());
    // The empty text is reported first, so an owner that acts on completion has already seen the
    // new value.
    EXPECT_EQ(calls, (std::vector<QString>{"changed:", "complete"}));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->lineEdit()->text(), "");
}

TEST_F(AppTextFieldTest, EditingCompleteRuns200msAfterFocusLossEvenWhenTheFieldIsGone) {
    std::vector<QString> calls;
    AppTextFieldConfig config;
    config.onEditingComplete = [&] { calls.push_back("complete"); };
    config.onFocusChange = [&](bool has) { calls.push_back(has ? "focus" : "blur"); };
    auto* field = add(new AppTextField(false, config));
    field->editor()->setFocus();
    other_->setFocus();
    // The focus change is reported at once; only the completion waits.
    EXPECT_EQ(calls, (std::vector<QString>{"focus", "blur"}));
    // 199 ms and then 1 ms more pin the delay to exactly 200.
    clock_.advance(199);
    EXPECT_EQ(calls.size(), 2u);
    clock_.advance(1);
    EXPECT_EQ(calls, (std::vector<QString>{"focus", "blur", "complete"}));

    // Losing focus and then being destroyed within the 200 ms: the call still happens, using the
    // field's last callback, and touches nothing of the deleted field.
    field->editor()->setFocus();
    other_->setFocus();
    int lastCallback = 0;
    // Set after the focus was lost, so a callback remembered at that moment would be the wrong
    // one: the pending call has to use this replacement.
    field->setOnEditingComplete([&] { ++lastCallback; });
    delete field;
    settle();
    clock_.advance(200);
    settle();
    EXPECT_EQ(lastCallback, 1);
}

TEST_F(AppTextFieldTest, ReturnKeepsFocusOnlyWithOnEditingComplete) {
    std::vector<QString> calls;
    AppTextFieldConfig keep;
    keep.onEditingComplete = [&] { calls.push_back("complete"); };
    keep.onSubmitted = [&](const QString& t) { calls.push_back("submit:" + t); };
    auto* field = add(new AppTextField(false, keep));
    field->editor()->setFocus();
    QTest::keyClicks(field->lineEdit(), "go");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // Completion comes before submission, and having a completion callback is what keeps the focus
    // in the field.
    EXPECT_EQ(calls, (std::vector<QString>{"complete", "submit:go"}));
    EXPECT_TRUE(field->focusNode()->hasFocus());

    calls.clear();
    AppTextFieldConfig release;
    release.onSubmitted = [&](const QString& t) { calls.push_back("submit:" + t); };
    auto* second = add(new AppTextField(false, release));
    // This takes the focus from the first field and so starts its delayed completion. The clock is
    // not advanced in this test, so no "complete" slips into the list compared below.
    second->editor()->setFocus();
    QTest::keyClicks(second->lineEdit(), "x");
    QTest::keyClick(second->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(calls, (std::vector<QString>{"submit:x"}));
    EXPECT_FALSE(second->focusNode()->hasFocus());
}

TEST_F(AppTextFieldTest, MaxLengthCutsOnlyAfterCompositionEnds) {
    std::vector<QString> changes;
    AppTextFieldConfig config;
    config.maxLength = 5;
    config.onChanged = [&](const QString& t) { changes.push_back(t); };
    auto* field = add(new AppTextField(false, config));
    field->editor()->setFocus();
    QTest::keyClicks(field->lineEdit(), "abcd");
    // Composing two more characters: the text in the field stays as it is meanwhile.
    QInputMethodEvent compose("xy", {});
    // The line edit keeps text under composition apart from its own text, so neither the limit nor
    // the field's text is touched yet.
    QApplication::sendEvent(field->lineEdit(), &compose);
    EXPECT_EQ(field->text(), "abcd");
    // Committing them cuts to the limit.
    QInputMethodEvent commit;
    commit.setCommitString("xy");
    QApplication::sendEvent(field->lineEdit(), &commit);
    // "abcd" and "xy" make 6 characters; the limit of 5 keeps the "x" and drops the "y".
    EXPECT_EQ(field->text(), "abcdx");
    EXPECT_EQ(field->lineEdit()->text(), "abcdx");
    QTest::keyClicks(field->lineEdit(), "z");
    // At the limit a further key is dropped, and the last reported text stays the cut one.
    EXPECT_EQ(field->text(), "abcdx");
    EXPECT_EQ(changes.back(), "abcdx");
}

TEST_F(AppTextFieldTest, PasswordFieldIsOneMaskedLineWithAToggle) {
    AppTextFieldConfig config;
    config.isPassword = true;
    config.maxLines = 3;
    config.initialText = QString("secret");
    auto* field = add(new AppTextField(true, config));
    // Masking needs a single line edit, so the password setting overrides the three lines asked
    // for.
    EXPECT_EQ(field->lineCount(), 1);
    ASSERT_NE(field->lineEdit(), nullptr);
    EXPECT_TRUE(field->isMasked());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
    // The mask character comes from the style, not from the line edit, so the style is asked on
    // behalf of this widget; 0x2022 is the round bullet.
    EXPECT_EQ(field->lineEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field->lineEdit()),
              0x2022);
    ASSERT_NE(field->passwordToggle(), nullptr);
    test::click(field->passwordToggle());
    EXPECT_FALSE(field->isMasked());
    EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Normal);
    test::click(field->passwordToggle());
    EXPECT_TRUE(field->isMasked());
}

TEST_F(AppTextFieldTest, CallersControllerAndNodeStayWithTheCaller) {
    // Declared outside the block so that both outlive the field. They are locals, so the field
    // must not delete them.
    TextEditingController controller("start");
    FocusNode node;
    {
        AppTextFieldConfig config;
        config.controller = &controller;
        config.focusNode = &node;
        config.initialText = QString("given");
        auto* field = add(new AppTextField(false, config));
        // The initial text replaces what the caller's controller already held.
        EXPECT_EQ(controller.text(), "given");
        controller.setText("from owner");
        // Changes also run from the controller to the editor, and a focus request on the caller's
        // node lands in the inner line edit.
        EXPECT_EQ(field->lineEdit()->text(), "from owner");
        node.requestFocus();
        EXPECT_TRUE(field->lineEdit()->hasFocus());
        delete field;
    }
    controller.setText("after");  // no listener of the deleted field runs
    EXPECT_EQ(controller.text(), "after");
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

TEST_F(AppTextFieldTest, TapInsideAndPressOutsideReachTheirCallbacks) {
    int taps = 0;
    int outside = 0;
    AppTextFieldConfig config;
    config.onTap = [&] { ++taps; };
    config.onTapOutside = [&](QMouseEvent*) { ++outside; };
    auto* field = add(new AppTextField(false, config));
    // The click goes to the window handle, not to a widget, so Qt finds the target itself as for a
    // real press. The position therefore has to be mapped to window coordinates.
    QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {},
                      field->editor()->mapTo(&window_, field->editor()->rect().center()));
    settle();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(field->focusNode()->hasFocus());
    EXPECT_EQ(outside, 0);
    // A press on the neighbouring line edit counts as outside, and the check below expects exactly
    // one call for it.
    QTest::mouseClick(window_.windowHandle(), Qt::LeftButton, {}, other_->mapTo(&window_, other_->rect().center()));
    settle();
    EXPECT_EQ(outside, 1);
}

}  // namespace
}  // namespace qp
