/*
 * Drives the form rows with simulated clicks, key presses and config rebuilds, and checks their
 * geometry, colours and accessibility data. The fixture hosts each row in one window under a plain
 * line edit, which serves as a place to move the focus to or to press outside a panel. Callbacks
 * record into local containers, so a test compares what the owner was told with what the widget
 * shows. Most rows keep showing the owner's config until setConfig brings a new one, and several
 * tests check that gap. Timed looks are stepped by advancing the manual clock.
 */
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <vector>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/panels/item_info_base_side.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/form/form_file_selector.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/form/form_text_field.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "ui_kit/focus/focus_actions.h"

namespace qp {
namespace {

class FormRowsTest : public test::HostWindowTest {
  protected:
    FormRowsTest() : scope_(clock_) {
        layout_ = new QVBoxLayout(&window_);
        other_ = new QLineEdit(&window_);
        layout_->addWidget(other_);
    }
    // The layout reparents the widget into window_, which then owns it. Settling before the return
    // lets a test read geometry straight away.
    template <typename W>
    W* add(W* w) {
        layout_->addWidget(w);
        w->show();
        settle();
        return w;
    }
    static QAccessibleInterface* accessible(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

    // Declared before scope_, which is built from it, so the clock exists first and is destroyed
    // last.
    ManualTimerSource clock_;
    ScopedTimerSource scope_;
    QVBoxLayout* layout_;
    QLineEdit* other_;
};

TEST_F(FormRowsTest, TitleLineShowsSubtitleRequiredMarkAndRedDotInOrder) {
    FormItemContainerConfig plain;
    plain.title = QStringLiteral("Label Name");
    // A null QString counts as an empty subtitle, so no label is made for it.
    plain.subTitle = QString();
    plain.child = new QLineEdit;
    auto* row = add(new FormItemContainer(plain));
    EXPECT_EQ(row->subTitleLabel(), nullptr) << "an empty subtitle is not shown";
    EXPECT_EQ(row->requiredMark(), nullptr);
    // The line edit set no name itself; the row passes its title on to the child for screen
    // readers.
    EXPECT_EQ(row->child()->accessibleName(), "Label Name");

    FormItemContainerConfig full;
    full.title = QStringLiteral("Content");
    full.subTitle = QStringLiteral("(max 50)");
    full.required = true;
    auto* dot = new QWidget;
    dot->setFixedSize(6, 6);
    full.redDot = dot;
    full.trailing = new QLabel(QStringLiteral("end"));
    full.child = new QWidget;
    auto* rich = add(new FormItemContainer(full));
    ASSERT_NE(rich->subTitleLabel(), nullptr);
    ASSERT_NE(rich->requiredMark(), nullptr);
    EXPECT_EQ(rich->requiredMark()->text(), "*");
    EXPECT_EQ(rich->requiredMark()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFFFF4D4D));
    // geometry() is relative to the parent, so these comparisons mean something only among widgets
    // that share the title line.
    const QRect title = rich->titleLabel()->geometry();
    // QRect::right() is the last pixel inside, hence the + 1. A title 40 wide at 0 has right() 39,
    // and a dot at 46 leaves a gap of 6.
    EXPECT_EQ(dot->geometry().left() - (title.right() + 1), 6) << "the red dot sits 6 after the title";
    EXPECT_LT(dot->geometry().right(), rich->subTitleLabel()->geometry().left());
    EXPECT_LT(rich->subTitleLabel()->geometry().right(), rich->requiredMark()->geometry().left());
    EXPECT_LT(rich->requiredMark()->geometry().right(), full.trailing->geometry().left());
    // The content sits 12 below the title line.
    EXPECT_EQ(rich->child()->geometry().top() - rich->titleLine()->geometry().bottom() - 1, 12);

    // The feedback variant brings its own spacing of 14 in place of the 12 measured on the row
    // above.
    auto* feedback = add(FormItemContainer::feedback(QStringLiteral("Contact"), new QLineEdit, true));
    EXPECT_EQ(feedback->config().spacing, 14);
    EXPECT_EQ(feedback->titleLabel()->font().pixelSize(), 14);
    EXPECT_EQ(feedback->titleLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF1A1A1A));

