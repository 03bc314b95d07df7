/*
 * Checks the form's time and date selectors: which number fields a format brings, how an entered
 * value is bounded and merged into the given time, and what the calendar choice reports. The tests
 * put selectors into the host window beside a spare line edit, type or click, and compare what
 * onChanged delivered. Number entry goes through enter(), which moves focus to the spare edit to
 * finish the editing. A manual timer source is installed for the life of the fixture.
 */
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <vector>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_date_time.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_popover.h"
#include "quillet_pro_pc/widgets/text_field/text_editing_controller.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"

namespace qp {
namespace {

// Gathers the reports of its time selectors in one list, so a test that adds several of them has
// to clear it or look at the last entry.
class DateTimeSelectorTest : public test::HostWindowTest {
  protected:
    DateTimeSelectorTest() : scope_(clock_) {
        layout_ = new QVBoxLayout(&window_);
        other_ = new QLineEdit(&window_);
        layout_->addWidget(other_);
    }

    // The date is fixed to a leap day, so a report that lost or rebuilt the date would stand out.
    // The selector is not handed its reported time back; a test that wants this calls setConfig
    // itself.
    FormTimeSelector* addTime(const QString& format, QTime time, bool enabled = true) {
        FormTimeSelectorConfig c;
        c.time = QDateTime(QDate(2024, 2, 29), time);
        c.format = format;
        c.enabled = enabled;
        c.onChanged = [this](const QDateTime& t) { reported.push_back(t); };
        auto* selector = new FormTimeSelector(c);
        layout_->addWidget(selector);
        settle();
        return selector;
    }
    // Replaces the field's text the way a user would: focus, clear, type, then leave. The tests
    // read the corrected value and the report after the focus has moved away, and events are
    // processed after each focus change so that its handlers have run.
    void enter(FormNumberField* field, const QString& text) {
        field->lineEdit()->setFocus();
        QCoreApplication::processEvents();
        field->controller()->clear();
        QTest::keyClicks(field->lineEdit(), text);
        other_->setFocus();
        QCoreApplication::processEvents();
    }

    // Must stay declared before scope_, which is built from it. Members are destroyed in reverse
    // order, so the scope ends while the clock still exists.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    QVBoxLayout* layout_;
    QLineEdit* other_;
    std::vector<QDateTime> reported;
};

TEST_F(DateTimeSelectorTest, FormatDecidesTheFieldsAndTheHourCommitsWithinItsBounds) {
    auto* full = addTime(QStringLiteral("HH:mm:ss"), QTime(9, 5, 7));
    ASSERT_NE(full->minuteField(), nullptr);
    ASSERT_NE(full->secondField(), nullptr);
    // One row per unit in the format: three for HH:mm:ss and one for HH.
    EXPECT_EQ(full->rows().size(), 3);
    EXPECT_EQ(full->rows()[0]->titleLabel()->accessibleName(), "Hour");
    // Shown without a leading zero even though the format has two digits.
    EXPECT_EQ(full->hourField()->text(), "9");
    EXPECT_EQ(full->minuteField()->text(), "5");
    EXPECT_EQ(full->hourField()->config().max, "23");
    // 25 is above the bound of 23, so the field corrects itself to 23 and the report is 23:05:07,
    // with minute and second untouched.
    enter(full->hourField(), QStringLiteral("25"));
    EXPECT_EQ(full->hourField()->text(), "23");
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().time(), QTime(23, 5, 7));

    auto* noSeconds = addTime(QStringLiteral("HH:mm"), QTime(9, 5));
    EXPECT_NE(noSeconds->minuteField(), nullptr);
    EXPECT_EQ(noSeconds->secondField(), nullptr);
    auto* hourOnly = addTime(QStringLiteral("HH"), QTime(9, 5));
    EXPECT_EQ(hourOnly->minuteField(), nullptr);
    EXPECT_EQ(hourOnly->secondField(), nullptr);
    EXPECT_EQ(hourOnly->rows().size(), 1);
}

TEST_F(DateTimeSelectorTest, TwelveHourClockKeepsTheHalfOfTheDay) {
    // The entered hour is read in the half of the day the time already has. At 15:00 the field
    // shows 3; entering 4 gives 16, and entering 12 gives 12, not 0. At 0:30 it shows 12; entering
    // 1 gives 1 and entering 12 gives 0.
    const struct {
        QTime time;
        const char* shown;
        const char* entered;
        int hour;
    } cases[] = {
        {QTime(0, 30), "12", "12", 0}, {QTime(0, 30), "12", "1", 1},   {QTime(15, 0), "3", "12", 12},
        {QTime(15, 0), "3", "4", 16},  {QTime(12, 0), "12", "11", 23},
    };
    for (const auto& c : cases) {
        // Without this, a report from an earlier round would satisfy the check below.
        reported.clear();
        auto* selector = addTime(QStringLiteral("hh:mm a"), c.time);
        EXPECT_EQ(selector->hourField()->text(), QString(c.shown)) << c.time.toString().toStdString();
        EXPECT_EQ(selector->hourField()->config().min, "1");
        EXPECT_EQ(selector->hourField()->config().max, "12");
        enter(selector->hourField(), QString(c.entered));
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back().time().hour(), c.hour) << c.time.toString().toStdString() << " " << c.entered;
    }
}

