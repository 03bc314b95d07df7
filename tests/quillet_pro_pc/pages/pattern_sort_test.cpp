// Template sorting: the name keys (pinyin included), the time order, the remembered choice per list
// and the sort button with its menu.
#include "quillet_pro_pc/pages/pattern_screen/pattern_sort.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <random>

#include "quillet_pro_pc/pages/pattern_screen/chinese_pinyin.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_sort_button.h"

namespace qp::test {
namespace {

// Checks how template rows are ordered and how the order is chosen. A name is turned into a key of
// a group and a text, with Chinese characters transcribed to pinyin; a time is read from the
// stamps of a row and brought to microseconds. PatternSortTypeExt::sort() returns a sorted copy
// from these. The chosen order is remembered per list in a session singleton, which the tests
// reset. The last part clicks and types on the real sort button, whose menu reports a new choice
// through a callback.
PatternData named(const QString& name) {
    PatternData row;
    row.name = name;
    return row;
}

QStringList namesOf(const QList<PatternData>& rows) {
    QStringList names;
    for (const PatternData& row : rows) {
        names.append(row.name);
    }
    return names;
}

// Builds rows that carry a name and nothing else, so the result depends on the name order alone.
QStringList sortedNames(PatternSortType type, const QStringList& names) {
    QList<PatternData> rows;
    for (const QString& name : names) {
        rows.append(named(name));
    }
    return namesOf(PatternSortTypeExt::sort(type, rows));
}

TEST(PatternSortTest, NameOrderPutsSymbolsLettersChineseThenEmptyNames) {
    const QStringList names{QStringLiteral("Zeta"), QStringLiteral("apple"), QStringLiteral("2024 labels"),
                            QStringLiteral("Beta"), QString()};
    // Letters compare without case: by plain code points "Beta" (B is 66) would come before
    // "apple" (a is 97).
    EXPECT_EQ(sortedNames(PatternSortType::nameAsc, names),
              (QStringList{QStringLiteral("2024 labels"), QStringLiteral("apple"), QStringLiteral("Beta"),
                           QStringLiteral("Zeta"), QString()}));
    // Descending turns the whole order round, groups included, except that the empty name keeps
    // its place at the end.
    EXPECT_EQ(sortedNames(PatternSortType::nameDesc, names),
              (QStringList{QStringLiteral("Zeta"), QStringLiteral("Beta"), QStringLiteral("apple"),
                           QStringLiteral("2024 labels"), QString()}));

    // Text order, not numbers: "label 10" before "label 2".
    EXPECT_EQ(sortedNames(PatternSortType::nameAsc, {QStringLiteral("label 2"), QStringLiteral("label 10")}),
              (QStringList{QStringLiteral("label 10"), QStringLiteral("label 2")}));

    // Chinese names come after every Latin one and among themselves by pinyin (beijing < shanghai <
    // zhongguo, whatever the code points); the blank name stays last both ways.
    const QStringList mixed{QStringLiteral("上海"),  QStringLiteral("zzz"),  QStringLiteral("   "),
                            QStringLiteral("北京"),  QStringLiteral("中国"), QStringLiteral("#1"),
                            QStringLiteral("Éclair")};
    // "Éclair" follows "zzz" because accents are kept: é is U+00E9 and comes after z, U+007A. It
    // still belongs to the letters and so stands before the Chinese names.
    EXPECT_EQ(
        sortedNames(PatternSortType::nameAsc, mixed),
        (QStringList{QStringLiteral("#1"), QStringLiteral("zzz"), QStringLiteral("Éclair"), QStringLiteral("北京"),
                     QStringLiteral("上海"), QStringLiteral("中国"), QStringLiteral("   ")}));
    EXPECT_EQ(
        sortedNames(PatternSortType::nameDesc, mixed),
        (QStringList{QStringLiteral("中国"), QStringLiteral("上海"), QStringLiteral("北京"), QStringLiteral("Éclair"),
                     QStringLiteral("zzz"), QStringLiteral("#1"), QStringLiteral("   ")}));
}

TEST(PatternSortTest, NameKeysAndPinyin) {
    struct Case {
        QString name;
        int group;
        QString sortText;
    };
    // The groups are 0 for names starting with a digit or symbol, 1 for letters, 2 for Chinese and
    // 3 for blank names, and they are compared before the text. The text is trimmed and in lower
    // case. In a Chinese name inner spaces vanish as well ("shanghailabel"), while "2024 labels"
    // keeps its space.
    const Case cases[] = {
        {QStringLiteral("  Beta "), 1, QStringLiteral("beta")},
        {QStringLiteral("2024 labels"), 0, QStringLiteral("2024 labels")},
        {QStringLiteral("Ωmega"), 1, QStringLiteral("ωmega")},
        {QStringLiteral("北京"), 2, QStringLiteral("beijing")},
        {QStringLiteral("上海 Label"), 2, QStringLiteral("shanghailabel")},
        {QStringLiteral("東京"), 2, QStringLiteral("dongjing")},  // traditional read as simplified
        {QStringLiteral("\t"), 3, QString()},
    };
    for (const Case& c : cases) {
        const PatternNameSortKey key = PatternNameSortKey::of(c.name);
        EXPECT_EQ(key.group, c.group) << c.name.toStdString();
        EXPECT_EQ(key.sortText, c.sortText) << c.name.toStdString();
    }
    // A character without a known reading contributes "#".
    EXPECT_EQ(ChinesePinyin::transcribe(QStringLiteral("北兙京")), QStringLiteral("bei#jing"));
    // This zero lies outside the main block of Chinese characters, so a test on that range alone
    // would miss its reading.
    EXPECT_EQ(ChinesePinyin::transcribe(QStringLiteral("〇")), QStringLiteral("ling"));
}

// Readings kept per character give what the rules give on the whole name, also around the words the
// rules read differently (重庆, 沈阳), traditional phrases (乾隆, 單于), punctuation, full-width and
// accented letters, unread characters and spaces.
TEST(PatternSortTest, PinyinByCharacterEqualsTheRulesOnTheWholeName) {
    const QList<QString> pieces{
        QStringLiteral("重"), QStringLiteral("庆"), QStringLiteral("慶"),      QStringLiteral("藏"),
        QStringLiteral("文"), QStringLiteral("沈"), QStringLiteral("阳"),      QStringLiteral("秘"),
        QStringLiteral("鲁"), QStringLiteral("乾"), QStringLiteral("隆"),      QStringLiteral("單"),
        QStringLiteral("于"), QStringLiteral("北"), QStringLiteral("京"),      QStringLiteral("標"),
        QStringLiteral("签"), QStringLiteral("兙"), QStringLiteral("〇"),      QStringLiteral("（"),
        QStringLiteral("）"), QStringLiteral("，"), QStringLiteral("。"),      QStringLiteral("Ａ"),
        QStringLiteral("１"), QStringLiteral("é"),  QStringLiteral("e\u0301"), QStringLiteral(" "),
        QStringLiteral("a"),  QStringLiteral("7"),  QStringLiteral("-"),       QStringLiteral("𠀀")};
    // The seed is fixed and the standard defines the output of mt19937, so each run tries the same
    // 400 names and a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n < 400; ++n) {
        QString name = QStringLiteral("北");
        // One to six pieces follow the leading Chinese character, enough to put the specially read
        // words next to punctuation, spaces and unread characters.
        const int length = 1 + int(random() % 6);
        for (int i = 0; i < length; ++i) {
            name += pieces.at(qsizetype(random() % pieces.size()));
        }
        // transcribeWhole() is the reference. The assertion ends the test at the first name that
        // differs and prints it.
        ASSERT_EQ(ChinesePinyin::transcribe(name), ChinesePinyin::transcribeWhole(name)) << name.toStdString();
    }
    // The same first character reads "chong" here and "zhong" in the next line, so a reading
    // depends on its neighbours and cannot be fixed per character.
    EXPECT_EQ(ChinesePinyin::transcribe(QStringLiteral("重庆")), QStringLiteral("chongqing"));
    EXPECT_EQ(ChinesePinyin::transcribe(QStringLiteral("重量")), QStringLiteral("zhongliang"));
}

// The four stamps stand in the order in which they are meant to be tried. A missing one is
// std::nullopt; an empty or blank string is a separate case that must count as no time too.
PatternData stamped(const QString& name, std::optional<QString> lUpdate, std::optional<QString> update,
                    std::optional<QString> lCreate, std::optional<QString> create) {
    PatternData row = named(name);
    row.lUpdateTimestamp = std::move(lUpdate);
    row.updateTimestamp = std::move(update);
    row.lCreateTimestamp = std::move(lCreate);
    row.createTimestamp = std::move(create);
    return row;
}

TEST(PatternSortTest, TimeOrderReadsTheFirstStampAndPutsRowsWithoutTimeLast) {
    const auto none = std::nullopt;
    const QList<PatternData> rows{
        stamped(QStringLiteral("no time"), QString(), QStringLiteral(" "), none, QStringLiteral("")),
        // 13-digit milliseconds and 16-digit microseconds compare with each other.
        stamped(QStringLiteral("2021 ms"), none, QStringLiteral("1609459200000"), none, none),
        stamped(QStringLiteral("2022 us"), none, none, none, QStringLiteral("1640995200000000")),
        // Edited locally after its creation: ordered by the local update time.
        stamped(QStringLiteral("edited 2023"), QStringLiteral("1672531200000"), none, none,
                QStringLiteral("1500000000000")),
        stamped(QStringLiteral("unreadable"), QStringLiteral("soon"), none, none, none),
    };
    // The first three places are compared exactly. "edited 2023" comes last of them by its local
    // update time; its creation stamp, 1500000000000, would have put it first.
    EXPECT_EQ(namesOf(PatternSortTypeExt::sort(PatternSortType::timeAsc, rows)).mid(0, 3),
              (QStringList{QStringLiteral("2021 ms"), QStringLiteral("2022 us"), QStringLiteral("edited 2023")}));
    EXPECT_EQ(namesOf(PatternSortTypeExt::sort(PatternSortType::timeDesc, rows)).mid(0, 3),
              (QStringList{QStringLiteral("edited 2023"), QStringLiteral("2022 us"), QStringLiteral("2021 ms")}));
    // Both directions keep the two rows without a usable time at the end. Their order among
    // themselves is left open, so the check asks just whether both are there.
    for (const PatternSortType type : {PatternSortType::timeAsc, PatternSortType::timeDesc}) {
        const QStringList tail = namesOf(PatternSortTypeExt::sort(type, rows)).mid(3);
        EXPECT_TRUE(tail.contains(QStringLiteral("no time")) && tail.contains(QStringLiteral("unreadable")))
            << tail.join(QLatin1Char(',')).toStdString();
    }
    EXPECT_EQ(patternTimeOf(rows[2]), 1640995200000000);
    // 13 digits are milliseconds and are multiplied by 1000, which makes them comparable with the
    // 16-digit stamp above, taken as it is.
    EXPECT_EQ(patternTimeOf(rows[1]), 1609459200000000);
    EXPECT_EQ(rows.size(), 5);  // the given list is left as it was
    EXPECT_EQ(rows.first().name, QStringLiteral("no time"));
}

TEST(PatternSortTest, EachListKeepsItsChoiceUntilTheSessionIsNew) {
    // The session is shared by the process, so choices left by another test have to go before the
    // default, timeDesc, can be checked.
    PatternSortSession::resetInstance();
    auto& session = PatternSortSession::instance();
    EXPECT_EQ(session.sortTypeOf(PatternDataType::listLocalMine), PatternSortType::timeDesc);
    session.update(PatternDataType::listLocalMine, PatternSortType::nameAsc);
    session.update(PatternDataType::listCloudMine, PatternSortType::timeAsc);
    EXPECT_EQ(PatternSortSession::instance().sortTypeOf(PatternDataType::listLocalMine), PatternSortType::nameAsc);
    EXPECT_EQ(PatternSortSession::instance().sortTypeOf(PatternDataType::listCloudMine), PatternSortType::timeAsc);
    PatternSortSession::resetInstance();  // what a restart of the application gives
    // Asked through instance() again, because the reference taken above belongs to the session
    // before the reset.
    EXPECT_EQ(PatternSortSession::instance().sortTypeOf(PatternDataType::listLocalMine), PatternSortType::timeDesc);
}

TEST(PatternSortTest, MenuPanelPlacement) {
    struct Case {
        QRect button;
        QSize window;
        bool rtl;
        QPoint expected;
    };
    // The panel is 200 x 124. Its x comes from the window and not from the button: 1200 - 20 - 200
    // = 980, or 20 when mirrored. Its y is 60 + 32 + 4 = 96. A button at 740 would give 776, so
    // the panel moves up to 800 - 8 - 124 = 668. In the tiny window both values would be negative
    // (150 - 220 = -70 and 100 - 132 = -32), and the lower bound of 8 wins.
    const Case cases[] = {
        {{900, 60, 32, 32}, {1200, 800}, false, {980, 96}},  // 20 from the right edge, 4 below the button
        {{900, 60, 32, 32}, {1200, 800}, true, {20, 96}},
        {{900, 740, 32, 32}, {1200, 800}, false, {980, 668}},  // kept 8 above the bottom
        {{10, 10, 32, 32}, {150, 100}, false, {8, 8}},         // a tiny window: at least 8 from left and top
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patternSortMenuPanelPosition(c.button, c.window, c.rtl), c.expected);
    }
}

