// The editor's keyboard layer, title bar, quick bar and label settings panel on real label tabs:
// the key table composed by state, moves at any zoom, text styles, the bar's enable and show table,
// the position fields in inches, label rotation, and the panel's shape and size round trips.
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTimer>
#include <opencv2/imgcodecs.hpp>

#include "../../widgets/widget_test_support.h"
#include "editor_fixture.h"
#include "fluxon_module/canvas/item_geometry.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/common_use_size/common_use_size_page.h"
#include "quillet_pro_pc/pages/edit_main/canvas_info/canvas_info_side.h"
#include "quillet_pro_pc/pages/edit_main/label_size_dialog/edit_canvas_info_widget.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_item_info.h"
#include "quillet_pro_pc/pages/edit_main/quick_bar/little_edit_bar_pc.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/pages/edit_main/title_bar/edit_custom_appbar_pc.h"
#include "quillet_pro_pc/panels/label_size_form.h"
#include "quillet_pro_pc/render/canvas_size_preview.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/tip_pill.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/form/form_file_selector.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/form/form_radio.h"
#include "quillet_pro_pc/widgets/form/form_text_field.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/overlay/smart_dialog.h"

namespace qp::test {
namespace {

// Fixture for the tests that drive an open editor page. SetUp points the global bloc set and the
// label size recorder at members of this object, and TearDown undoes that along with the hooks
// single tests install. A test opens a page with open(), chooses items with select(), sends keys
// to listener() and reads results back through item(), draw(), state() and save().
class EditorActionsTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The global pointer now leads to a member of this fixture, so it has to be cleared before
        // the fixture goes away. TearDown does that as its last step.
        AppBlocs::setGlobal(&blocs_);
        // Recorded label sizes are collected here.
        savedRecorder_ = LabelSizeForm::recordLabelSize;
        // The lambda holds this, so it must not outlive the test. The previous recorder is saved
        // just above because the assignment overwrites it. Each call appends one row, so the
        // length of the list is also the number of times a size was recorded.
        LabelSizeForm::recordLabelSize = [this](const CanvasInfoData& row) { recorded << row; };
    }
    void TearDown() override {
        // The hooks go back to their defaults before the base teardown, since several of them
        // capture locals of a test that has ended. The global bloc set stays in place until after
        // the base teardown, so code that still runs there finds it.
        EditmainShortcutsDefines::resetSeams();
        LabelSizeForm::recordLabelSize = savedRecorder_;
        AppNavigator::setImageEditorContent({});
        FormFileSelector::setImagePicker({});
        EditorFixture::TearDown();
        AppBlocs::setGlobal(nullptr);
    }
    AppBlocs blocs_;
    std::function<void(const CanvasInfoData&)> savedRecorder_;
    // Rows in the order they were recorded. A test that counts them from the middle of its run
    // clears the list first.
    QList<CanvasInfoData> recorded;

    // The page's keyboard layer, holding the keyboard.
    EditMainShortcutsListener* listener(EditMainScreen* screen) const {
        // Gives null when the page has no keyboard layer, so a caller can assert on the result
        // before using it.
        auto* keys = screen->findChild<EditMainShortcutsListener*>();
        if (keys != nullptr) {
            keys->setFocus();
            // The key table depends on form focus as well as on the selection. The wait therefore
            // ends when the layer has the keyboard and the form focus flag has dropped. Reading
            // the table earlier could show the set that belongs to a form field.
            EXPECT_TRUE(
                spinUntil([keys] { return QApplication::focusWidget() == keys && !keys->formFocus().value(); }));
        }
        return keys;
    }
    static bool bound(EditMainShortcutsListener* l, QKeyCombination keys) {
        // Asks for the table anew at each call, so the answer fits the selection and focus of that
        // moment. Key and modifiers are compared together: a table holding Ctrl+B does not make
        // plain B count as bound.
        for (const auto& [k, intent] : l->shortcuts()) {
            if (k == keys) {
                return true;
            }
        }
        return false;
    }
    // A 10 x 6 mm rectangle with a known id, so the test can find it again with item(). The
    // selected flag is cleared so that the page opens with nothing selected and select() alone
    // decides what is.
    static DrawAttributeItem shape(const QString& id, QPointF origin = {20, 10}) {
        DrawAttributeItem s = ItemInit::drawAttributeItemDef(EditType::shape, {10, 6}, origin,
                                                             {.shapeItem = VEKShapeItem{0.4, ShapeType::rectangle}});
        s.id = id;
        s.selected = false;
        return s;
    }
    void select(const QStringList& ids) {
        // Starts from an empty selection, so the ids given are the whole result and not an
        // addition to an earlier one. Calling it with an empty list just clears.
        draw()->unCheckList();
        // With two or more ids the checks count as Ctrl clicks, so the second item joins the first
        // instead of taking its place. A single id is checked without a modifier.
        modifiers = ids.size() > 1 ? Qt::KeyboardModifiers(Qt::ControlModifier) : Qt::NoModifier;
        for (const QString& id : ids) {
            draw()->checkItemOrOutSide(item(id));
        }
        // Put back at once, otherwise later clicks in the same test would still count as Ctrl
        // clicks.
        modifiers = Qt::NoModifier;
    }
};

