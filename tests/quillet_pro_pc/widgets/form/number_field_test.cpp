/*
 * Exercises the number field and the range field through typing, step buttons, focus changes and
 * rebuilds. Typing passes an input filter and reports values within the limits as they stand;
 * leaving the field or pressing Return commits, which rounds, clamps, rewrites the text and
 * reports again. The fixture collects the reports and offers helpers to move the focus in and out,
 * since most commits are triggered by the focus leaving. A manual clock drives the range field's
 * debounce. The last tests also delete fields in the middle of such work, where no late report may
 * follow.
 */
#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <vector>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "ui_kit/focus/focus_actions.h"

namespace qp {
namespace {

class NumberFieldTest : public test::HostWindowTest {
  protected:
    NumberFieldTest() : scope_(clock_) {
        layout_ = new QVBoxLayout(&window_);
        other_ = new QLineEdit(&window_);
        layout_->addWidget(other_);
    }

    // A field whose reports land in `reported` and `reportedText`.
    FormNumberField* add(FormNumberFieldConfig config) {
        // Fills in a recorder only where the test brought no callback of its own. The config is a
        // copy, so the caller's config stays without these callbacks and can be reused.
        if (!config.onChanged) {
            config.onChanged = [this](double v) { reported.push_back(v); };
        }
        if (config.supportLeadingZero && !config.onChangedWithLeadingZero) {
            config.onChangedWithLeadingZero = [this](const QString& t) { reportedText.push_back(t); };
        }
        auto* field = new FormNumberField(std::move(config));
        layout_->addWidget(field);
        field->show();
        settle();
        return field;
    }

    static void focus(FormNumberField* field) {
        field->lineEdit()->setFocus(Qt::MouseFocusReason);
        // The focus node learns of the change through events, so they are processed before any
        // typing starts.
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->focusNode()->hasFocus());
    }
    // Moving the focus to the plain line edit makes the number field commit its text.
    void blur() {
        other_->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }
    static void type(FormNumberField* field, const QString& keys) { QTest::keyClicks(field->lineEdit(), keys); }

    // Declared before scope_, which is built from it, so the clock is still there when the scope
    // is destroyed.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    QVBoxLayout* layout_;
    QLineEdit* other_;
    std::vector<double> reported;
    std::vector<QString> reportedText;
};

FormNumberFieldConfig signedOneDigit() {
    return FormNumberFieldConfig{.digits = 1, .max = "15", .min = "-15", .step = 0.5};
}

TEST_F(NumberFieldTest, OutOfRangeTypingIsNotReportedAndFocusLossCommitsTheClampedValue) {
    auto* field = add(signedOneDigit());
    focus(field);
    type(field, "-");
    // A lone minus is accepted as the start of a negative number, but it is not a number yet and
    // so is not reported.
    EXPECT_EQ(field->text(), "-");
    EXPECT_TRUE(reported.empty());
    field->controller()->clear();
    type(field, "20");
    EXPECT_EQ(field->text(), "20");
    EXPECT_EQ(reported, std::vector<double>{2.0}) << "2 on the way is reported, 20 above the maximum is not";
    EXPECT_TRUE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
    blur();
    EXPECT_EQ(field->text(), "15");
    // The reports are 2 from typing and 15 from the commit, which clamps 20 to the maximum.
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported.back(), 15.0);
    EXPECT_FALSE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
}

TEST_F(NumberFieldTest, InputFilterRefusesWhatCannotBecomeANumberOfTheField) {
    auto* whole = add(FormNumberFieldConfig{.digits = 0, .max = "99", .min = "0", .step = 1});
    focus(whole);
    type(whole, "-");
    // With a minimum of 0 no negative number is possible, so the minus is refused as the first
    // key.
    EXPECT_EQ(whole->text(), "");
    type(whole, ".");
    EXPECT_EQ(whole->text(), "");
    // The field takes whole numbers, so the 5 stays and the point after it is refused.
    type(whole, "5.");
    EXPECT_EQ(whole->text(), "5");
    type(whole, "x e");
    EXPECT_EQ(whole->text(), "5");

    const Decimal negative = *Decimal::parse(QStringLiteral("-15"));
    // A refused edit gives back the old text whole. "1e3" passes as one edit, such as a paste,
    // because it is a complete number; typed key by key it would stop at "1e", which is none.
    const struct {
        const char* oldText;
        const char* newText;
        int digits;
        const char* kept;
    } cases[] = {
        {"", "-", 1, "-"},   {"", ".", 1, "."},         {"0", "0.", 1, "0."},   {"1.", "1..", 1, "1."},
        {"1", "1.", 0, "1"}, {"1.2", "1.2.", 2, "1.2"}, {"1", "1e3", 1, "1e3"}, {"1", "1a", 1, "1"},
        {"1", " 1", 1, "1"}, {"12", "", 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormNumberField::filterEdit(c.oldText, c.newText, negative, c.digits), QString(c.kept))
            << c.oldText << " -> " << c.newText;
    }
}