    bool switched = false;
    auto* sw = add(new FormSwitch(QStringLiteral("Auto connect"), false, [&](bool on) { switched = on; }));
    EXPECT_EQ(sw->switchView()->boxHeight(), 24);
    // The switch starts off, so a toggle request has to report true to the owner.
    sw->switchView()->requestToggle();
    EXPECT_TRUE(switched);
    EXPECT_EQ(accessible(sw->switchView())->text(QAccessible::Name), "Auto connect");
}

TEST_F(FormRowsTest, RadioTapsReportTheValueOrNoValue) {
    // An empty optional in the list stands for a tap on the label of the option already selected.
    std::vector<std::optional<int>> reports;
    std::vector<FormRadio<int>*> radios;
    QList<QWidget*> entries;
    for (int value : {1, 2, 3}) {
        // The group value is 2 for all three radios, and the callback only records, so each tap is
        // judged against 2 and not against the tap before it.
        auto* radio = new FormRadio<int>({.label = QStringLiteral("Option %1").arg(value),
                                          .value = value,
                                          .groupValue = 2,
                                          .onChanged = [&](std::optional<int> v) { reports.push_back(v); }});
        radios.push_back(radio);
        entries << radio;
    }
    add(new FormRadioGroup(entries));
    test::click(radios[1]->labelView());
    test::click(radios[0]->labelView());
    test::click(radios[1]->mark());
    test::click(radios[2]->mark());
    radios[0]->setFocus();
    QTest::keyClick(radios[0], Qt::Key_Space);
    // Five actions give four reports. The label of option 2, which is selected, reports no value;
    // the label of option 1 reports 1; the mark of option 2 reports nothing at all; the mark of
    // option 3 reports 3; Space on option 1 reports 1.
    EXPECT_EQ(reports, (std::vector<std::optional<int>>{std::nullopt, 1, 3, 1}));
    // Taps alone do not move the selection: after reports of 1 and 3, option 2 still has the
    // selected fill.
    EXPECT_EQ(radios[1]->mark()->fill(), QColor::fromRgba(0xFF00CC55));

    QAccessibleInterface* selected = accessible(radios[1]);
    EXPECT_EQ(selected->role(), QAccessible::RadioButton);
    EXPECT_TRUE(selected->state().checked);
    EXPECT_EQ(selected->text(QAccessible::Name), "Option 2");
    // The selection changes when the owner sets the group value; with 3, the radio whose value is
    // 2 becomes unselected.
    radios[1]->setGroupValue(3);
    EXPECT_FALSE(accessible(radios[1])->state().checked);
    EXPECT_EQ(radios[1]->mark()->fill(), QColor::fromRgba(0xFFB3B3B3));
}

TEST_F(FormRowsTest, TextFieldKeepsTypedTextOnARebuildWithTheSameText) {
    std::vector<QString> completed;
    FormTextFieldConfig c;
    c.text = QStringLiteral("Label 1");
    c.showClearButton = true;
    c.onEditingComplete = [&](const QString& t) { completed.push_back(t); };
    auto* field = add(new FormTextField(c));
    QLineEdit* edit = field->field()->lineEdit();
    edit->setFocus();
    // Lets the focus change reach the focus manager before it is asked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
    QTest::keyClicks(edit, QStringLiteral(" draft"));
    // The config still says "Label 1" while the field shows "Label 1 draft". The new text is
    // judged against the last configured one and not against the shown one, otherwise each rebuild
    // by the owner would wipe a draft.
    field->setConfig(c);
    EXPECT_EQ(field->text(), "Label 1 draft");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(completed, (std::vector<QString>{"Label 1 draft"}));
    // A text that differs from the last configured one does replace what the user typed.
    c.text = QStringLiteral("Renamed");
    field->setConfig(c);
    EXPECT_EQ(field->text(), "Renamed");
    EXPECT_EQ(edit->text(), "Renamed");
    other_->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(FormFocusNodeManager::instance().hasFormEditableTextFieldFocus());
    // Moves the clock by the field's own completion delay, so that a completion started by the
    // focus loss has run before the check.
    clock_.advance(AppTextField::kEditingCompleteDelayMs);
    EXPECT_EQ(completed.back(), "Renamed");
}

// A new hint (as after a language switch) rebuilds the field and leaves the old one to a deferred
// deletion; destroying the form field before that runs must not reach its controller after it is gone.
TEST_F(FormRowsTest, TextFieldDestroyedRightAfterARebuildTearsDownCleanly) {
    FormTextFieldConfig c;
    c.hintText = QStringLiteral("Please input");
    // Built without add(), whose settling could run the deferred deletion too early. It also has
    // no parent, so the delete at the end is the only one.
    auto* field = new FormTextField(c);
    c.hintText = QStringLiteral("Bitte eingeben");
    field->setConfig(c);
    // An object waiting for deleteLater stays a child of its parent. The search covers direct
    // children only, so text fields nested deeper would not be counted.
    EXPECT_EQ(field->findChildren<AppTextField*>(Qt::FindDirectChildrenOnly).size(), 2)
        << "the old field waits for its deletion";
    delete field;  // before the event loop runs the deferred deletion
}

TEST_F(FormRowsTest, FileSelectorNamesTheChoiceAndPicksThroughTheInstalledPicker) {
    // One KB is 1000 bytes here: 512 gives 0.512, shown as 0.51. Below 1000 bytes two decimals are
    // kept, from there on whole numbers, so 1536 becomes 2 and 1499 becomes 1. 995 stays in the
    // two-decimal form and rounds up to 1.00, although the double nearest 0.995 lies slightly
    // below it.
    EXPECT_EQ(FormFileSelector::sizeText(512), " (0.51KB)");
    EXPECT_EQ(FormFileSelector::sizeText(1536), " (2KB)");
    EXPECT_EQ(FormFileSelector::sizeText(1499), " (1KB)");
    EXPECT_EQ(FormFileSelector::sizeText(995), " (1.00KB)");

    std::optional<PickedImage> next;
    int picks = 0;
    // The picker is static and shared by the selectors. It reads `next` by reference at the time
    // of each pick, so a test sets the next answer by assigning to it; an empty optional means the
    // user cancelled.
    FormFileSelector::setImagePicker([&]() -> QCoro::Task<std::optional<PickedImage>> {
        ++picks;
        co_return next;
    });
    std::vector<std::pair<QByteArray, QString>> picked;
    int cleared = 0;
    FormFileSelectorConfig c;
    c.onPick = [&](const QByteArray& bytes, const QString& file) { picked.emplace_back(bytes, file); };
    c.onClear = [&] { ++cleared; };
    c.placeholder = new QLabel(QStringLiteral("Choose a picture"));
    auto* selector = add(new FormFileSelector(c));
    EXPECT_TRUE(selector->placeholder()->isVisible());
    EXPECT_EQ(selector->clearIcon(), nullptr);

    test::click(selector);  // the user cancels
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(picked.empty());
    next = PickedImage{QByteArray(512, 'x'), QStringLiteral("/pictures/logo.png")};
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_Return);
    // The pick is a coroutine, so its result may arrive only after the event loop has run.
    ASSERT_TRUE(test::spinUntil([&] { return !picked.empty(); }));
    EXPECT_EQ(picked.back().first.size(), 512);
    EXPECT_EQ(picked.back().second, "/pictures/logo.png");