TEST_F(EditorActionsTest, TheKeyTableFollowsSelectionFormFocusAndReadOnly) {
    EditMainScreen* screen = open(label(50, 30, {textItem("t", "x"), shape("s")}));
    EditMainShortcutsListener* keys = listener(screen);
    ASSERT_NE(keys, nullptr);
    const auto ctrl = [](Qt::Key k) { return QKeyCombination(Qt::ControlModifier, k); };

    // Nothing selected: no arrows, no Delete, no text styles; add, undo and file keys are bound.
    EXPECT_TRUE(bound(keys, QKeyCombination(Qt::Key_T)));
    EXPECT_FALSE(bound(keys, QKeyCombination(Qt::Key_Up)));
    EXPECT_FALSE(bound(keys, QKeyCombination(Qt::Key_Delete)));
    EXPECT_FALSE(bound(keys, ctrl(Qt::Key_B)));
    EXPECT_TRUE(bound(keys, ctrl(Qt::Key_Z)));
    EXPECT_TRUE(bound(keys, ctrl(Qt::Key_S)));
    const QPointF before = item("s").origin;
    // The table says Up is unbound; this press shows that the item does not move by some other way
    // either.
    QTest::keyClick(keys, Qt::Key_Up);
    EXPECT_EQ(item("s").origin, before);

    // A shape selected: arrows and Delete, still no text styles; a text selected: the styles too.
    select({"s"});
    EXPECT_TRUE(bound(keys, QKeyCombination(Qt::ShiftModifier, Qt::Key_Left)));
    EXPECT_TRUE(bound(keys, QKeyCombination(Qt::Key_Backspace)));
    EXPECT_FALSE(bound(keys, ctrl(Qt::Key_B)));
    select({"t"});
    EXPECT_TRUE(bound(keys, ctrl(Qt::Key_B)));
    EXPECT_TRUE(bound(keys, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_I)));

    // A form field with the keyboard leaves only the file keys and the text styles.
    auto* field = new QLineEdit(screen->propertyPanelSlot());
    // The field sits inside the page's property panel, so its focus is the kind the layer has to
    // notice. It must be shown first because a hidden widget does not get the keyboard. The panel
    // owns it and deletes it.
    field->show();
    field->setFocus();
    ASSERT_TRUE(spinUntil([&] { return keys->formFocus().value(); }));
    EXPECT_FALSE(bound(keys, QKeyCombination(Qt::Key_T)));
    EXPECT_FALSE(bound(keys, QKeyCombination(Qt::Key_Up)));
    EXPECT_FALSE(bound(keys, ctrl(Qt::Key_Z)));
    EXPECT_FALSE(bound(keys, ctrl(Qt::Key_A)));
    EXPECT_TRUE(bound(keys, ctrl(Qt::Key_S)));
    EXPECT_TRUE(bound(keys, ctrl(Qt::Key_B)));
    // The letter has to land in the field as text. The item count staying at two shows that the
    // same key press did not also add a text item to the label.
    QTest::keyClick(field, Qt::Key_T);
    EXPECT_EQ(field->text(), "t");
    EXPECT_EQ(draw()->allDrawList().size(), 2);

    // A click on the canvas gives the keyboard back to the editor.
    QWidget* canvasView = screen->canvasArea();
    QTest::mouseClick(canvasView, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == keys; }));
    EXPECT_FALSE(keys->formFocus().value());

    // A read-only tab keeps the file keys only.
    PatternModel document = label(50, 30, {textItem("r", "x")});
    // A compat result with the level blocked is what makes the tab read-only here; the label
    // itself is an ordinary one with a single text.
    TemplateCompatResult blocked;
    blocked.level = TemplateCompatLevel::blocked;
    document.compat = blocked;
    EditMainScreen* readOnly = open(document, EnterEditType::localMinePattern);
    select({"r"});
    QList<QKeyCombination> left;
    for (const auto& [k, intent] : listener(readOnly)->shortcuts()) {
        left << k;
    }
    // The whole list is compared, order included, so a key added to or moved in the read-only set
    // has to be changed here too. An item is selected at this point, which shows that a selection
    // brings no arrows, Delete or text styles back.
    EXPECT_EQ(left, (QList<QKeyCombination>{ctrl(Qt::Key_S),
                                            QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S),
                                            ctrl(Qt::Key_P), ctrl(Qt::Key_K)}));
}

TEST_F(EditorActionsTest, ArrowsMoveScreenPixelsAndKeysAddRemoveUndoAndStyle) {
    DrawAttributeItem heavy = textItem("t", "x");
    // Weight 700 is the lowest that counts as bold, so the first Ctrl+B below has to switch bold
    // off.
    heavy.textItem->textStyle.fontWeight = FontWeight::w700;
    EditMainScreen* screen = open(label(50, 30, {heavy, shape("s")}));
    EditMainShortcutsListener* keys = listener(screen);
    select({"s"});
    // The scale is in screen pixels per millimetre and an arrow press moves 10 pixels. At a scale
    // of 8 that is 10 / 8 = 1.25 mm. At 16 it is 10 / 16 = 0.625 mm, which equals 5 / 8. With
    // Shift it is 50 pixels, so 50 / 16 = 3.125 mm, which equals 25 / 8. The expected values below
    // are written with the first scale.
    const double scale = state()->canvasScale().value();
    QPointF origin = item("s").origin;
    QTest::keyClick(keys, Qt::Key_Up);
    EXPECT_NEAR(item("s").origin.y(), origin.y() - 10 / scale, 1e-9);
    // At twice the zoom the same key moves half the millimetres; Shift moves five times further.
    canvas()->setCanvasScale(scale * 2);
    origin = item("s").origin;
    QTest::keyClick(keys, Qt::Key_Up);
    EXPECT_NEAR(item("s").origin.y(), origin.y() - 5 / scale, 1e-9);
    origin = item("s").origin;
    QTest::keyClick(keys, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(item("s").origin.x(), origin.x() + 25 / scale, 1e-9);

    // Ctrl+B on a first item of weight 700 sets bold off; on 600 it sets it on.
    select({"t"});
    QTest::keyClick(keys, Qt::Key_B, Qt::ControlModifier);
    // Checked against the limit of 700 and not against one fixed weight, so the weight used for
    // "off" may change without breaking this.
    EXPECT_LT(int(*item("t").textItem->textStyle.fontWeight), 700);
    DrawAttributeItem semi = item("t");
    // Weight 600 looks heavy but lies below 700, so the key must treat it as not bold and raise
    // it. The two decorations are set in the same update to prepare the Ctrl+U step.
    semi.textItem->textStyle.fontWeight = FontWeight::w600;
    semi.textItem->textStyle.decoration =
        TextDecoration::combine({TextDecoration::underline(), TextDecoration::lineThrough()});
    state()->upDateDrawItem(false, semi);
    QTest::keyClick(keys, Qt::Key_B, Qt::ControlModifier);
    EXPECT_GE(int(*item("t").textItem->textStyle.fontWeight), 700);
    // Underline combined with strike-through counts as off: Ctrl+U sets it on.
    QTest::keyClick(keys, Qt::Key_U, Qt::ControlModifier);
    // The result is plain underline: the key replaces the combined decoration and the
    // strike-through is gone, not kept beside it.
    EXPECT_EQ(item("t").textItem->textStyle.decoration, TextDecoration::underline());

    // T adds a text item; Delete removes it; Ctrl+Z and Ctrl+Shift+Z step through the history;
    // Ctrl+A selects every shown item.
    const int count = int(draw()->showDrawList().size());
    // The layer is fetched again before the next keys because the steps before may have moved the
    // keyboard elsewhere. A key sent while a form field counts as focused would meet a shorter
    // table.
    keys = listener(screen);
    QTest::keyClick(keys, Qt::Key_T);
    ASSERT_TRUE(spinUntil([&] { return int(draw()->showDrawList().size()) == count + 1; }));
    // The added text is the current item, which is why the Delete that follows takes away this one
    // and the count returns to where it was.
    EXPECT_EQ(draw()->currentItem()->editType, EditType::text);
    keys = listener(screen);
    QTest::keyClick(keys, Qt::Key_Delete);
    EXPECT_EQ(int(draw()->showDrawList().size()), count);
    keys = listener(screen);
    // The history position is compared with its own earlier value, so the test does not depend on
    // how many steps the edits above have written.
    const int index = state()->currentIndex();
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state()->currentIndex(), index - 1);
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(state()->currentIndex(), index);
    keys = listener(screen);
    QTest::keyClick(keys, Qt::Key_A, Qt::ControlModifier);
    const QStringList byKey = selectedIds();
    // The selection is emptied between the two ways of selecting, so the second list comes from
    // chooseAllItem alone. The check that the key's list is not empty keeps two empty lists from
    // passing as equal.
    draw()->unCheckList();
    draw()->chooseAllItem();
    EXPECT_FALSE(byKey.isEmpty());
    EXPECT_EQ(byKey, selectedIds());
}