TEST_F(NumberFieldTest, TypingReportsEveryValidValueAndTheCommitRoundsHalfAwayFromZero) {
    auto* field = add(signedOneDigit());
    const struct {
        // While typing, the exact value is reported even with more digits than the field keeps;
        // the commit then rounds to one digit. -0.04 rounds to zero and is committed as a plain 0
        // without the sign.
        const char* typed;
        double whileTyping;
        const char* committed;
        double reportedAtCommit;
    } cases[] = {
        {"1.2345", 1.2345, "1.2", 1.2},
        {"1.25", 1.25, "1.3", 1.3},
        {"-1.25", -1.25, "-1.3", -1.3},
        {"-0.04", -0.04, "0", 0.0},
    };
    for (const auto& c : cases) {
        focus(field);
        field->controller()->clear();
        // Cleared after the text, so that neither the previous case nor the clearing itself leaves
        // an entry behind.
        reported.clear();
        type(field, c.typed);
        ASSERT_FALSE(reported.empty()) << c.typed;
        EXPECT_EQ(reported.back(), c.whileTyping) << c.typed;
        blur();
        EXPECT_EQ(field->text(), QString(c.committed)) << c.typed;
        EXPECT_EQ(reported.back(), c.reportedAtCommit) << c.typed;
    }
}