    FormFileSelectorConfig bytesOnly = c;
    bytesOnly.placeholder = nullptr;
    // Bytes without a file path have no name to show, so a general word and the size stand in for
    // it.
    bytesOnly.bytes = QByteArray(512, 'x');
    selector->setConfig(bytesOnly);
    EXPECT_EQ(selector->shownName(), "Picture (0.51KB)");
    ASSERT_NE(selector->clearIcon(), nullptr);
    test::click(selector->clearIcon());
    EXPECT_EQ(cleared, 1);
    // The two picks are the cancelled click and the Return key; the click on the clear icon must
    // not add a third.
    EXPECT_EQ(picks, 2) << "the clear icon does not open the picker";

    FormFileSelectorConfig withFile = bytesOnly;
    withFile.file = QStringLiteral("/pictures/logo.png");
    selector->setConfig(withFile);
    // Only the last part of the path is shown, and the size is dropped once there is a file.
    EXPECT_EQ(selector->shownName(), "logo.png");
    // The installed picker holds references to this test's locals, so it has to be removed before
    // they go out of scope.
    FormFileSelector::setImagePicker({});
}

TEST_F(FormRowsTest, DropdownReportsTheChoiceAndHandsOverTheFirstItemWithoutOne) {
    std::vector<int> chosen;
    using Dropdown = FormDropdownSelector<int>;
    Dropdown::Config c;
    c.items = {10, 20, 30};
    c.itemLabel = [](const int& v) { return QStringLiteral("%1 mm").arg(v); };
    c.value = 20;
    c.hintText = QStringLiteral("Size");
    c.onChanged = [&](const int& v) { chosen.push_back(v); };
    c.minWidth = 120;
    auto* dropdown = add(new Dropdown(c));
    QComboBox* combo = dropdown->comboBox();
    EXPECT_EQ(combo->currentText(), "20 mm");
    EXPECT_GE(combo->width(), 120);
    // Emitting the signal stands in for a choice in the popup. Index 2 reports 30, and -1, which
    // means no item, reports the first item, 10.
    emit combo->activated(2);
    emit combo->activated(-1);
    EXPECT_EQ(chosen, (std::vector<int>{30, 10}));

    c.value = 25;  // outside the list: its label still shows
    dropdown->setConfig(c);
    // The combo box has no entry for 25, so its index is -1 and the label is kept separately as
    // the text outside the list.
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(dropdown->comboBox()->shownOutsideList(), "25 mm");
    // With no value at all the hint takes over, and the label of the earlier outside value must be
    // gone.
    c.value.reset();
    dropdown->setConfig(c);
    EXPECT_EQ(combo->placeholderText(), "Size");
    EXPECT_FALSE(dropdown->comboBox()->shownOutsideList().has_value());

    // The keyboard chooses too.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_FALSE(chosen.empty());
}