TEST_F(EditorActionsTest, OneUndoTakesBackOneArrowMove) {
    EditMainScreen* screen = open(label(50, 30, {shape("s"), shape("o", {5, 5})}));
    EditMainShortcutsListener* keys = listener(screen);
    const QPointF start = item("s").origin;
    // An arrow key, then Ctrl+Z: the item is back at once; Ctrl+Shift+Z moves it again.
    select({"s"});
    QTest::keyClick(keys, Qt::Key_Right);
    const QPointF moved = item("s").origin;
    // Without a real move the undo check below would hold even if undo did nothing, so the test
    // stops here in that case.
    ASSERT_NE(moved, start);
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(item("s").origin, start);
    QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(item("s").origin, moved);
    // Two items moved by a key: one step as well.
    select({"s", "o"});
    // Read before the key press, while "s" already stands at its moved place from the first half
    // of the test.
    const QPointF other = item("o").origin;
    QTest::keyClick(listener(screen), Qt::Key_Down);
    ASSERT_NE(item("o").origin, other);
    QTest::keyClick(listener(screen), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(item("o").origin, other);
    // One undo returns both items to where they stood before the Down key. For "s" that is the
    // place after the earlier redo and not its start, so the older step must still be in force.
    EXPECT_EQ(item("s").origin, moved);
}

// The title bar's button titles and field titles show whole in every language.
TEST_F(EditorActionsTest, TitleBarTextsFitTheirControlsInEveryLanguage) {
    EditMainScreen* screen = open(label(60, 40, {}));
    auto* bar = screen->findChild<EditCustomAppbarPc*>();
    ASSERT_NE(bar, nullptr);
    for (SupportedLanguage language : SupportedLanguageExt::values()) {
        // The language is set and applied, then pending events run, so that texts and layouts have
        // changed before they are measured. Measuring sooner would judge the previous language.
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
        QCoreApplication::processEvents();
        const std::string code = SupportedLanguageExt::code(language).toStdString();
        // The button is looked up by its English title under each language, while its shown text
        // must be the translation. The language code is added to the message to tell which pass of
        // the loop failed.
        EXPECT_EQ(bar->button(QStringLiteral("Label Settings"))->text(), translate(QStringLiteral("Label Settings")))
            << code;
        EXPECT_EQ(test::overflowingButtons(bar), QStringList()) << code;
        EXPECT_EQ(test::overflowingLabels(bar), QStringList()) << code;
    }
    // The language is shared by the whole process, so English is put back for the tests that run
    // after this one.
    CurrentLanguage::set(SupportedLanguage::english);
    LanguageBuilder::applyLanguage(SupportedLanguage::english);
    QCoreApplication::processEvents();
}

TEST_F(EditorActionsTest, OneUndoTakesBackOneStepOfThePositionOrSizeFields) {
    EditMainScreen* screen = open(label(50, 30, {shape("s")}));
    auto* bar = screen->findChild<EditCustomAppbarPc*>();
    ASSERT_NE(bar, nullptr);
    select({"s"});
    // The step buttons of X and of Width, each pressed once, then Ctrl+Z and Ctrl+Shift+Z on the canvas.
    for (const int field : {0, 2}) {
        const DrawAttributeItem before = item("s");
        AppButton* plus = bar->fields()[field]->plusButton();
        ASSERT_TRUE(plus->isButtonEnabled()) << field;
        QTest::mouseClick(plus, Qt::LeftButton, {}, plus->rect().center());
        const DrawAttributeItem after = item("s");
        // Origin and size are joined in one rectangle, so a change in either shows up, and the
        // undo check also proves that the other part was left as it was.
        ASSERT_NE(QRectF(after.origin, after.size), QRectF(before.origin, before.size)) << field;
        EditMainShortcutsListener* keys = listener(screen);
        QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(QRectF(item("s").origin, item("s").size), QRectF(before.origin, before.size)) << field;
        QTest::keyClick(keys, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(QRectF(item("s").origin, item("s").size), QRectF(after.origin, after.size)) << field;
        // The next pass needs an enabled step button, and the fields are enabled by a selection.
        // Selecting again makes that hold whatever undo and redo left selected.
        select({"s"});
    }
}

TEST_F(EditorActionsTest, TitleBarFollowsTheSelectionAndEditsInInches) {
    DrawAttributeItem locked = shape("l", {30, 15});
    locked.locked = true;
    DrawAttributeItem wide = shape("w", {5, 5});
    // 25.4 x 12.7 mm is 1 x 0.5 inch, a ratio of 2 to 1. With the equal scale mode the height has
    // to follow the width, which the inch step below relies on.
    wide.size = QSizeF(25.4, 12.7);
    wide.scaleMode = ScaleMode::equal;
    // A label settings panel builder cleared since the first editor opened (as a test that replaced it
    // does) is put back by the next editor.
    PatternItemInfo::canvasInfoSideBuilder() = nullptr;
    EditMainScreen* screen = open(label(40, 30, {textItem("t", "x"), wide, locked}));
    auto* bar = screen->findChild<EditCustomAppbarPc*>();
    ASSERT_NE(bar, nullptr);
    auto enabled = [bar](const char* title) { return bar->button(QString::fromLatin1(title))->isEnabled(); };
    // Reads the button's own hidden flag. Asking whether it is visible would also depend on its
    // parents being on screen.
    auto shown = [bar](const char* title) { return !bar->button(QString::fromLatin1(title))->isHidden(); };

    // Nothing selected: the fields show 0 and are disabled, Lock shows (disabled), Unlock hides.
    EXPECT_TRUE(shown("Lock"));
    EXPECT_FALSE(shown("Unlock"));
    EXPECT_FALSE(enabled("Lock"));
    EXPECT_FALSE(enabled("Undo"));
    EXPECT_TRUE(enabled("Clear"));
    for (FormNumberField* field : bar->fields()) {
        EXPECT_FALSE(field->config().enabled);
        // The fallback of -1 makes a field without a number fail, so a missing value cannot pass
        // for the expected 0.
        EXPECT_EQ(field->config().initNumber.value_or(-1), 0);
    }

    // One unlocked text: Copy, Delete, Lock; X, Y and Width on, Height off.
    select({"t"});
    EXPECT_TRUE(enabled("Copy") && enabled("Delete") && enabled("Lock"));
    EXPECT_FALSE(shown("Unlock"));
    EXPECT_TRUE(bar->fields()[0]->config().enabled && bar->fields()[2]->config().enabled);
    EXPECT_FALSE(bar->fields()[3]->config().enabled);
    // One locked item: Copy off, Lock hidden, Unlock shown and on, all fields off.
    select({"l"});
    EXPECT_FALSE(enabled("Copy"));
    EXPECT_FALSE(shown("Lock"));
    EXPECT_TRUE(shown("Unlock") && enabled("Unlock"));
    for (FormNumberField* field : bar->fields()) {
        EXPECT_FALSE(field->config().enabled);
    }

    // In inches: 25.4 mm shows 1; typing 2 makes it 50.8 mm and the locked ratio moves the height.
    AppBlocs::of(screen)->unitBloc().add(UnitChanged{SupportedUnit::inch});
    // The unit change is an event the bloc handles in its own time, so the new state is awaited
    // before the field's limits and numbers are read.
    ASSERT_TRUE(spinUntil([&] { return AppBlocs::of(screen)->unitBloc().state().unit == SupportedUnit::inch; }));
    select({"w"});
    FormNumberField* width = bar->fields()[2];
    EXPECT_DOUBLE_EQ(width->config().initNumber.value(), 1.0);
    EXPECT_EQ(width->config().digits, 2);
    // The lower limit is 1 mm given in inches, 1 / 25.4, and is kept unrounded although the field
    // shows two decimals. Rounded to 0.04 it would refuse sizes that are allowed in millimetres.
    EXPECT_EQ(width->config().min, "0.03937007874015748");
    // The value goes straight to the field's callback in the unit shown. 2 inches are 2 x 25.4 =
    // 50.8 mm, and the 2 to 1 ratio gives a height of 25.4 mm.
    width->config().onChanged(2);
    EXPECT_NEAR(item("w").size.width(), 50.8, 1e-9);
    EXPECT_NEAR(item("w").size.height(), 25.4, 1e-9);
    EXPECT_TRUE(enabled("Undo"));
    AppBlocs::of(screen)->unitBloc().add(UnitChanged{SupportedUnit::mm});
    ASSERT_TRUE(spinUntil([&] { return AppBlocs::of(screen)->unitBloc().state().unit == SupportedUnit::mm; }));

    // Two selected: the fields show the selection box, disabled; Delete removes both.
    select({"t", "w"});
    EXPECT_FALSE(bar->fields()[0]->config().enabled);
    QTest::mouseClick(bar->button(QStringLiteral("Delete")), Qt::LeftButton);
    EXPECT_TRUE(draw()->selectedList().isEmpty());
    // Of the three items the text and the wide shape are gone and the locked one, which was not
    // selected, remains.
    EXPECT_EQ(draw()->showDrawList().size(), 1);

    // Label Rotation: 40 x 30 becomes 30 x 40, recorded; the quarter turns advance.
    QTest::mouseClick(bar->button(QStringLiteral("Label Rotation")), Qt::LeftButton);
    const CanvasInfoData turned = save()->canvasInfoModel();
    EXPECT_EQ(QSizeF(turned.width, turned.height), QSizeF(30, 40));
    EXPECT_EQ(state()->canvasRotateDirection().value(), 1);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(QSizeF(recorded[0].width, recorded[0].height), QSizeF(30, 40));
    // The label settings on the right follow the turn.
    auto* column = screen->findChild<PatternItemInfo*>();
    ASSERT_NE(column, nullptr);
    // The panel may be rebuilt after the turn, so its content is looked up on each pass and not
    // kept. The cast gives null while the column holds something other than the label settings,
    // and the wait then goes on.
    EXPECT_TRUE(spinUntil([&] {
        auto* side = qobject_cast<CanvasInfoSide*>(column->content());
        return side != nullptr && QSizeF(side->row().width, side->row().height) == QSizeF(30, 40);
    }));

    // File menu entries in order.
    EXPECT_EQ(bar->fileMenuTitles(), (QStringList{"Create", "Save", "Save As", "Export to image", "", "Print", "",
                                                  "Label Settings", "", "Close"}));
}

TEST_F(EditorActionsTest, SquareLabelRotationRecordsNothingAndQuickBarFollowsSelection) {
    EditMainScreen* screen = open(label(30, 30, {textItem("t", "x"), shape("s")}));
    auto* bar = screen->findChild<EditCustomAppbarPc*>();
    QTest::mouseClick(bar->button(QStringLiteral("Label Rotation")), Qt::LeftButton);
    QTest::mouseClick(bar->button(QStringLiteral("Label Rotation")), Qt::LeftButton);
    // Turning a square label leaves width and height equal, yet the quarter turns still count up,
    // here to 2. Since the size did not change, the recorder must not be called.
    EXPECT_EQ(state()->canvasRotateDirection().value(), 2);
    const CanvasInfoData same = save()->canvasInfoModel();
    EXPECT_EQ(QSizeF(same.width, same.height), QSizeF(30, 30));
    EXPECT_TRUE(recorded.isEmpty());

    auto* quick = screen->findChild<LittleEditBarPc*>();
    ASSERT_NE(quick, nullptr);
    ASSERT_EQ(quick->buttons().size(), 11);
    for (AppButton* b : quick->buttons()) {
        EXPECT_FALSE(b->isButtonEnabled());
    }
    select({"t", "s"});
    for (int i = 0; i < 11; ++i) {
        // With two items selected, buttons 0 to 5 and button 10 are on, while 6 to 9 stay off. The
        // index is printed on failure because the buttons are told apart by position alone.
        EXPECT_EQ(quick->buttons()[i]->isButtonEnabled(), i < 6 || i == 10) << i;
    }
    // Left-align the two by the bar.
    QTest::mouseClick(quick->buttons()[0], Qt::LeftButton, {}, quick->buttons()[0]->rect().center());
    // Both left edges are compared with each other and not with a fixed number, so it stays open
    // which of the two items moves.
    EXPECT_DOUBLE_EQ(item("t").origin.x(), item("s").origin.x());
    EXPECT_EQ(quick->buttons()[10]->config().tooltip.value_or(QString()), "Rotate");
}

TEST_F(EditorActionsTest, SettingsPanelKeepsSizesPerShapeAndCropsTheBackground) {
    CanvasInfoData row;
    row.width = 40;
    row.height = 30;
    QList<CanvasInfoData> reported;
    // The panel runs alone here, without an editor page. Each change made through it is handed to
    // this callback, which the count further down uses.
    CanvasInfoSide panel(row, [&](const CanvasInfoData& r) { reported << r; });
    panel.show();
    auto size = [&] { return QSizeF(panel.row().width, panel.row().height); };
    panel.onShape(CanvasShape::circle);
    // The circle takes the width of 40 as its diameter, while the 40 x 30 of the rectangle is
    // remembered and comes back with that shape.
    EXPECT_EQ(size(), QSizeF(40, 40));
    // Visibility is asked relative to the panel, so the result tells which field the shape has
    // switched off and does not depend on the window being on screen.
    EXPECT_FALSE(panel.heightField()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.diameterField()->isVisibleTo(&panel));
    panel.onShape(CanvasShape::rectangle);
    EXPECT_EQ(size(), QSizeF(40, 30));
    panel.onHeight(35);
    panel.onShape(CanvasShape::circle);
    panel.onShape(CanvasShape::rectangle);
    EXPECT_EQ(size(), QSizeF(40, 35));
    panel.onShape(CanvasShape::circle);
    // The diameter belongs to the circle alone. After a trip to the rectangle and back it is still
    // 50, and the rectangle's 40 x 35 was not touched by it.
    panel.onDiameter(50);
    panel.onShape(CanvasShape::rectangle);
    panel.onShape(CanvasShape::circle);
    EXPECT_EQ(size(), QSizeF(50, 50));
    // Six shape changes before and after the height, then the diameter and two more changes come
    // to nine calls: seven of onShape, one of onHeight and one of onDiameter. Each reports exactly
    // once.
    EXPECT_EQ(reported.size(), 9);
    EXPECT_EQ(panel.widthField()->config().min, "10");
    EXPECT_EQ(panel.widthField()->config().max, "300");

    // The background: the crop is fixed to the label (round here); cancelling keeps it.
    std::optional<ImageCropConfig> asked;
    bool cancel = false;
    // Stands in for the image editor: it notes the crop settings it was given and closes itself on
    // the next turn of the event loop, once the dialog is up. The inner lambda copies cancel when
    // a page is built, so setting the flag later affects the next opening. The page is the timer's
    // context, so nothing fires after it is deleted.
    AppNavigator::setImageEditorContent([&](const DialogContext& dialog, const PageContext&, ImageCropConfig config) {
        asked = config;
        auto* page = new QWidget();
        QTimer::singleShot(0, page, [dialog, cancel] {
            cancel ? dialog.pop() : dialog.pop(CropImageResult{pngBytes(), {}, false});
        });
        return page;
    });
    // Replaces the file dialog with a picker that returns at once, so the test needs no user and
    // no file at that path.
    FormFileSelector::setImagePicker([]() -> QCoro::Task<std::optional<PickedImage>> {
        co_return PickedImage{pngBytes(), QStringLiteral("/tmp/bg.png")};
    });
    panel.backgroundSelector()->pick();
    ASSERT_TRUE(spinUntil([&] { return panel.row().bgUint8List.has_value(); }));
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->fixedCircleMask);
    // The label is a 50 x 50 circle at this point, so the ratio is 1. A missing ratio becomes 0
    // and fails.
    EXPECT_EQ(asked->fixedRatio.value_or(0), 1.0);
    cancel = true;
    // Cancelling must report nothing, so the number of reports is noted before the second pick and
    // must be the same after it.
    const int before = int(reported.size());
    panel.backgroundSelector()->pick();
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().routes().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(int(reported.size()), before);
    EXPECT_TRUE(panel.row().bgUint8List.has_value());
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// Adds to the keyboard and title bar fixture what the file commands need: reading the toast on
// screen and invoking an intent from inside the page. Hooks a test installs through
// EditmainShortcutsDefines are reset by the inherited TearDown.
class EditorFileActionsTest : public EditorActionsTest {
  protected:
    static QString toastText() {
        // Gives an empty string when no toast is up or when the toast is of another kind, so a
        // wait for a certain text simply goes on until it appears.
        auto* shown = dynamic_cast<AppToastContext*>(SmartDialog::currentToast());
        return shown ? shown->message() : QString();
    }
    // Runs an intent as the title bar does, from a view inside the page.
    void invoke(EditMainScreen* screen, const std::any& intent) { Actions::invoke(screen->titleBarSlot(), intent); }
};

TEST_F(EditorFileActionsTest, PrintBuildsOneItemPerPageOrRefuses) {
    QList<QList<EditorPrintItem>> previews;
    // The hook returns a reference that can be assigned. The replacement collects the items
    // instead of opening a window, so each print that gets through adds one entry to the list.
    EditmainShortcutsDefines::openPrintPreview() = [&](QWidget*, QList<EditorPrintItem> items) { previews << items; };
    EditMainScreen* screen = open(label(50, 30, {textItem("t", "x"), shape("s")}), EnterEditType::localMinePattern);
    // A selection and a canvas turn are set up first, so that the checks after printing can see
    // both being cleared.
    select({"s"});
    state()->invertCanvasRotateDirection();
    invoke(screen, PrintLabelIntent{screen});
    ASSERT_TRUE(spinUntil([&] { return previews.size() == 1; }));
    ASSERT_EQ(previews[0].size(), 1);
    const EditorPrintItem& one = previews[0][0];
    EXPECT_EQ(one.dotsPerMm, 8);
    EXPECT_EQ(one.params.printSizeOnPaperInMM, QSizeF(50, 30));
    EXPECT_EQ(one.params.printOffsetOnPaperInMM, QPointF(0, 0));
    EXPECT_EQ(one.drawList.size(), 2);
    // No rows are bound in this first print, so the single item carries no page number.
    EXPECT_FALSE(one.page);
    // Deselected, the canvas turn applied and reset, the label size recorded as used.
    EXPECT_TRUE(draw()->selectedList().isEmpty());
    EXPECT_EQ(state()->canvasRotateDirection().value(), 0);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(QSizeF(recorded[0].width, recorded[0].height), QSizeF(50, 30));

    // Bound rows: one item per selected row, pages in selection order; no row selected: a toast.
    int selectedRows = 3;
    EditmainShortcutsDefines::spreadsheetRows().hasBindingsAndRows = [] { return true; };
    // The count is captured by reference, so setting selectedRows to 0 further down changes the
    // answer without installing the hook again.
    EditmainShortcutsDefines::spreadsheetRows().selectedRowCount = [&] { return selectedRows; };
    EditmainShortcutsDefines::spreadsheetRows().resolvePrintPages = [](const QList<DrawAttributeItem>& items) {
        // The page numbers run 0, 1, 2 while the third values are 7, 2, 5 and so out of order.
        // Sorting by those would change the sequence of pages that the loop below expects.
        return QList<ExcelPrintPage>{{items, 0, 7}, {items, 1, 2}, {items, 2, 5}};
    };
    invoke(screen, PrintLabelIntent{});
    ASSERT_TRUE(spinUntil([&] { return previews.size() == 2; }));
    ASSERT_EQ(previews[1].size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(previews[1][i].page.value_or(-1), i);
        EXPECT_EQ(previews[1][i].params.printSizeOnPaperInMM, QSizeF(50, 30));
    }
    selectedRows = 0;
    invoke(screen, PrintLabelIntent{});
    ASSERT_TRUE(spinUntil([] { return toastText() == EditmainShortcutsDefines::kSelectRows; }));
    // The refusal comes before the preview, so the number of previews stays at two.
    EXPECT_EQ(previews.size(), 2);

    // Read-only: refused, unless a shared template opened in the compatible mode.
    PatternModel document = label(50, 30, {textItem("r", "x")});
    TemplateCompatResult blocked;
    blocked.level = TemplateCompatLevel::blocked;
    document.compat = blocked;
    // Drops the row hooks of the part above, so the prints below are not refused for having no
    // rows selected. The preview hook is dropped with them and has to be installed again.
    EditmainShortcutsDefines::resetSeams();
    EditmainShortcutsDefines::openPrintPreview() = [&](QWidget*, QList<EditorPrintItem> items) { previews << items; };
    // The toast of the previous part is removed, so the waits below cannot be met by an old
    // message.
    SmartDialog::dismissToast();
    EditMainScreen* local = open(document, EnterEditType::localMinePattern);
    invoke(local, PrintLabelIntent{local});
    ASSERT_TRUE(spinUntil([] { return toastText() == EditmainShortcutsDefines::kPrintReadOnly; }));
    invoke(local, SaveAsImageIntent{});
    ASSERT_TRUE(spinUntil([] { return toastText() == EditmainShortcutsDefines::kExportReadOnly; }));
    EditMainScreen* shared = open(document, EnterEditType::sharePattern);
    invoke(shared, PrintLabelIntent{shared});
    EXPECT_TRUE(spinUntil([&] { return previews.size() == 3; }));
}

TEST_F(EditorFileActionsTest, ExportWritesAMonochromePngOfEightDotsPerMillimetre) {
    EditMainScreen* screen = open(label(50, 30, {shape("s", {2, 2})}));
    // The lambda is called on the spot: it copies the present row, changes the name alone and
    // hands the result back, so size and shape stay as they were. The slash and the tab in the
    // name each become an underscore in the suggested file name.
    save()->setCanvasInfoModel([&] {
        CanvasInfoData row = save()->canvasInfoModel();
        row.name = QStringLiteral("50/30\tlabel");
        return row;
    }());
    // Cancelled: nothing written, nothing shown.
    QString suggested;
    std::optional<QString> answer;
    // Replies in place of the system's save dialog. It reads answer when it runs, so the same hook
    // serves all three parts: empty for cancel, then a path that works, then one that does not.
    EditmainShortcutsDefines::saveFileDialog() = [&](QWidget*, QString title, QString path,
                                                     QString ext) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(title, "Save As");
        EXPECT_EQ(ext, "png");
        suggested = path;
        co_return answer;
    };
    invoke(screen, SaveAsImageIntent{});
    // A cancelled export leaves no file to wait for, so the sign that it got as far as the dialog
    // is that a path was suggested.
    ASSERT_TRUE(spinUntil([&] { return !suggested.isEmpty(); }));
    EXPECT_EQ(suggested, QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                             .filePath(QStringLiteral("50_30_label.png")));
    EXPECT_TRUE(toastText().isEmpty());

    // Confirmed: a PNG of (50 x 8) x (30 x 8) pixels, black and white, read back by OpenCV.
    const QString path = dir_.filePath(QStringLiteral("out.png"));
    answer = path;
    suggested.clear();
    invoke(screen, SaveAsImageIntent{});
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(path); }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The matrix wraps the bytes without copying them, so the array has to live until decoding is
    // done. The const_cast is there because the constructor takes a plain pointer; decoding just
    // reads. Data that is no image gives an empty matrix.
    const cv::Mat decoded =
        cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data())), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(decoded.empty());
    // At 8 dots per millimetre the 50 x 30 mm label gives 50 x 8 = 400 columns and 30 x 8 = 240
    // rows.
    EXPECT_EQ(decoded.cols, 400);
    EXPECT_EQ(decoded.rows, 240);
    int black = 0;
    for (int y = 0; y < decoded.rows; ++y) {
        for (int x = 0; x < decoded.cols; ++x) {
            const uchar v = decoded.at<uchar>(y, x);
            // Decoding to grey levels keeps any value between black and white, so a softened edge
            // of the shape would be caught here.
            EXPECT_TRUE(v == 0 || v == 255);
            // The comparison counts as 1 for a black pixel. At least one is needed, since an
            // all-white picture would pass the checks above.
            black += v == 0;
        }
    }
    EXPECT_GT(black, 0);

    // A path that cannot be written shows an error toast.
    answer = dir_.filePath(QStringLiteral("missing/dir/out.png"));
    // The folders in this path do not exist, so the file cannot be opened for writing and the user
    // has to be told.
    invoke(screen, SaveAsImageIntent{});
    ASSERT_TRUE(spinUntil([] { return toastText() == EditmainShortcutsDefines::kExportFailed; }));
}

