/*
 * Drives the side tabs, the page number row and the rotating picture with clicks, key presses and
 * a hand-moved clock, then checks their state, drawn pixels and accessibility data. The fixture
 * builds tab views in the host window's layout, and their callback appends to one shared list, so
 * a test can tell a user's choice from a change made by code. Page rows are flattened into strings
 * before they are compared. Time moves for the animation only through the manual clock, which
 * makes its angles predictable.
 */
#include <QAccessible>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <vector>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"
#include "quillet_pro_pc/widgets/page_indicator/page_indicator.h"
#include "quillet_pro_pc/widgets/rotating/rotating_widget.h"
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"
#include "widget_test_support.h"

namespace qp {
namespace {

class SideTabAndPagesTest : public test::HostWindowTest {
  protected:
    SideTabAndPagesTest() : scope_(clock_) { layout_ = new QVBoxLayout(&window_); }

    // Builds n tabs whose page labels carry their index, so pageText() can tell which page is up.
    // The initial index is passed on unchecked, which lets a test start out of range.
    SideTabViewConfig tabs(int n, int initialIndex) {
        SideTabViewConfig c;
        for (int i = 0; i < n; ++i) {
            c.titles << QStringLiteral("Tab %1").arg(i);
            c.tabPages << new QLabel(QStringLiteral("page %1").arg(i));
        }
        c.initialIndex = initialIndex;
        c.onChanged = [this](int i) { changes.push_back(i); };
        return c;
    }
    // The layout puts the view under the window, which then owns it; tests must not delete it.
    SideTabView* addTabs(SideTabViewConfig c) {
        auto* view = new SideTabView(std::move(c));
        layout_->addWidget(view);
        settle();
        return view;
    }
    // Gives an empty string when there is no current page, since qobject_cast passes null through.
    static QString pageText(SideTabView* view) {
        auto* label = qobject_cast<QLabel*>(view->pageController()->currentWidget());
        return label ? label->text() : QString();
    }
    // The row as the user reads it: "<", ">" for disabled arrows in brackets, page numbers with the
    // selected one starred, "..." for a gap.
    static QStringList row(const PageIndicator& indicator) {
        QStringList out;
        for (const auto& e : indicator.entries()) {
            using K = PageIndicator::EntryKind;
            QString text;
            switch (e.kind) {
                case K::first:
                    text = "|<";
                    break;
                case K::previous:
                    text = "<";
                    break;
                case K::next:
                    text = ">";
                    break;
                case K::last:
                    text = ">|";
                    break;
                case K::more:
                    // The target is part of the text, so comparing rows also checks where a gap
                    // leads: "...5" asks for page 5.
                    text = QStringLiteral("...%1").arg(e.target);
                    break;
                case K::page:
                    text = QString::number(e.target) + (e.selected ? "*" : "");
                    break;
            }
            // Only the four arrows get brackets; a disabled page or gap entry would look the same
            // as an enabled one here.
            if (e.kind != K::page && e.kind != K::more && !e.enabled) {
                text = "(" + text + ")";
            }
            out << text;
        }
        return out;
    }

