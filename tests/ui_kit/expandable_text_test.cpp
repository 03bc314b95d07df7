/*
 * Checks a text view that folds to two lines and offers an arrow to unfold it. Each test builds
 * its view through make(), which installs nothing itself but relies on the fixture's manual clock
 * already being the timer source. Whether the text is too long is measured by a timer, so the
 * clock has to be advanced after a resize before the arrow is checked.
 */
#include "ui_kit/expandable_text/expandable_text.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "fluxon_component/timing/timer_source.h"

namespace qp {
namespace {

// Has to need more than two lines at a width of 240 and fit within two at 4000; the tests depend
// on both.
const QString kLong = QStringLiteral(
    "A label printer prints one label per row of the spreadsheet, so a long list of addresses becomes a stack "
    "of labels ready to peel and stick onto the parcels that go out this afternoon.");

class ExpandableTextTest : public ::testing::Test {
  protected:
    ExpandableTextTest() : scope_(clock_) {}

    // The fixture keeps ownership; a second call destroys the view returned before.
    ExpandableText* make(const QString& text, int width) {
        TextStyle style;
        style.fontSize = 12;
        view_ = std::make_unique<ExpandableText>(text, style, 2);
        view_->resize(width, 60);
        view_->show();
        clock_.advance(0);  // the measurement after the frame
        return view_.get();
    }

    // The order matters: the scope refers to the clock, and the view, declared last, is destroyed
    // while both still exist.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    std::unique_ptr<ExpandableText> view_;
};

TEST_F(ExpandableTextTest, ShortTextShowsNoArrowAndIsNeverCut) {
    auto* view = make(QStringLiteral("Fragile"), 300);
    EXPECT_FALSE(view->exceedsMaxLines());
    EXPECT_FALSE(view->arrow()->isVisible());
    EXPECT_EQ(view->body()->shownLines(), QStringList{"Fragile"});
}

TEST_F(ExpandableTextTest, ArrowUnfoldsAndFoldsALongText) {
    auto* view = make(kLong, 240);
    ASSERT_TRUE(view->exceedsMaxLines());
    EXPECT_TRUE(view->arrow()->isVisible());
    EXPECT_EQ(view->arrow()->size(), QSize(40, 12));
    QStringList folded = view->body()->shownLines();
    ASSERT_EQ(folded.size(), 2);
    EXPECT_TRUE(folded.back().endsWith(QChar(0x2026)));
    const int foldedHeight = view->body()->heightForWidth(view->body()->width());

    QTest::mouseClick(view->arrow(), Qt::LeftButton);
    EXPECT_TRUE(view->expanded());
    const QStringList all = view->body()->shownLines();
    EXPECT_GT(all.size(), 2);
    // Joining the lines must give back the whole text, so unfolding may lose nothing, not even the
    // spaces at line ends.
    EXPECT_EQ(all.join(QString()).remove(QChar::LineSeparator), kLong);
    EXPECT_GT(view->body()->heightForWidth(view->body()->width()), foldedHeight);
    QAccessibleInterface* arrow = QAccessible::queryAccessibleInterface(view->arrow());
    EXPECT_EQ(arrow->role(), QAccessible::Button);
    EXPECT_TRUE(arrow->state().expanded);

    view->arrow()->setFocus();
    QTest::keyClick(view->arrow(), Qt::Key_Space);
    EXPECT_FALSE(view->expanded());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(view->arrow())->state().collapsed);
    EXPECT_EQ(view->body()->shownLines(), folded);

    // A new text keeps the unfolded state.
    view->toggle();
    // The view was folded by the Space key and unfolded again by toggle(), so a reset in setText()
    // would show here.
    view->setText(kLong + QStringLiteral(" Twice."));
    EXPECT_TRUE(view->expanded());
}

TEST_F(ExpandableTextTest, WideningUntilTheTextFitsHidesTheArrowAfterTheNextFrame) {
    auto* view = make(kLong, 240);
    ASSERT_TRUE(view->arrow()->isVisible());
    view->resize(4000, 60);
    EXPECT_TRUE(view->arrow()->isVisible()) << "measured only once the frame is drawn";
    clock_.advance(0);
    EXPECT_FALSE(view->exceedsMaxLines());
    EXPECT_FALSE(view->arrow()->isVisible());
    view->resize(240, 60);
    clock_.advance(0);
    EXPECT_TRUE(view->arrow()->isVisible());
}

}  // namespace
}  // namespace qp