TEST_F(DateTimeSelectorTest, AChangedMinuteKeepsTheRestAndDropsMilliseconds) {
    FormTimeSelectorConfig c;
    // Starts with 987 milliseconds. One press of plus turns 21:40:33.987 into exactly 21:41:33,
    // with date, hour and second kept.
    c.time = QDateTime(QDate(2024, 2, 29), QTime(21, 40, 33, 987));
    c.onChanged = [this](const QDateTime& t) { reported.push_back(t); };
    auto* selector = new FormTimeSelector(c);
    layout_->addWidget(selector);
    settle();
    test::click(selector->minuteField()->plusButton());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported.back(), QDateTime(QDate(2024, 2, 29), QTime(21, 41, 33)));
    EXPECT_EQ(reported.back().time().msec(), 0);
    // The owner rebuilds with the reported time.
    c.time = reported.back();
    selector->setConfig(c);
    EXPECT_EQ(selector->minuteField()->text(), "41");
}

TEST_F(DateTimeSelectorTest, DateButtonOpensTheCalendarOnItsMonthAndAlwaysReportsADate) {
    std::vector<QDateTime> dates;
    FormDateSelectorConfig c;
    c.date = QDateTime(QDate(2024, 2, 29), QTime(8, 15));
    c.formatDate = [](const QDateTime& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); };
    c.onChanged = [&](const QDateTime& d) { dates.push_back(d); };
    auto* selector = new FormDateSelector(c);
    layout_->addWidget(selector);
    settle();
    EXPECT_EQ(selector->buttonText(), "2024/02/29");
    EXPECT_EQ(selector->height(), 32);

    test::click(selector);
    ASSERT_TRUE(selector->isCalendarOpen());
    QCalendarWidget* calendar = selector->calendar();
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 2, 29));
    EXPECT_EQ(calendar->monthShown(), 2);
    EXPECT_EQ(calendar->yearShown(), 2024);
    // Emits the calendar's own signal in place of a click on a day cell, whose position depends on
    // style and locale.
    emit calendar->clicked(QDate(2024, 3, 4));
    settle();
    EXPECT_FALSE(selector->isCalendarOpen());
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates.back().date(), QDate(2024, 3, 4));

    // With no choice there is still a report: the date from the config, its time of day included,
    // so the owner does not have to handle an empty one.
    selector->reportChoice(std::nullopt);  // the calendar's choice was cleared
    EXPECT_EQ(dates.back(), c.date);

    // Keyboard: open, then Escape closes and nothing is reported.
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Space);
    ASSERT_TRUE(selector->isCalendarOpen());
    // Sent to the popover, not to the button that opened it.
    QTest::keyClick(selector->popover(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(selector->isCalendarOpen());
    // Still the two earlier reports, the chosen day and the cleared choice; Escape added none.
    EXPECT_EQ(dates.size(), 2u);
}

TEST_F(DateTimeSelectorTest, DisabledViewsTakeNoInput) {
    FormDateSelectorConfig c;
    c.date = QDateTime(QDate(2024, 2, 29), QTime(8, 15));
    int changes = 0;
    c.onChanged = [&](const QDateTime&) { ++changes; };
    c.enabled = false;
    auto* date = new FormDateSelector(c);
    layout_->addWidget(date);
    settle();
    test::click(date);
    EXPECT_FALSE(date->isCalendarOpen());
    // The last argument disables the selector, which has to pass this on to the line edit and both
    // step buttons of its three fields.
    auto* time = addTime(QStringLiteral("HH:mm:ss"), QTime(8, 15), false);
    for (FormNumberField* field : {time->hourField(), time->minuteField(), time->secondField()}) {
        EXPECT_FALSE(field->lineEdit()->isEnabled());
        EXPECT_FALSE(field->plusButton()->isButtonEnabled());
        EXPECT_FALSE(field->minusButton()->isButtonEnabled());
        // Clicked although disabled, to show that no report gets out, not just that the button
        // looks inactive.
        test::click(field->plusButton());
    }
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace qp