TEST_F(FormRowsTest, CustomDropdownTogglesItsPanelAndClosesOnEscapeOrAnOutsidePress) {
    // Keeps the controller handed to the panel builder, so the test can close the panel the way
    // its content would.
    PopoverController* seen = nullptr;
    FormCustomDropdown::Config c;
    c.buttonBuilder = [](QWidget*) { return new QLabel(QStringLiteral("Background")); };
    c.panelBuilder = [&](QWidget*, PopoverController* controller) {
        seen = controller;
        auto* panel = new QLineEdit;
        panel->setFixedSize(160, 90);
        return panel;
    };
    auto* dropdown = add(new FormCustomDropdown(c));
    test::click(dropdown);
    ASSERT_TRUE(dropdown->controller()->isOpen());
    ASSERT_NE(dropdown->popover(), nullptr);
    EXPECT_TRUE(dropdown->popover()->isVisible());
    EXPECT_EQ(seen, dropdown->controller());
    // Opened in the window at the button's start edge (below it, or above when the window ends below).
    EXPECT_EQ(dropdown->popover()->parentWidget(), &window_);
    // The popover's geometry is in window_ coordinates, so the button's origin is mapped there
    // before the two are compared.
    EXPECT_EQ(dropdown->popover()->geometry().left(), dropdown->mapTo(&window_, QPoint(0, 0)).x());
    test::click(dropdown);
    EXPECT_FALSE(dropdown->controller()->isOpen());
    // The controller reads as closed at once, but the popover itself is checked only after
    // settling, which gives its removal time to run.
    settle();
    EXPECT_EQ(dropdown->popover(), nullptr);

    // The panel closes itself through its controller.
    test::click(dropdown);
    ASSERT_TRUE(dropdown->controller()->isOpen());
    // The same controller serves button and panel, so a close from inside also takes the popover
    // down.
    seen->close();
    settle();
    EXPECT_EQ(dropdown->popover(), nullptr);

    // Escape inside the panel.
    dropdown->setFocus();
    QTest::keyClick(dropdown, Qt::Key_Space);
    ASSERT_NE(dropdown->popover(), nullptr);
    // The key goes to the panel's content and not to the button, so Escape has to work while the
    // focus is inside the panel.
    QTest::keyClick(dropdown->popover()->content(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(dropdown->controller()->isOpen());

    // A press outside the button and the panel.
    test::click(dropdown);
    ASSERT_NE(dropdown->popover(), nullptr);
    // other_ sits in the same window, outside both button and panel, so the press lands on an
    // ordinary widget.
    QTest::mouseClick(other_, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_FALSE(dropdown->controller()->isOpen());
    EXPECT_EQ(accessible(dropdown)->role(), QAccessible::Button);
    EXPECT_TRUE(accessible(dropdown)->state().hasPopup);
}

TEST_F(FormRowsTest, TabsSelectorAnimatesOnAnIndexChangeAndGetsANewControllerOnACountChange) {
    std::vector<int> taps;
    // Makes new labels on every call, as an owner does on a rebuild. The first label, with
    // brackets, is shown while the tab is selected and the second otherwise, so the text tells
    // which one is up.
    auto makeTabs = [](int n) {
        QList<FormTabItemModel> tabs;
        for (int i = 0; i < n; ++i) {
            tabs << FormTabItemModel{new QLabel(QStringLiteral("[%1]").arg(i)), new QLabel(QString::number(i)), i};
        }
        return tabs;
    };
    FormTabsSelector::Config c{makeTabs(3), 0, [&](int i) { taps.push_back(i); }, 32};
    auto* bar = add(new FormTabsSelector(c));
    bar->resize(300, 32);
    TabController* first = bar->controller();
    EXPECT_EQ(bar->indicatorRect().left(), 3);
    test::click(bar->cells()[2]);
    EXPECT_EQ(taps, std::vector<int>{2});
    // A tap moves the controller towards the tapped tab at once, while the cells wait for the
    // owner to confirm with a new config.
    EXPECT_TRUE(first->indexIsChanging());
    EXPECT_FALSE(bar->cells()[2]->selected()) << "the views follow the owner's rebuild";
    clock_.advance(TabController::kAnimationMs);
    EXPECT_EQ(first->offset(), 2.0);

    // The owner answers with index 1 although 2 was tapped. With the tab count unchanged the
    // controller is kept, and it animates from offset 2 back to 1.
    c.tabs = makeTabs(3);
    c.selectedIndex = 1;
    bar->setConfig(c);
    EXPECT_EQ(bar->controller(), first);
    EXPECT_TRUE(first->indexIsChanging());
    EXPECT_TRUE(bar->cells()[1]->selected());
    EXPECT_EQ(bar->cells()[1]->shownChild()->property("text").toString(), "[1]");
    clock_.advance(TabController::kAnimationMs);
    EXPECT_EQ(first->offset(), 1.0);

    // Another tab count needs a new controller. It starts directly at the configured index 3
    // without an animation. From here on `first` is only compared and must not be dereferenced.
    c.tabs = makeTabs(4);
    c.selectedIndex = 3;
    bar->setConfig(c);
    EXPECT_NE(bar->controller(), first);
    EXPECT_EQ(bar->controller()->length(), 4);
    EXPECT_EQ(bar->controller()->offset(), 3.0);
    EXPECT_FALSE(bar->controller()->indexIsChanging());

    settle();
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(taps.back(), 2);
    QAccessibleInterface* iface = accessible(bar);
    EXPECT_EQ(iface->role(), QAccessible::PageTabList);
    ASSERT_EQ(iface->childCount(), 4);
    EXPECT_EQ(iface->child(3)->role(), QAccessible::PageTab);
    // The selected child follows the configured index 3, also after the Left key, because the
    // owner has not rebuilt the bar.
    EXPECT_TRUE(iface->child(3)->state().selected);
}

TEST_F(FormRowsTest, ATabTitleTooLongForOneLineShowsWholeOnTwoAndTheBarGrowsToHoldThem) {
    // A Danish title of two words beside two short ones; the bar's tabs narrow, widen and narrow.
    auto* bar = add(ItemInfoBaseSide::textTabs(
        {QStringLiteral("Originalt billede"), QStringLiteral("S/H"), QStringLiteral("Rasterbillede")}, 0, {}));
    // The height with titles on one line, against which growth is measured.
    const int standard = bar->height();
    struct Case {
        int width;
        bool twoLines;
    };
    // Returning to 270 after 600 shows that the bar both shrinks again and can grow a second time.
    for (const Case& c : {Case{270, true}, Case{600, false}, Case{270, true}}) {
        SCOPED_TRACE(c.width);
        bar->setFixedWidth(c.width);
        // The height follows the width through later layout passes, so both are awaited together;
        // the width alone could match while the height is still the old one.
        ASSERT_TRUE(test::spinUntil([&] {
            return bar->width() == c.width && (bar->height() > standard) == c.twoLines;
        })) << bar->height()
            << " px high";
        settle();
        for (FormTabCell* cell : bar->cells()) {
            // The selected and the plain title are separate labels that may need different space,
            // so each cell is checked in both states.
            for (int selected : {1, 0}) {
                cell->setSelected(selected == 1);
                auto* title = qobject_cast<QLabel*>(cell->shownChild());
                ASSERT_NE(title, nullptr);
                SCOPED_TRACE(title->accessibleName().toStdString());
                // U+2026 is the ellipsis; finding it would mean the title was cut short. A tooltip
                // would hint at the same.
                EXPECT_FALSE(title->text().contains(QChar(0x2026))) << title->text().toStdString();
                EXPECT_TRUE(title->toolTip().isEmpty());
                EXPECT_TRUE(cell->rect().contains(title->geometry()));
                // A label lower than its size hint would clip the second line even though its text
                // is complete.
                EXPECT_GE(title->height(), title->sizeHint().height());
            }
            // Undoes the forced states, so that again only the first tab is selected, as
            // configured.
            cell->setSelected(cell == bar->cells().front());
        }
        auto* first = qobject_cast<QLabel*>(bar->cells().front()->shownChild());
        // A title broken over two lines is set as rich text, and one that fits goes back to
        // another format.
        EXPECT_EQ(first->textFormat() == Qt::RichText, c.twoLines) << first->text().toStdString();
    }
}

TEST_F(FormRowsTest, SelectButtonLookFollowsSelectedPressedHoverNormal) {
    int taps = 0;
    // Every config gets new icon labels, so a rebuild never hands the button a label from an
    // earlier config.
    auto config = [&](bool selected) {
        FormSelectButtonConfig c;
        c.selected = selected;
        c.onTap = [&] { ++taps; };
        c.icon = new QLabel(QStringLiteral("A"));
        c.selectedIcon = new QLabel(QStringLiteral("A*"));
        return c;
    };
    auto* button = add(new FormSelectButton(config(false)));
    using State = FormSelectButton::State;
    EXPECT_EQ(button->state(), State::normal);
    test::enter(button);
    EXPECT_EQ(button->state(), State::hover);
    // The state changes at once but the colours blend over kLookMs, so the clock has to pass that
    // time before they are compared.
    clock_.advance(FormSelectButton::kLookMs);
    EXPECT_EQ(button->fillColor(), QColor::fromRgba(0xFFE6E6E6));
    EXPECT_EQ(button->outlineColor(), QColor::fromRgba(0xFFD9D9D9));
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(button->state(), State::pressed);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(taps, 1);
    // The pointer has not left the button, yet the click clears the hover state; it takes another
    // enter to bring it back.
    EXPECT_EQ(button->state(), State::normal) << "hover is gone after a click";
    clock_.advance(FormSelectButton::kLookMs);
    EXPECT_EQ(button->fillColor(), QColor::fromRgba(0xFFF5F5F5));

    button->setConfig(config(true));
    test::enter(button);
    EXPECT_FALSE(button->hovered()) << "a selected button ignores hover";
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    // Selected wins over pressed, so holding a selected button down does not change its look.
    EXPECT_EQ(button->state(), State::selected);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    clock_.advance(FormSelectButton::kLookMs);
    EXPECT_EQ(button->fillColor(), QColor::fromRgba(0xFFE1FAEB));
    EXPECT_EQ(button->outlineColor(), QColor::fromRgba(0xFF00CC55));
    EXPECT_EQ(button->shownContent()->property("text").toString(), "A*");
    EXPECT_TRUE(accessible(button)->state().checked);

    // Half way through the 100 ms the fill lies between the two looks.
    button->setConfig(config(false));
    EXPECT_EQ(button->state(), State::normal);
    // Half of the blend from the selected to the normal fill has passed, so neither end colour may
    // show.
    clock_.advance(FormSelectButton::kLookMs / 2);
    const QColor mid = button->fillColor();
    EXPECT_NE(mid, QColor::fromRgba(0xFFE1FAEB));
    EXPECT_NE(mid, QColor::fromRgba(0xFFF5F5F5));
    // Goes past the end of the blend, 150 ms in all, and the colour must stop at the target.
    clock_.advance(FormSelectButton::kLookMs);
    EXPECT_EQ(button->fillColor(), QColor::fromRgba(0xFFF5F5F5));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    // The three taps are the first click, the click while selected and the Space key; a selected
    // button still reports taps.
    EXPECT_EQ(taps, 3);
}

}  // namespace
}  // namespace qp