TEST_F(EditorFileActionsTest, LabelSettingsResetTheZoomOnlyForANewSizeOrShape) {
    EditMainScreen* screen = open(label(50, 30, {shape("s")}));
    std::optional<CanvasInfoData> answer;
    std::optional<CanvasInfoData> given;
    // Stands in for the label settings dialog. It closes itself on the next turn of the event loop
    // with the row in answer, or with nothing when that is empty. The value is read as the timer
    // fires, so each part below sets it before invoking the intent.
    AppNavigator::setDialogContent(AppDialog::editCanvasInfo, [&](const DialogContext& dialog, const PageContext&) {
        auto* page = new QWidget();
        QTimer::singleShot(0, page, [dialog, &answer] { answer ? dialog.pop(*answer) : dialog.pop(); });
        return page;
    });
    // A zoom chosen by the test, so that keeping it and resetting it can be told apart.
    canvas()->setCanvasScale(30);
    CanvasInfoData same = save()->canvasInfoModel();
    // Just the background differs from the present row, so the zoom of 30 has to survive this
    // answer.
    same.bgUint8List = pngBytes();
    answer = same;
    invoke(screen, LabelCanvasSettingIntent{});
    ASSERT_TRUE(spinUntil([&] { return save()->canvasInfoModel().bgUint8List.has_value(); }));
    EXPECT_EQ(state()->canvasScale().value(), 30);
    CanvasInfoData taller = same;
    taller.height = 40;
    answer = taller;
    invoke(screen, LabelCanvasSettingIntent{});
    ASSERT_TRUE(spinUntil([&] { return save()->canvasInfoModel().height == 40; }));
    // The new height means a new label size, so the zoom goes back to the one that the canvas
    // works out for it.
    EXPECT_EQ(state()->canvasScale().value(), canvas()->initScale());
    // The content captures a local of this test and would be left dangling, and the fixture's own
    // teardown clears the image editor content but not this one.
    AppNavigator::setDialogContent(AppDialog::editCanvasInfo, nullptr);
    (void)given;
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// Builds the label size dialog on the test window, without an editor page, and lets the test
// server answer the request for the account's sizes. Sizes recorded by Create arrive in the
// inherited list.
class LabelSizeDialogTest : public EditorActionsTest {
  protected:
    static QString toastText() {
        auto* shown = dynamic_cast<AppToastContext*>(SmartDialog::currentToast());
        return shown ? shown->message() : QString();
    }
    // The name is not blank, so Create is not refused unless a test empties the name field first.
    static CanvasInfoData sized(double w, double h, CanvasShape shape = CanvasShape::rectangle) {
        CanvasInfoData row;
        row.width = w;
        row.height = h;
        row.shapeType = shape;
        row.name = QStringLiteral("row");
        return row;
    }
    static QSizeF sizeOf(const EditCanvasInfoWidget& w) { return {w.canvasInfo().width, w.canvasInfo().height}; }
};

TEST_F(LabelSizeDialogTest, ShapesUnitsNamesAndTheCommonSizes) {
    // Nothing stored and an empty account list: the working size stays 100 x 150.
    server.route("GET", "/api/printer/canvasInfo/list", recordAnswer(Json::array()));
    std::optional<CanvasInfoData> created;
    EditCanvasInfoWidget fresh(&window_, std::nullopt, [&](const CanvasInfoData& row) { created = row; });
    fresh.show();
    // The sizes load in the background and the working size is settled when that ends, so it is
    // not read before.
    ASSERT_TRUE(spinUntil([&] { return !fresh.isLoading(); }));
    EXPECT_EQ(sizeOf(fresh), QSizeF(100, 150));

    // 60 x 40 -> circle 60 x 60 -> rectangle 60 x 40; width 30 as a circle, rectangle, circle 30.
    EditCanvasInfoWidget dialog(&window_, sized(60, 40), [&](const CanvasInfoData& row) { created = row; });
    dialog.show();
    ASSERT_TRUE(spinUntil([&] { return !dialog.isLoading(); }));
    // A size not in the list is the first card, selected.
    ASSERT_FALSE(dialog.sizeCards().isEmpty());
    // The dialog was given 60 x 40 while the list is empty, so the size is put in front to have a
    // card that can be selected.
    EXPECT_EQ(QSizeF(dialog.commonSizes()[0].width, dialog.commonSizes()[0].height), QSizeF(60, 40));
    EXPECT_TRUE(dialog.sizeCards()[0]->property("selected").toBool());
    dialog.chooseShape(CanvasShape::circle);
    EXPECT_EQ(sizeOf(dialog), QSizeF(60, 60));
    dialog.chooseShape(CanvasShape::rectangle);
    EXPECT_EQ(sizeOf(dialog), QSizeF(60, 40));
    dialog.chooseShape(CanvasShape::circle);
    // The typed width applies to the circle alone and gives 30 x 30. The rectangle still returns
    // as 60 x 40, and the circle then comes back as 30 x 30.
    dialog.typeWidth(30);
    dialog.chooseShape(CanvasShape::rectangle);
    EXPECT_EQ(sizeOf(dialog), QSizeF(60, 40));
    dialog.chooseShape(CanvasShape::circle);
    EXPECT_EQ(sizeOf(dialog), QSizeF(30, 30));
    // Leaves the dialog as a 60 x 40 rectangle, the size that the row from Create is compared with
    // further down.
    dialog.chooseShape(CanvasShape::rectangle);

    // In inches: 2 decimals, step 0.01, typing 1 stores 25.4 mm.
    blocs_.unitBloc().add(UnitChanged{SupportedUnit::inch});
    ASSERT_TRUE(spinUntil([&] { return blocs_.unitBloc().state().unit == SupportedUnit::inch; }));
    // A second dialog takes the inch entry, so that the first one keeps its size for the Create
    // checks.
    EditCanvasInfoWidget inches(&window_, sized(60, 40), [](const CanvasInfoData&) {});
    EXPECT_EQ(inches.widthField()->config().digits, 2);
    // The limits are 10 mm and 300 mm in inches, 10 / 25.4 and 300 / 25.4, unrounded. They are the
    // same bounds the settings panel shows in millimetres.
    EXPECT_EQ(inches.widthField()->config().min, "0.3937007874015748");
    EXPECT_EQ(inches.widthField()->config().max, "11.811023622047244");
    inches.widthField()->config().onChanged(1);
    EXPECT_DOUBLE_EQ(inches.canvasInfo().width, 25.4);
    blocs_.unitBloc().add(UnitChanged{SupportedUnit::mm});
    ASSERT_TRUE(spinUntil([&] { return blocs_.unitBloc().state().unit == SupportedUnit::mm; }));

    // A blank name is refused with a toast; leading spaces are kept; Create gives a new local id,
    // type edit, and records the size.
    QTest::keyClick(dialog.nameField()->field()->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    // The whole name was selected just before, so the three spaces replace it and the field holds
    // blanks and nothing else.
    QTest::keyClicks(dialog.nameField()->field()->lineEdit(), QStringLiteral("   "));
    awaitSafe(dialog.create());
    EXPECT_EQ(toastText(), EditCanvasInfoWidget::kInputName);
    EXPECT_FALSE(created);
    // Typed without selecting first: the refused name is still in the field, so the result is
    // three spaces followed by Box.
    QTest::keyClicks(dialog.nameField()->field()->lineEdit(), QStringLiteral("Box"));
    // Emptied so that the count below belongs to this one Create.
    recorded.clear();
    awaitSafe(dialog.create());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "   Box");
    EXPECT_EQ(created->type, CanvasInfoEnterType::edit);
    EXPECT_FALSE(created->localId.isEmpty());
    EXPECT_EQ(QSizeF(created->width, created->height), QSizeF(60, 40));
    ASSERT_EQ(recorded.size(), 1);
    // The recorded row and the row handed to the caller carry the same new id, so they stand for
    // one label size and not two.
    EXPECT_EQ(recorded[0].localId, created->localId);

    // "More": a size chosen there that is not in the list comes first and is selected.
    CanvasInfoData chosen = sized(77, 33);
    // Stands in for the page behind "More" and closes itself with the chosen size. It also checks
    // that the dialog opens that page for the edit type.
    AppNavigator::setCommonUseSizeContent([&](const DialogContext& d, const PageContext&, CanvasInfoEnterType type) {
        EXPECT_EQ(type, CanvasInfoEnterType::edit);
        auto* page = new QWidget();
        QTimer::singleShot(0, page, [d, chosen] { d.pop(CommonUseSizePageSelectResult{chosen, false}); });
        return page;
    });
    awaitSafe(dialog.openMore());
    // Cleared here because the content refers to a local of this test.
    AppNavigator::setCommonUseSizeContent({});
    EXPECT_EQ(sizeOf(dialog), QSizeF(77, 33));
    EXPECT_EQ(QSizeF(dialog.commonSizes()[0].width, dialog.commonSizes()[0].height), QSizeF(77, 33));
    EXPECT_TRUE(dialog.sizeCards()[0]->property("selected").toBool());
}

TEST_F(LabelSizeDialogTest, NewLabelStartsOnTheFirstStoredSize) {
    // The account's list is the stored list here (kept locally by the awaited merge).
    server.route(
        "GET", "/api/printer/canvasInfo/list",
        recordAnswer(Json::array({Json{{"cloudId", "5"}, {"width", 70.0}, {"height", 40.0}, {"shapeType", 2}}})));
    // With no size given the dialog takes the first of the list, 70 x 40, where an empty list left
    // it at 100 x 150.
    EditCanvasInfoWidget dialog(&window_, std::nullopt, [](const CanvasInfoData&) {});
    dialog.show();
    ASSERT_TRUE(spinUntil([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(sizeOf(dialog), QSizeF(70, 40));
    ASSERT_FALSE(dialog.sizeCards().isEmpty());
    EXPECT_TRUE(dialog.sizeCards()[0]->property("selected").toBool());
    // A card tap makes it the working size; the preview follows.
    dialog.chooseShape(CanvasShape::circle);
    // The switch to the circle has moved the size away from 70 x 40, so getting it back proves
    // that the tap took effect, shape included.
    QTest::mouseClick(dialog.sizeCards()[0], Qt::LeftButton);
    EXPECT_EQ(sizeOf(dialog), QSizeF(70, 40));
    EXPECT_EQ(dialog.preview()->layoutModel().geometry.width, 70);
}

TEST_F(LabelSizeDialogTest, OfflineTheCommonSizesShowTheErrorViewWholeAndItsRetryLoadsThemOnceTheServerAnswers) {
    server.route(
        "GET", "/api/printer/canvasInfo/list",
        recordAnswer(Json::array({Json{{"cloudId", "5"}, {"width", 70.0}, {"height", 40.0}, {"shapeType", 2}}})));
    // The route is registered before the server goes away, so once it is back it can answer the
    // retry without further setup.
    server.goAway();
    (void)AppNavigator::showCreateCanvasDialog(&window_);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().top() != nullptr; }));
    // The frame is the whole dialog as shown on screen. The text and the retry link are measured
    // against it, so being cut off by any part in between counts.
    QWidget* frame = RootNavigator::instance().top();
    auto* dialog = frame->findChild<EditCanvasInfoWidget*>();
    ASSERT_NE(dialog, nullptr);
    // A request to a server that is gone may take a while to fail, hence the longer wait here and
    // at each retry.
    ASSERT_TRUE(spinUntil([&] { return !dialog->isLoading(); }, std::chrono::seconds(20)));
    // The error view shown (one that was replaced is hidden at once and deleted later).
    auto shownError = [dialog]() -> DefaultErrorTipWidget* {
        for (auto* view : dialog->findChildren<DefaultErrorTipWidget*>()) {
            if (view->isVisible()) {
                return view;
            }
        }
        return nullptr;
    };
    DefaultErrorTipWidget* error = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        error = shownError();
        return error != nullptr;
    }));
    // The network's own words, in full, and the retry link beside them.
    EXPECT_FALSE(error->tip()->text().isEmpty());
    // The view must say what went wrong with the network and not fall back on the general message.
    EXPECT_NE(error->tip()->text(), QStringLiteral("Loading failed"));
    EXPECT_TRUE(test::showsWholly(error->tip()->textLabel(), frame));
    QLabel* retry = error->tip()->retryLink();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), translate(QStringLiteral("Try Again")));
    EXPECT_TRUE(test::showsWholly(retry, frame));
    EXPECT_TRUE(dialog->sizeCards().isEmpty());

    // Still away: the retry fails again and offers itself again.
    const QPointer<DefaultErrorTipWidget> first(error);
    // The link is worked by the keyboard, which shows that it can be used without a mouse. The
    // guarded pointer taken above turns null if the first error view is deleted, so the comparison
    // in the wait does not rest on an old address.
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(spinUntil(
        [&] {
            // Looked up again on each pass, because the view is replaced by the retry. The wait
            // ends when loading is over and a view other than the first is shown, so the old error
            // cannot pass for the new one.
            error = shownError();
            return !dialog->isLoading() && error && error != first.data();
        },
        std::chrono::seconds(20)));

    // Back: the retry loads the sizes and the first one becomes the working size.
    ASSERT_TRUE(server.comeBack());
    // The pointer now holds the second error view, found by the last pass of the wait above, so
    // the link pressed is the one on screen.
    QTest::keyClick(error->tip()->retryLink(), Qt::Key_Space);
    ASSERT_TRUE(
        spinUntil([&] { return !dialog->isLoading() && !dialog->sizeCards().isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_EQ(sizeOf(*dialog), QSizeF(70, 40));
    // The cards take the place of the error view; having both on screen would mean the failed
    // state was not cleared.
    EXPECT_EQ(shownError(), nullptr);
}

}  // namespace
}  // namespace qp::test