TEST_F(NumberFieldTest, TrailingZerosStayWhileFocusedAndGoAtCommit) {
    auto* field = add(FormNumberFieldConfig{.digits = 1, .max = "10", .min = "0", .step = 1, .initNumber = 3.0});
    EXPECT_EQ(field->text(), "3");
    focus(field);
    test::click(field->plusButton());
    // With the focus in the field, a step writes the full number of digits; the commit below trims
    // 4.0 to 4 and the value stays the same.
    EXPECT_EQ(field->text(), "4.0");
    EXPECT_EQ(reported.back(), 4.0);
    blur();
    EXPECT_EQ(field->text(), "4");
    EXPECT_EQ(reported.back(), 4.0);

    // The arrow keys step like the buttons.
    focus(field);
    QTest::keyClick(field->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(field->text(), "3.0");
}

TEST_F(NumberFieldTest, EmptyTextMakesStepButtonsInertAndCommitsTheFallback) {
    auto* withDefault = add(FormNumberFieldConfig{
        .digits = 1, .max = "15", .min = "-15", .step = 0.5, .defaultOnParseFailure = QStringLiteral("0")});
    auto* withoutDefault = add(FormNumberFieldConfig{.digits = 0, .max = "999", .min = "1", .step = 1});
    for (FormNumberField* field : {withDefault, withoutDefault}) {
        EXPECT_EQ(field->text(), "");
        // There is no number to step from, so both buttons are off, although the limits would
        // leave room.
        EXPECT_FALSE(field->plusButton()->isButtonEnabled());
        EXPECT_FALSE(field->minusButton()->isButtonEnabled());
        test::click(field->plusButton());
        EXPECT_EQ(field->text(), "");
    }
    EXPECT_TRUE(reported.empty());
    focus(withDefault);
    blur();
    // The commit of an empty text takes the configured default if there is one, and otherwise the
    // minimum, here 1.
    EXPECT_EQ(withDefault->text(), "0");
    focus(withoutDefault);
    blur();
    EXPECT_EQ(withoutDefault->text(), "1");
    EXPECT_EQ(reported, (std::vector<double>{0.0, 1.0}));
    // At the maximum only the minus button acts.
    withoutDefault->setConfig(
        FormNumberFieldConfig{.digits = 0, .max = "999", .min = "1", .step = 1, .initNumber = 999});
    EXPECT_FALSE(withoutDefault->plusButton()->isButtonEnabled());
    EXPECT_TRUE(withoutDefault->minusButton()->isButtonEnabled());
}

TEST_F(NumberFieldTest, StepsAddExactDecimals) {
    // Adding the double 0.1 nine times gives 0.8999999999999999, so the checks below hold only if
    // the steps are added as decimals.
    auto* field = add(FormNumberFieldConfig{.digits = 1, .max = "2", .min = "0", .step = 0.1, .initNumber = 0.0});
    for (int i = 0; i < 9; ++i) {
        test::click(field->plusButton());
    }
    EXPECT_EQ(field->text(), "0.9");
    EXPECT_EQ(reported.back(), 0.9);
    // Two digits and a step of 0.01 from 1.99 reach the maximum and stop there.
    auto* fine = add(FormNumberFieldConfig{.digits = 2, .max = "2", .min = "0", .step = 0.01, .initNumber = 1.99});
    test::click(fine->plusButton());
    // 1.99 + 0.01 equals the maximum of 2, which turns the plus button off. The text is 2 and not
    // 2.00, as this field was not focused for editing.
    EXPECT_EQ(fine->text(), "2");
    EXPECT_FALSE(fine->plusButton()->isButtonEnabled());
}

TEST_F(NumberFieldTest, LeadingZerosTypedByTheUserKeepTheirWidth) {
    FormNumberFieldConfig c{.digits = 0, .max = "99999999", .min = "0", .step = 1};
    c.initNumberStr = QStringLiteral("0009");
    c.supportLeadingZero = true;
    auto* field = add(c);
    EXPECT_EQ(field->text(), "0009");
    test::click(field->plusButton());
    // The width of four is kept when the carry adds a digit: 0009 becomes 0010 and not 010 or 10.
    EXPECT_EQ(field->text(), "0010");
    ASSERT_FALSE(reportedText.empty());
    EXPECT_EQ(reportedText.back(), "0010");

    c.initNumberStr = QStringLiteral("000");
    auto* zeros = add(c);
    test::click(zeros->plusButton());
    // A text made of zeros alone gives no width to keep, so 000 plus 1 is 1 and not 001.
    EXPECT_EQ(zeros->text(), "1");
    EXPECT_EQ(reportedText.back(), "1");

    // Typed text with leading zeros reaches the owner as typed.
    focus(zeros);
    zeros->controller()->clear();
    type(zeros, "007");
    EXPECT_EQ(reportedText.back(), "007");
    // Both callbacks run for one edit: one gets the text with its zeros, the other the plain
    // number 7.
    EXPECT_EQ(reported.back(), 7.0);
}

TEST_F(NumberFieldTest, OwnerEchoLeavesTypingAloneAndARebuildDuringALoneSignDoesNotFail) {
    FormNumberFieldConfig c = signedOneDigit();
    c.initNumber = 2.0;
    // The callback needs the field before it exists, so it captures this variable by reference;
    // add() has filled it before the first key is typed.
    FormNumberField* field = nullptr;
    // The owner rebuilds the field with every reported value, as a property panel does.
    c.onChanged = [&](double v) {
        reported.push_back(v);
        FormNumberFieldConfig echo = c;
        echo.initNumber = v;
        field->setConfig(echo);
    };
    field = add(c);
    EXPECT_EQ(field->text(), "2");
    focus(field);
    field->controller()->clear();
    type(field, "1.");
    // Typing 1 made the owner send 1 back. If the echo rewrote the text, the point typed next
    // would be lost.
    EXPECT_EQ(field->text(), "1.");
    type(field, "50");
    // The value stays 1.5 after the last key, and the echo must not trim the typed zero either.
    EXPECT_EQ(field->text(), "1.50");
    EXPECT_EQ(reported.back(), 1.5);

    field->controller()->clear();
    type(field, "-");
    FormNumberFieldConfig other = c;
    other.initNumber = 7.0;
    // Another value arrives while the user is in the middle of an entry, so the text is left alone
    // as long as the focus stays.
    field->setConfig(other);
    EXPECT_EQ(field->text(), "-");
    blur();
    EXPECT_EQ(field->text(), "-15") << "a lone sign commits the minimum";
    // Without focus a rebuild with another value shows it.
    other.initNumber = 7.25;
    field->setConfig(other);
    // The configured 7.25 is a tie at one digit and rounds away from zero to 7.3.
    EXPECT_EQ(field->text(), "7.3");
}

TEST_F(NumberFieldTest, DisabledFieldTakesNoInputAndReturnCommits) {
    FormNumberFieldConfig c = signedOneDigit();
    c.initNumber = 1.0;
    c.enabled = false;
    c.onChanged = [this](double v) { reported.push_back(v); };
    auto* field = add(c);
    EXPECT_FALSE(field->lineEdit()->isEnabled());
    EXPECT_FALSE(field->plusButton()->isButtonEnabled());
    c.enabled = true;
    field->setConfig(c);
    EXPECT_TRUE(field->lineEdit()->isEnabled());
    EXPECT_TRUE(field->plusButton()->isButtonEnabled());
    focus(field);
    field->controller()->clear();
    type(field, "3.33");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    // Return gives up the focus, so it ends in the same commit as leaving the field: 3.33 becomes
    // 3.3.
    EXPECT_FALSE(field->focusNode()->hasFocus());
    QCoreApplication::processEvents();
    EXPECT_EQ(field->text(), "3.3");
    EXPECT_EQ(reported.back(), 3.3);
}

TEST_F(NumberFieldTest, RowTitleNamesTheFieldForScreenReaders) {
    FormItemContainerConfig row;
    row.title = QStringLiteral("Width");
    auto* field = new FormNumberField(signedOneDigit());
    row.child = field;
    auto* container = new FormItemContainer(row);
    layout_->addWidget(container);
    settle();
    // The name is looked up on the inner line edit, because that is what takes the focus and is
    // read out.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field->lineEdit());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Width");
    EXPECT_EQ(iface->role(), QAccessible::EditableText);
}

TEST_F(NumberFieldTest, FocusLossDuringTeardownReportsNothing) {
    auto* field = add(signedOneDigit());
    focus(field);
    type(field, "20");
    // Removes the 2 reported on the way. What remains is 20 above the maximum, which a normal
    // focus loss would commit and report as 15, so any entry after the delete shows a commit
    // during teardown.
    reported.clear();
    delete field;  // the focus leaves as the field goes
    QCoreApplication::processEvents();
    EXPECT_TRUE(reported.empty());
}

TEST_F(NumberFieldTest, AFieldRebuiltAndDeletedBeforeTheEventLoopRunsGoesCleanly) {
    FormNumberFieldConfig c = signedOneDigit();
    auto* field = add(c);
    // QPointer turns null when its object is destroyed, which lets the test see when each text
    // field goes.
    QPointer<AppTextField> old = field->findChild<AppTextField*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(old);
    c.enabled = false;  // a rebuild: the old text field waits for its deferred delete
    field->setConfig(c);
    const QList<AppTextField*> both = field->findChildren<AppTextField*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(both.size(), 2) << "the replaced text field is still there, waiting";
    ASSERT_TRUE(old);
    // Picks the new text field by comparing with the old one, so the order of the children does
    // not matter.
    QPointer<AppTextField> fresh = both.front() == old ? both.back() : both.front();
    // The replaced field still exists, so it has to be hidden or two would be visible until the
    // deletion.
    EXPECT_TRUE(old->isHidden());
    // Both text fields go with the field, the waiting one too (AddressSanitizer reports a use of the
    // field's controller or focus node after they went).
    delete field;
    EXPECT_FALSE(old);
    EXPECT_FALSE(fresh);
    QCoreApplication::processEvents();
    EXPECT_TRUE(reported.empty());
}

TEST_F(NumberFieldTest, RangeFieldKeepsStartAndEndFromCrossingAndReportsOnceAfterTheDebounce) {
    std::vector<FormNumberRangeField::Range> ranges;
    auto* range = new FormNumberRangeField({1, 5}, {1, 100}, {1, 100},
                                           [&](FormNumberRangeField::Range r) { ranges.push_back(r); });
    layout_->addWidget(range);
    settle();
    auto* start = range->startField();
    focus(start);
    start->controller()->clear();
    type(start, "7");
    // The end value 5 is the upper limit of the start field, so 7 starts no report.
    EXPECT_FALSE(range->debouncePending()) << "7 is above the end and not reported";
    blur();
    EXPECT_EQ(start->text(), "5");
    // The commit clamps 7 to 5. The view's own range changes at once, and only the report to the
    // owner waits.
    EXPECT_EQ(range->range(), (FormNumberRangeField::Range{5, 5}));
    // 299 and then 1 fix the delay at exactly 300 ms.
    clock_.advance(299);
    EXPECT_TRUE(ranges.empty());
    clock_.advance(1);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges.back(), (FormNumberRangeField::Range{5, 5}));

    // Several quick changes: one report, 300 ms after the last.
    auto* end = range->endField();
    // The end goes from 5 to 6, then to 7 after 200 ms, and the start from 5 to 6 after another
    // 200. Each change restarts the wait, otherwise a report would have come at 300 ms; the single
    // one carries the final {6, 7}.
    test::click(end->plusButton());
    clock_.advance(200);
    test::click(end->plusButton());
    clock_.advance(200);
    test::click(range->startField()->plusButton());
    clock_.advance(299);
    EXPECT_EQ(ranges.size(), 1u);
    clock_.advance(1);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges.back(), (FormNumberRangeField::Range{6, 7}));
    // The end field's minimum follows the start.
    EXPECT_EQ(end->config().min, "6");

    // A change in the last 300 ms of the view's life is never reported.
    test::click(end->minusButton());
    delete range;
    clock_.advance(1000);
    EXPECT_EQ(ranges.size(), 2u);
}

}  // namespace
}  // namespace qp