    // Must stay declared before scope_, which takes it in its constructor and has to be destroyed
    // first.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    QVBoxLayout* layout_;
    // Collects the indexes from every view made with tabs() in a test, so its size also counts
    // across setConfig() calls.
    std::vector<int> changes;
};

TEST_F(SideTabAndPagesTest, SideTabsClampTheStartAndChangePagesOnlyOnATapOfAnotherTab) {
    // Too large an index becomes the last tab (7 of 3 gives 2), a negative one the first, and an
    // empty list gives 0, not -1.
    EXPECT_EQ(SideTabView::safeIndex(7, 3), 2);
    EXPECT_EQ(SideTabView::safeIndex(-1, 3), 0);
    EXPECT_EQ(SideTabView::safeIndex(5, 0), 0);
    auto* view = addTabs(tabs(3, 7));
    EXPECT_EQ(view->currentIndex(), 2);
    EXPECT_EQ(pageText(view), "page 2");
    EXPECT_TRUE(view->items()[2]->selected());
    EXPECT_EQ(view->items()[2]->textColor(), QColor::fromRgba(0xFF00CC55));

    test::click(view->items()[2]);
    EXPECT_TRUE(changes.empty()) << "tapping the selected tab does nothing";
    test::click(view->items()[0]);
    EXPECT_EQ(changes, std::vector<int>{0});
    EXPECT_EQ(pageText(view), "page 0");

    // Keyboard: Down moves to the next tab, Return selects it.
    view->items()[0]->setFocus();
    QTest::keyClick(view->items()[0], Qt::Key_Down);
    // keyClick() delivers to the widget it is given, focused or not, so the Return below would not
    // reveal that Down had failed to move the focus.
    ASSERT_TRUE(view->items()[1]->hasFocus());
    QTest::keyClick(view->items()[1], Qt::Key_Return);
    EXPECT_EQ(changes.back(), 1);
    QAccessibleInterface* item = QAccessible::queryAccessibleInterface(view->items()[1]);
    EXPECT_EQ(item->role(), QAccessible::PageTab);
    EXPECT_TRUE(item->state().selected);
    EXPECT_EQ(item->text(QAccessible::Name), "Tab 1");

    // Same number of tabs, another initial index: the tab and the page area stay.
    QStackedWidget* pages = view->pageController();
    view->setConfig(tabs(3, 0));
    EXPECT_EQ(view->currentIndex(), 1);
    // Both configs produce labels with the same texts, so only the pointer shows that the page
    // area was kept.
    EXPECT_EQ(view->pageController(), pages);
    EXPECT_EQ(pageText(view), "page 1");
    // Another number of tabs: a new page area at the new initial index.
    view->setConfig(tabs(4, 3));
    EXPECT_EQ(view->currentIndex(), 3);
    EXPECT_NE(view->pageController(), pages);
    EXPECT_EQ(pageText(view), "page 3");
    // One report from the tap on tab 0 and one from Return on tab 1. Neither setConfig() call
    // reported anything, although the second moved the selection from 1 to 3.
    EXPECT_EQ(changes.size(), 2u);

    auto* none = addTabs(tabs(0, 4));
    EXPECT_EQ(none->currentIndex(), 0);
}

TEST_F(SideTabAndPagesTest, SideTabLookFollowsHoverColoursAndReadingDirection) {
    SideTabViewConfig c = tabs(2, 0);
    // The colours are keyed by tab index. Tab 0 starts selected and shows them at once; tab 1 has
    // no entry and keeps the defaults.
    c.selectedBackgroundColors = {{0, QColor(Qt::red)}};
    c.selectedTextColors = {{0, QColor(Qt::blue)}};
    auto* view = addTabs(c);
    EXPECT_EQ(view->items()[0]->backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(view->items()[0]->textColor(), QColor(Qt::blue));
    SideTabItem* other = view->items()[1];
    EXPECT_EQ(other->backgroundColor(), QColor(Qt::transparent));
    test::enter(other);
    EXPECT_EQ(other->backgroundColor(), QColor::fromRgba(0xFFF5F5F5));
    test::leave(other);
    EXPECT_EQ(other->heightForWidth(100), 28);
    EXPECT_EQ(view->tabColumn()->width(), 100);

    // The text starts 8 + 4 from the leading edge: left to right at the left, mirrored at the right.
    auto textStart = [&](SideTabItem* item, bool fromRight) {
        // Walks the middle row inwards from the chosen edge and returns how many pixels lie before
        // the first dark one.
        const QImage image = test::render(*item);
        const int y = image.height() / 2;
        for (int i = 0; i < image.width(); ++i) {
            const int x = fromRight ? image.width() - 1 - i : i;
            // The alpha test is needed because QColor(QRgb) ignores alpha: a fully transparent
            // pixel would read as black and count as text at once. The limit of 200 also keeps
            // light fills such as 0xF5 from counting.
            if (qAlpha(image.pixel(x, y)) > 0 && QColor(image.pixel(x, y)).value() < 200) {
                return i;
            }
        }
        // No text found; -1 fails the lower bound of 12 in the checks below.
        return -1;
    };
    other->resize(100, 28);
    // The slack up to 16 allows for the blank beside a glyph at mid height, such as left of the
    // stem of the "T".
    EXPECT_GE(textStart(other, false), 12);
    EXPECT_LE(textStart(other, false), 16);
    other->setLayoutDirection(Qt::RightToLeft);
    EXPECT_GE(textStart(other, true), 12);
    EXPECT_LE(textStart(other, true), 16);
}

TEST_F(SideTabAndPagesTest, PageIndicatorRowsFollowTheCurrentPage) {
    std::vector<int> asked;
    PageIndicator indicator(PageIndicatorData{1, 10}, [&](int p) { asked.push_back(p); });
    EXPECT_EQ(row(indicator), QStringList({"(|<)", "(<)", "1*", "2", "...5", "10", ">", ">|"}));
    indicator.setPageData({5, 10});
    // A left gap leads to half the current page and a right gap to the middle between current and
    // last page, both rounded down: 5 / 2 = 2 and (5 + 10) / 2 = 7.
    EXPECT_EQ(row(indicator), QStringList({"|<", "<", "1", "...2", "4", "5*", "6", "...7", "10", ">", ">|"}));
    indicator.setPageData({8, 10});
    EXPECT_EQ(row(indicator), QStringList({"|<", "<", "1", "...4", "7", "8*", "9", "10", ">", ">|"}));
    indicator.setPageData({1, 2});
    EXPECT_EQ(row(indicator), QStringList({"(|<)", "(<)", "1*", "2", ">", ">|"}));
    indicator.setPageData({4, 4});
    // A gap has to stand for at least two pages. On page 4 of 4 only page 2 lies between 1 and 3,
    // so it is shown itself; on page 5 of 5, pages 2 and 3 are both replaced.
    EXPECT_EQ(row(indicator), QStringList({"|<", "<", "1", "2", "3", "4*", "(>)", "(>|)"}));
    indicator.setPageData({5, 5});
    EXPECT_EQ(row(indicator), QStringList({"|<", "<", "1", "...2", "4", "5*", "(>)", "(>|)"}));

    // The next and last arrows and the current page do nothing on the last page.
    for (const auto& e : indicator.entries()) {
        if (e.kind == PageIndicator::EntryKind::next || e.kind == PageIndicator::EntryKind::last || e.selected) {
            test::click(e.button);
        }
    }
    EXPECT_TRUE(asked.empty());
    test::click(indicator.entries()[3].button);  // the "more" button
    test::click(indicator.entries()[0].button);  // first
    // Pages outside 1 to 5 are dropped without a call, so only the two clicks above are recorded.
    indicator.requestPage(0);
    indicator.requestPage(6);
    EXPECT_EQ(asked, (std::vector<int>{2, 1}));
    // Keyboard: the arrows take the focus and Space presses them; disabled ones are skipped.
    indicator.setPageData({3, 5});
    auto entry = [&](PageIndicator::EntryKind kind) {
        for (const auto& e : indicator.entries()) {
            if (e.kind == kind) {
                return e.button;
            }
        }
        // The cast gives both returns the same type, which a lambda with a deduced return type
        // requires.
        return static_cast<PageIndicatorButton*>(nullptr);
    };
    QTest::keyClick(entry(PageIndicator::EntryKind::previous), Qt::Key_Space);
    QTest::keyClick(entry(PageIndicator::EntryKind::last), Qt::Key_Return);
    // From page 3, previous asks for 2 and last for 5, added to the two earlier requests.
    EXPECT_EQ(asked, (std::vector<int>{2, 1, 2, 5}));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(entry(PageIndicator::EntryKind::first))->text(QAccessible::Name),
              "First page");
    indicator.setPageData({1, 5});
    EXPECT_FALSE(entry(PageIndicator::EntryKind::first)->isEnabled()) << "out of the Tab order and read as unavailable";

    // With a single page there is nothing to choose, so the row is empty and takes no height.
    indicator.setPageData({1, 1});
    EXPECT_TRUE(indicator.entries().isEmpty());
    EXPECT_EQ(indicator.sizeHint().height(), 0);
}

TEST_F(SideTabAndPagesTest, PageIndicatorMirrorsItsArrowsRightToLeft) {
    PageIndicator ltr(PageIndicatorData{2, 3}, {});
    PageIndicator rtl(PageIndicatorData{2, 3}, {});
    rtl.setLayoutDirection(Qt::RightToLeft);
    for (PageIndicator* p : {&ltr, &rtl}) {
        p->resize(600, 84);
        // The layout makes the window their parent, yet both are locals: they are destroyed before
        // the fixture's window and take themselves off it, so nothing is deleted twice.
        layout_->addWidget(p);
    }
    settle();
    // The entries keep their logical order in both directions; mirroring shows only in the x
    // positions.
    auto firstButton = [](PageIndicator& p) { return p.entries()[0].button; };
    EXPECT_LT(firstButton(ltr)->x(), ltr.entries().back().button->x());
    EXPECT_GT(firstButton(rtl)->x(), rtl.entries().back().button->x());
    // "|<": its bar and chevron lie left of the centre, and right of it when mirrored.
    auto inkCentre = [](QWidget* button) {
        const QImage image = test::render(*button);
        double sum = 0;
        int count = 0;
        // Averages the x of the mostly opaque pixels, leaving out a 4 pixel rim so that a drawn
        // button edge does not weigh in.
        for (int y = 4; y < image.height() - 4; ++y) {
            for (int x = 4; x < image.width() - 4; ++x) {
                if (qAlpha(image.pixel(x, y)) > 128) {
                    sum += x;
                    ++count;
                }
            }
        }
        return count ? sum / count : -1;
    };
    // Pixel columns run from 0 to width - 1, so the middle of a button 28 wide would be 13.5.
    const double centre = (firstButton(ltr)->width() - 1) / 2.0;
    EXPECT_LT(inkCentre(firstButton(ltr)), centre);
    EXPECT_GT(inkCentre(firstButton(rtl)), centre);
}

TEST_F(SideTabAndPagesTest, RotatingViewTurnsOncePerSecondOnlyWhileSwitchedOn) {
    QPixmap icon(16, 16);
    icon.fill(Qt::black);
    RotatingWidget still(icon, false);
    clock_.advance(500);
    EXPECT_EQ(still.angle(), 0);
    EXPECT_FALSE(still.controller()->isAnimating());

    still.setRotating(true);
    clock_.advance(250);
    // A turn of 360 degrees takes 1000 ms, so 250 ms give 90 and 750 ms give 270. The 500 ms spent
    // switched off do not count. The tolerance of 6 degrees equals about 17 ms of turning.
    EXPECT_NEAR(still.angle(), 90, 6);
    clock_.advance(500);
    EXPECT_NEAR(still.angle(), 270, 6);
    clock_.advance(1000);
    EXPECT_NEAR(still.angle(), 270, 6) << "a full turn later it is back where it was";
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&still);
    EXPECT_EQ(iface->role(), QAccessible::Animation);
    EXPECT_TRUE(iface->state().busy);
    still.setRotating(false);
    // Switching off returns the picture upright instead of leaving it at 270.
    EXPECT_EQ(still.angle(), 0);
    clock_.advance(300);
    EXPECT_EQ(still.angle(), 0);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&still)->state().busy);
}

}  // namespace
}  // namespace qp