// Shows a sort button in a window of its own and collects in changes_ what the button passes on.
// The size of 1000 x 600 and the button's place at (900, 40) are part of the expected positions
// below.
class PatternSortButtonTest : public ::testing::Test {
  protected:
    PatternSortButtonTest() {
        window_.resize(1000, 600);
        button_ = new PatternSortButton(
            PatternSortType::timeDesc, [this](PatternSortType type) { changes_.append(type); }, &window_);
        button_->move(900, 40);
        window_.show();
        // QApplication::focusWidget() reports a widget of the active window, so the keyboard test
        // depends on this window being active.
        QApplication::setActiveWindow(&window_);
        settle();
    }
    static void settle() {
        // Several rounds, because handling one event can post another. Deferred deletes are
        // delivered explicitly, as processEvents() alone may leave them waiting.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // Relies on the menu listing its entries in the order of kPatternSortTypes, so the position of
    // a type there is the index of its entry. The menu has to be open: menu() is null otherwise.
    QWidget* entry(PatternSortType type) const {
        return button_->menu()->entries().at(std::find(kPatternSortTypes.begin(), kPatternSortTypes.end(), type) -
                                             kPatternSortTypes.begin());
    }

    QWidget window_;
    // Owned by window_ as its child. A test may delete it earlier, since a destroyed child leaves
    // its parent's list.
    PatternSortButton* button_;
    QList<PatternSortType> changes_;
};

TEST_F(PatternSortButtonTest, ClicksOpenAndCloseTheMenuAndOnlyANewChoiceIsPassedOn) {
    QTest::mouseClick(button_, Qt::LeftButton);
    ASSERT_NE(button_->menu(), nullptr);
    QWidget* panel = window_.findChild<QWidget*>(QStringLiteral("patternSortMenu"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(200, 124));
    // At (780, 76): 20 from the window's right edge and 4 below the button, which is 32 high.
    EXPECT_EQ(panel->mapTo(&window_, QPoint(0, 0)), QPoint(1000 - 20 - 200, 40 + 32 + 4));

    // The checked entry only closes the menu.
    QTest::mouseClick(entry(PatternSortType::timeDesc), Qt::LeftButton);
    settle();
    EXPECT_EQ(button_->menu(), nullptr);
    EXPECT_TRUE(changes_.isEmpty());

    // A click outside the panel closes it; a second click on the button's place does the same.
    QTest::mouseClick(button_, Qt::LeftButton);
    QTest::mouseClick(button_->menu(), Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(button_->menu(), nullptr);
    QTest::mouseClick(button_, Qt::LeftButton);
    // The click goes to the menu, not to the button: while open, the menu lies over the window,
    // and its coordinates match those of the button's geometry.
    QTest::mouseClick(button_->menu(), Qt::LeftButton, {}, button_->geometry().center());
    settle();
    EXPECT_EQ(button_->menu(), nullptr);

    QTest::mouseClick(button_, Qt::LeftButton);
    QTest::mouseClick(entry(PatternSortType::nameAsc), Qt::LeftButton);
    settle();
    EXPECT_EQ(button_->menu(), nullptr);
    // Three menus were closed before this one without a new choice, so the list holds the single
    // change and nothing from them.
    EXPECT_EQ(changes_, QList<PatternSortType>{PatternSortType::nameAsc});
    EXPECT_EQ(button_->sortType(), PatternSortType::nameAsc);
}

TEST_F(PatternSortButtonTest, KeyboardChoosesAndAssistiveTechnologyReadsTheMenu) {
    button_->setFocus();
    QTest::keyClick(button_, Qt::Key_Space);
    ASSERT_NE(button_->menu(), nullptr);
    // The focus starts on the checked entry.
    EXPECT_EQ(QApplication::focusWidget(), entry(PatternSortType::timeDesc));

    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(button_->menu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->role(), QAccessible::PopupMenu);
    ASSERT_EQ(menu->childCount(), 4);
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface* item = menu->child(i);
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        // Index 1 is "Time descending", the order the fixture starts with; the other three entries
        // must not report themselves as checked.
        EXPECT_EQ(item->state().checked, i == 1);
        names.append(item->text(QAccessible::Name));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Time ascending"), QStringLiteral("Time descending"),
                                  QStringLiteral("Name ascending"), QStringLiteral("Name descending")}));

    // Escape closes and gives the focus back to the button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(button_->menu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), button_);

    QTest::keyClick(button_, Qt::Key_Return);
    // The focus starts on the checked entry at index 1, so two steps down reach index 3, "Name
    // descending".
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), entry(PatternSortType::nameDesc));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(changes_, QList<PatternSortType>{PatternSortType::nameDesc});
    EXPECT_EQ(QApplication::focusWidget(), button_);
    // The button is read out by its current order, so its accessible name has to follow the
    // choice.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(button_)->text(QAccessible::Name),
              QStringLiteral("Name descending"));
}

TEST_F(PatternSortButtonTest, TheMenuGoesWithTheButton) {
    QTest::mouseClick(button_, Qt::LeftButton);
    // A QPointer turns null when the menu is destroyed, which lets the test look at it after the
    // button is gone. settle() comes first, because the menu may be removed by a deferred delete.
    QPointer<PatternSortMenu> menu = button_->menu();
    ASSERT_NE(menu, nullptr);
    delete button_;
    settle();
    EXPECT_EQ(menu, nullptr);
}

}  // namespace
}  // namespace qp::test
