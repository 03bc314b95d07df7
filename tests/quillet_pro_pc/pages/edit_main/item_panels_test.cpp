// The property column and the element palette of a real label tab: the panel chosen for the
// selection, every kind panel against the tab's draw manager (one undo step per change), and the
// pop-ups and font picker against the loopback server.
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>

#include "../../widgets/widget_test_support.h"
#include "editor_fixture.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/error_diffusion.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/document/item_defaults.h"
#include "quillet_pro_pc/pages/edit_main/panels/code_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/date_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_apply.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_item_info.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/shape_info_side.h"
#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"
#include "quillet_pro_pc/panels/picture_info_side.h"
#include "quillet_pro_pc/widgets/async/empty_widget.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/async/tip_pill.h"
#include "quillet_pro_pc/widgets/image/network_cache_image.h"
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

// Opens a label in a real tab and checks which panel the property column shows for the selection,
// how edits there reach the items, and how the palette's pop-ups and the font picker add or change
// them. Input goes in through widgets or the draw manager, and results are read back from the
// items by id or as the current one. An edit may replace the panel or its widgets, so tests
// usually look them up again after a change, letting deferred deletes run first where old widgets
// could linger.
class ItemPanelsTest : public EditorFixture {
  protected:
    void TearDown() override {
        // The bindings live in a singleton and go by item id; left in place they would disable the
        // content of another test's item "a".
        ExcelState::instance().setBindings({});
        EditorFixture::TearDown();
    }

    // Takes the newest screen, because a test may open a second label and then means that one's
    // column.
    PatternItemInfo* column() const {
        auto* screen = screens_.last().data();
        return screen->findChild<PatternItemInfo*>();
    }
    // Looks at the column's content on each call and gives null when another kind of panel is
    // shown, so tests assert it before relying on it.
    template <typename T>
    T* panel() const {
        return qobject_cast<T*>(column()->content());
    }
    // Takes the same route as picking an item on the canvas, so with `modifiers` set to Control it
    // adds to or removes from the selection.
    void select(const QString& id) { draw()->checkItemOrOutSide(item(id)); }
    // Needs a current item, since the optional is dereferenced unchecked. The result is a copy:
    // changing it does nothing until it is passed to the draw manager.
    DrawAttributeItem current() const { return *draw()->currentItem(); }
    // The shown panel's id after the deferred deletes ran.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The first key replaces the selected old text, and each key can report a value of its own:
    // "200" passes through "2" and "20". An empty text only selects and does not clear.
    static void typeInto(FormNumberField* field, const QString& text) {
        field->lineEdit()->setFocus();
        field->lineEdit()->selectAll();
        QTest::keyClicks(field->lineEdit(), text);
    }
    // Return ends the editing; the field commits on the next turn of the event loop.
    static void finish(FormNumberField* field) {
        // The commit is posted, so without processing events a check right after Return would
        // still see the old value.
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // Builds an item with the kind's defaults plus the given payloads, then gives it a known id
    // and clears its selection, so that a test starts with nothing selected.
    static DrawAttributeItem kindItem(const QString& id, EditType kind, ItemInit::Payloads payloads = {},
                                      QSizeF size = {20, 10}) {
        DrawAttributeItem item = ItemInit::drawAttributeItemDef(kind, size, {2, 2}, payloads);
        item.id = id;
        item.selected = false;
        return item;
    }
};

// Walks through the column's choices: label settings with no selection, a kind panel for one item,
// an empty panel for several, and a plain text for kinds without a panel.
TEST_F(ItemPanelsTest, TheColumnShowsSettingsNothingOrTheKindPanelForTheSelection) {
    open(label(50, 30,
               {textItem("a", "A"), textItem("b", "B", {5, 10}), kindItem("t", EditType::table),
                kindItem("s", EditType::scan)}));
    ASSERT_NE(column(), nullptr);
    EXPECT_EQ(column()->width(), PatternItemInfo::kWidth);
    EXPECT_EQ(column()->content()->objectName(), "CanvasInfoSide");

    select("a");
    ASSERT_NE(panel<TextInfoSide>(), nullptr);
    // Control makes the next select() extend the selection instead of replacing it.
    modifiers = Qt::ControlModifier;
    select("b");
    EXPECT_EQ(column()->content()->objectName(), "EmptyPanel");
    select("a");  // Command-tap on a selected one deselects it
    modifiers = Qt::NoModifier;
    ASSERT_NE(panel<TextInfoSide>(), nullptr);
    // "a" was taken out, so the one remaining item, "b", fills the panel.
    EXPECT_EQ(panel<TextInfoSide>()->contentField()->toPlainText(), "B");

    // A table and a scan have no panel of their own here; the column shows a label with the item's
    // id.
    for (const QString id : {"t", "s"}) {
        select(id);
        auto* text = qobject_cast<QLabel*>(column()->content());
        ASSERT_NE(text, nullptr) << id.toStdString();
        EXPECT_EQ(text->text(), id);
    }
}

// Replaces the settings panel with a builder that hands out its row and callback, so that changes
// can be reported without the real widgets.
TEST_F(ItemPanelsTest, TheLabelSettingsResetTheZoomOnlyForASizeOrShapeChange) {
    open(label(50, 30));
    std::optional<CanvasInfoData> shown;
    std::function<void(const CanvasInfoData&)> report;
    PatternItemInfo::canvasInfoSideBuilder() = [&](const CanvasInfoData& row,
                                                   std::function<void(const CanvasInfoData&)> cb) {
        shown = row;
        report = cb;
        return new QWidget();
    };
    // Makes the column build its content again, now through the builder above.
    column()->refresh();
    draw()->checkItemOrOutSide(std::nullopt);
    // A language change rebuilds the settings panel through the builder.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(column(), &change);
    ASSERT_TRUE(shown.has_value());
    const double init = canvas()->initScale();

    // Moved away from the initial zoom, so that a reset can be told from no change.
    state()->canvasScale().setValue(init * 2);
    CanvasInfoData renamed = *shown;
    renamed.name = QStringLiteral("renamed");
    // The builder assigns to `report` during the call, which would destroy the function object
    // while it runs; the copy keeps it alive.
    auto send = report;  // the column rebuilds the settings panel while it reports
    send(renamed);
    EXPECT_EQ(save()->canvasInfoModel().name, "renamed");
    EXPECT_DOUBLE_EQ(state()->canvasScale().value(), init * 2);

    // Starts from the saved row, so the width, 50 to 80, is the only difference reported.
    CanvasInfoData wider = save()->canvasInfoModel();
    wider.width = 80;
    send = report;
    send(wider);
    EXPECT_DOUBLE_EQ(save()->canvasInfoModel().width, 80);
    // Compared with the initial scale as it is now, because a wider label has a new one.
    EXPECT_DOUBLE_EQ(state()->canvasScale().value(), canvas()->initScale());
    // The builder is static and captures this test's locals, so it must be gone before they are.
    PatternItemInfo::canvasInfoSideBuilder() = nullptr;
}

// Guards against a panel that is rebuilt on each key, which would lose focus and cursor, and
// checks that undo goes back one key at a time.
TEST_F(ItemPanelsTest, TypingKeepsTheSameFieldAndFocusAndEachKeyIsOneUndoStep) {
    open(label(50, 30, {textItem("a", "")}));
    select("a");
    ContentTextField* field = panel<TextInfoSide>()->contentField();
    field->setFocus();
    const int before = records();
    QTest::keyClicks(field, "H");
    // The records per key are measured on the first key, so the test asks only that each key costs
    // the same.
    const int perKey = records() - before;
    QTest::keyClicks(field, "i");
    EXPECT_EQ(item("a").textItem->content, "Hi");
    EXPECT_EQ(records(), before + 2 * perKey);
    // The same pointer means that the field was updated in place and not replaced.
    EXPECT_EQ(panel<TextInfoSide>()->contentField(), field);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->textCursor().position(), 2);
    // Undoing the second key's records brings back the first one's text.
    for (int i = 0; i < perKey; ++i) {
        draw()->undo();
    }
    EXPECT_EQ(item("a").textItem->content, "H");
}

// While typing, only values inside the range reach the item; ending the editing brings an outside
// value to the nearest limit.
TEST_F(ItemPanelsTest, NumberFieldsReportInRangeValuesAndClampWhenEditingEnds) {
    open(label(50, 30, {textItem("a", "A")}));
    select("a");
    FontStyleWidgets* style = panel<TextInfoSide>()->style();
    typeInto(style->fontSizeField(), "200");
    EXPECT_DOUBLE_EQ(*item("a").textItem->textStyle.fontSize, 20);  // "2", "20" reported; "200" is not
    // The typed 200 becomes 110, the upper limit, both in the item and in the field's text.
    finish(style->fontSizeField());
    EXPECT_DOUBLE_EQ(*item("a").textItem->textStyle.fontSize, 110);
    EXPECT_EQ(style->fontSizeField()->text(), "110");

    const struct {
        FormNumberField* field;
        QString typed;
        // 9 is brought down to 5 and 3 down to 2, the upper limits of the two fields.
        double stored;
    } cases[] = {{style->letterSpacingField(), "9", 5}, {style->lineHeightField(), "3", 2}};
    for (const auto& c : cases) {
        typeInto(c.field, c.typed);
        finish(c.field);
        EXPECT_EQ(c.field->text(), QString::number(c.stored));
    }
    EXPECT_DOUBLE_EQ(*item("a").textItem->textStyle.letterSpacing, 5);
    EXPECT_DOUBLE_EQ(item("a").textItem->lineHeight, 2);
}

// Uses one item that misses the usual cases on purpose: weight 600, no family, an alignment
// without a tab, and the legacy size mode.
TEST_F(ItemPanelsTest, TextStyleEdgeCases) {
    DrawAttributeItem text = textItem("a", "A");
    text.textItem->textStyle.fontWeight = FontWeight::w600;
    text.textItem->textStyle.fontFamily = std::nullopt;
    text.textItem->alignment = Alignment::topLeft();
    text.textItem->sizeCalcMode = TextCalcMode::legacy;
    open(label(50, 30, {text}));
    select("a");
    // Font files without a family (set after opening, so that no download is offered).
    VEKTextItem withFiles = *item("a").textItem;
    withFiles.fontPaths = QStringList{QStringLiteral("http://127.0.0.1/x.ttf")};
    draw()->upDataBasic(std::nullopt, {.textItem = withFiles});
    FontStyleWidgets* style = panel<TextInfoSide>()->style();
    // No family: "Default Font", whatever the font files say.
    ASSERT_NE(style->defaultFontLabel(), nullptr);
    EXPECT_EQ(style->defaultFontLabel()->text(), "Default Font");
    // An alignment outside the three highlights no tab.
    EXPECT_EQ(style->alignBar()->controller()->index(), -1);
    // Bold on 600 gives 700, again gives 400.
    EXPECT_FALSE(style->moreButtons().bold->isOn());
    style->moreButtons().bold->setFocus();
    QTest::keyClick(style->moreButtons().bold, Qt::Key_Space);
    EXPECT_EQ(item("a").textItem->textStyle.fontWeight, FontWeight::w700);
    // The panel and its button are looked up again, as the change may have replaced them.
    EXPECT_TRUE(panel<TextInfoSide>()->style()->moreButtons().bold->isOn());
    QTest::keyClick(panel<TextInfoSide>()->style()->moreButtons().bold, Qt::Key_Space);
    EXPECT_EQ(item("a").textItem->textStyle.fontWeight, FontWeight::w400);

    // Alignment keeps the size mode; letter spacing makes it scaled.
    VEKTextItem legacy = *item("a").textItem;
    // Set to legacy once more, so that the next checks start from a known mode whatever the bold
    // presses did to it.
    legacy.sizeCalcMode = TextCalcMode::legacy;
    draw()->upDataBasic(std::nullopt, {.textItem = legacy});
    // Tab 2 aligns to the right and keeps the vertical centre.
    style->alignBar()->tapTab(2);
    EXPECT_EQ(item("a").textItem->alignment, Alignment::centerRight());
    EXPECT_EQ(style->alignBar()->controller()->index(), 2);
    EXPECT_EQ(item("a").textItem->sizeCalcMode, TextCalcMode::legacy);
    // Changing the spacing moves the item off the legacy size mode, which the alignment change
    // above left alone.
    typeInto(style->letterSpacingField(), "1");
    EXPECT_EQ(item("a").textItem->sizeCalcMode, TextCalcMode::scaled);
}

// With several items selected there is no style panel, yet the shortcut still works on all of
// them. They follow the first one's state together instead of each turning its own.
TEST_F(ItemPanelsTest, BoldByKeyChangesEverySelectedTextItemFromTheFirstOnesState) {
    // The date item has a text payload too, which is where its weight is stored.
    open(label(
        50, 30,
        {textItem("a", "A"), kindItem("d", EditType::date, {.textItem = VEKTextItem{}, .dateItem = VEKDateItem{}})}));
    select("a");
    modifiers = Qt::ControlModifier;
    select("d");
    modifiers = Qt::NoModifier;
    EXPECT_EQ(column()->content()->objectName(), "EmptyPanel");
    // The first item is not bold, so both become bold; at the second press it is bold, so both
    // lose it.
    TextStyleIntents::bold(tab());  // a key press: the negation of the first one's state
    EXPECT_TRUE(TextInfoState::isBold(item("a")));
    EXPECT_TRUE(TextInfoState::isBold(item("d")));
    TextStyleIntents::bold(tab());
    EXPECT_FALSE(TextInfoState::isBold(item("a")));
    EXPECT_FALSE(TextInfoState::isBold(item("d")));
}

// A bound item takes its content from an Excel column, so typing is blocked while the binding
// lasts and possible again once it goes.
TEST_F(ItemPanelsTest, ABoundItemsContentIsDisabledUntilItIsUnbound) {
    open(label(50, 30, {textItem("a", "name")}));
    select("a");
    EXPECT_TRUE(panel<TextInfoSide>()->contentField()->isEnabled());
    // Binds item "a" to the column "name".
    ExcelState::instance().setBindings({ExcelBinding{"a", "name", QString(), true}});
    settle();
    // Fetched after the deferred deletes, so it is the field of the panel now shown.
    ContentTextField* bound = panel<TextInfoSide>()->contentField();
    EXPECT_FALSE(bound->isEnabled());
    EXPECT_EQ(bound->placeholderText(), "Content is auto-generated from Excel data");
    ExcelState::instance().setBindings({});
    EXPECT_TRUE(panel<TextInfoSide>()->contentField()->isEnabled());
}

// Goes through the code panel's own choices: the symbologies, the fallback font size, and which
// controls stay for each text position.
TEST_F(ItemPanelsTest, OneDimensionalCodePanel) {
    open(label(50, 30));
    // The new code becomes the current item, so its panel is shown without a select().
    draw()->putDrawBarCode(EditType::oneCode);
    auto* side = panel<OneCodeInfoSide>();
    ASSERT_NE(side, nullptr);
    QStringList labels;
    for (int i = 0; i < side->encoding()->comboBox()->count(); ++i) {
        labels << side->encoding()->comboBox()->itemText(i);
    }
    EXPECT_EQ(labels, (QStringList{"CODE128", "CODE39", "CODE93", "EAN13", "EAN8", "CODABAR", "UPC-A", "ITF25"}));
    // A combo box emits activated only for a user's choice, so setting the index is not enough and
    // the signal is emitted by hand.
    side->encoding()->comboBox()->setCurrentIndex(3);
    side->encoding()->comboBox()->activated(3);
    EXPECT_EQ(current().codeItem->barCodeType, CodeEncodingType::ean13);
    // No font size: 5.
    VEKTextItem unsized = *current().textItem;
    // An item can lack a font size; the field then shows 5 instead of staying empty.
    unsized.textStyle.fontSize = std::nullopt;
    draw()->upDataBasic(std::nullopt, {.textItem = unsized});
    EXPECT_EQ(panel<OneCodeInfoSide>()->fontSizeField()->text(), "5");

    // Position top (older template): no tab, still size and align; none hides both.
    VEKCodeItem code = *current().codeItem;
    code.textPosition = PTextPosition::top;
    draw()->upDataBasic(std::nullopt, {.codeItem = code});
    settle();
    // "Top" has no tab, so none is highlighted, but the text is still drawn and keeps its size and
    // alignment controls.
    EXPECT_EQ(panel<OneCodeInfoSide>()->styleTabs()->controller()->index(), -1);
    EXPECT_NE(panel<OneCodeInfoSide>()->fontSizeField(), nullptr);
    EXPECT_NE(panel<OneCodeInfoSide>()->alignTabs(), nullptr);
    // Tab 1 takes the text away, and with it the controls that would have no effect.
    panel<OneCodeInfoSide>()->styleTabs()->tapTab(1);
    EXPECT_EQ(current().codeItem->textPosition, PTextPosition::none);
    settle();
    EXPECT_EQ(panel<OneCodeInfoSide>()->fontSizeField(), nullptr);
    EXPECT_EQ(panel<OneCodeInfoSide>()->alignTabs(), nullptr);
}

// Switches a code between typed content and a serial number and back twice. Each mode keeps its
// own data, so neither switch loses what was entered in the other.
TEST_F(ItemPanelsTest, TheSerialSwitchKeepsItsPayloadAndNeverTouchesTheTypedContent) {
    open(label(50, 30));
    draw()->putDrawBarCode(EditType::twoCode);
    ASSERT_NE(panel<QrcodeInfoSide>(), nullptr);
    VEKCodeItem bare = *current().codeItem;
    // A code without serial data, so that switching on has to supply the defaults.
    bare.serialNumberItem = std::nullopt;
    draw()->upDataBasic(std::nullopt, {.codeItem = bare});
    const int before = records();
    panel<QrcodeInfoSide>()->contentBlock()->serialSwitch()->switchView()->requestToggle();
    settle();
    // The new content type and the added payload make one record, so a single undo takes both
    // back.
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(current().codeItem->contentType, CodeContentType::serial);
    EXPECT_EQ(current().codeItem->serialNumberItem, ItemInit::serialNumberItemDef());
    CodeContentBlock* block = panel<QrcodeInfoSide>()->contentBlock();
    ASSERT_NE(block->preview(), nullptr);
    EXPECT_EQ(block->preview()->text(), QStringLiteral("Preview Example\uFF1A00001,00002,00003"));
    EXPECT_EQ(block->contentField(), nullptr);

    block->serialConfig()->prefixField()->setFocus();
    // Typed while in serial mode and looked for again after the switch has gone off and on.
    QTest::keyClicks(block->serialConfig()->prefixField(), "A-");
    EXPECT_EQ(current().codeItem->serialNumberItem->prefixStr, "A-");
    panel<QrcodeInfoSide>()->contentBlock()->serialSwitch()->switchView()->requestToggle();
    settle();
    EXPECT_EQ(current().codeItem->contentType, CodeContentType::fixed);
    // The typed content survived the serial mode unchanged.
    EXPECT_EQ(panel<QrcodeInfoSide>()->contentBlock()->contentField()->toPlainText(), "123456");
    panel<QrcodeInfoSide>()->contentBlock()->serialSwitch()->switchView()->requestToggle();
    EXPECT_EQ(current().codeItem->serialNumberItem->prefixStr, "A-");
    EXPECT_EQ(current().textItem->content, "123456");

    // A bound code shows only its content field.
    ExcelState::instance().setBindings({ExcelBinding{current().id, "col", QString(), true}});
    settle();
    block = panel<QrcodeInfoSide>()->contentBlock();
    EXPECT_EQ(block->serialSwitch(), nullptr);
    EXPECT_EQ(block->serialConfig(), nullptr);
    ASSERT_NE(block->contentField(), nullptr);
    EXPECT_FALSE(block->contentField()->isEnabled());
}

// The symbology also sets the shape of the box: wide for PDF417, square for a QR code, both
// derived from the width.
TEST_F(ItemPanelsTest, TwoDimensionalSymbologiesAndThePdf417Size) {
    open(label(50, 40));
    draw()->putDrawBarCode(EditType::twoCode);
    // A square start inside the 50 by 40 label makes the change of height plain.
    draw()->upDataBasic(std::nullopt, {.size = QSizeF(30, 30)});
    auto* side = panel<QrcodeInfoSide>();
    QStringList labels;
    for (int i = 0; i < side->encoding()->comboBox()->count(); ++i) {
        labels << side->encoding()->comboBox()->itemText(i);
    }
    EXPECT_EQ(labels, (QStringList{"QR_CODE", "PDF417", "DATA_MATRIX", "AZTEC"}));
    // The width of 30 stays and the height becomes half of it, 15.
    side->encoding()->comboBox()->activated(1);
    EXPECT_EQ(current().size, QSizeF(30, 15));
    // Only the signal was sent and the old box's index was not set, so this text must come from
    // the item.
    EXPECT_EQ(panel<QrcodeInfoSide>()->encoding()->comboBox()->currentText(), "PDF417");
    panel<QrcodeInfoSide>()->encoding()->comboBox()->activated(0);
    // The height comes back from the width, so the size is 30 by 30 again.
    EXPECT_EQ(current().size, QSizeF(30, 30));
}

// The start value is kept as text, because its leading zeros set the width of the numbers that
// follow.
TEST_F(ItemPanelsTest, SerialNumberFields) {
    open(label(50, 30));
    draw()->putDrawSerialNumber();
    auto* side = panel<SerialNumberInfoSide>();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->preview()->text(), QStringLiteral("Preview Example\uFF1A00001,00002,00003"));
    typeInto(side->config()->startField(), "007");
    // From 007 in steps of 5, padded to three digits: 007, 012, 017.
    typeInto(side->config()->intervalField(), "5");
    EXPECT_EQ(current().serialNumberItem->startNumber, "007");
    EXPECT_EQ(panel<SerialNumberInfoSide>()->preview()->text(), QStringLiteral("Preview Example\uFF1A007,012,017"));

    // Without leading zeros nothing is padded, so the numbers grow from one digit to two: 9, 10,
    // 11.
    typeInto(side->config()->startField(), "9");
    typeInto(side->config()->intervalField(), "1");
    EXPECT_EQ(panel<SerialNumberInfoSide>()->preview()->text(), QStringLiteral("Preview Example\uFF1A9,10,11"));

    // Cleared: nothing while empty, "0" when editing ends; interval 0 becomes 1.
    typeInto(side->config()->startField(), "");
    // The call above only selected the text; Backspace empties the field.
    QTest::keyClick(side->config()->startField()->lineEdit(), Qt::Key_Backspace);
    // An empty field reports nothing, so the last valid start stays in the item until the editing
    // ends.
    EXPECT_EQ(current().serialNumberItem->startNumber, "9");
    finish(side->config()->startField());
    EXPECT_EQ(current().serialNumberItem->startNumber, "0");
    // The stored interval is 1 from the step above, and the typed 0 is not stored. A step of 0
    // would repeat the same number.
    typeInto(side->config()->intervalField(), "0");
    EXPECT_EQ(current().serialNumberItem->interval, 1);
    finish(side->config()->intervalField());
    EXPECT_EQ(side->config()->intervalField()->text(), "1");
    // Eighteen digits are more than a double holds exactly, so a start that went through one would
    // come back changed.
    typeInto(side->config()->startField(), "999999999999999999");
    EXPECT_EQ(current().serialNumberItem->startNumber, "999999999999999999");
}

// Covers the format lists, the offset text, an offset edit, and the switch between real time and a
// frozen moment, with the clock held still so that moments can be compared.
TEST_F(ItemPanelsTest, DateFormatsOffsetsAndRealTime) {
    EXPECT_EQ(CustomPickerItem::ymdFormatList().size(), 17);
    EXPECT_EQ(CustomPickerItem::hmsFormatList().size(), 7);
    EXPECT_EQ(CustomPickerItem::hmsFormatList()[2].title, "HH:ss");
    EXPECT_EQ(formatTimeOffset(0), "+0min");
    // 93600 is 86400 + 7200, one day and two hours; the days part is shown only when there are
    // any.
    EXPECT_EQ(formatTimeOffset(-93600), "-1d2h0min");
    // 3630 is one hour and 30 seconds; the seconds are left out of the text but stay in the value.
    EXPECT_EQ(formatTimeOffset(3630), "+1h0min");

    open(label(50, 30));
    const QDateTime fixed(QDate(2024, 5, 6), QTime(7, 8, 9));
    // The clock is static and shared by the date widgets, so it is put back at the end.
    DateSelectWidget::clock() = [fixed] { return fixed; };
    draw()->putDrawDate();
    auto* side = panel<DateInfoSide>();
    ASSERT_NE(side, nullptr);
    // An old format still shows.
    VEKDateItem date = *current().dateItem;
    date.ymdFormat = QStringLiteral("yy.M.d");
    date.timeOffset = 3630;
    draw()->upDataBasic(std::nullopt, {.dateItem = date});
    // A format outside the list is kept beside it, so opening an older date does not change how it
    // prints.
    EXPECT_EQ(side->selector()->ymdFormat()->comboBox()->shownOutsideList().value_or(QString()), "yy.M.d");
    EXPECT_EQ(side->offsetRow()->config().title, "Time Offset:+1h0min");
    typeInto(side->minuteField(), "5");
    // 3630 is 1 h 0 min 30 s. Setting the minutes to 5 gives 3600 + 300 + 30 = 3930, with the
    // hidden seconds kept.
    EXPECT_EQ(current().dateItem->timeOffset, 3930);
    // Minus on 0 stores 0 and plus stays.
    date = *current().dateItem;
    date.timeOffset = 0;
    draw()->upDataBasic(std::nullopt, {.dateItem = date});
    side->signTabs()->tapTab(0);
    EXPECT_EQ(current().dateItem->timeOffset, 0);
    // Zero has no sign to store, so the tabs fall back to plus.
    EXPECT_EQ(side->signTabs()->controller()->index(), 1);

    // A new date is in real time: the pickers follow the clock and are locked; off freezes one
    // moment for date and time; on again follows the clock.
    ASSERT_TRUE(current().dateItem->isRealTime);
    // The timer runs while a date follows the clock and stops below once the only one is frozen.
    EXPECT_TRUE(DateTimerService::isRunning());
    EXPECT_EQ(side->selector()->currentMoment(), fixed);
    EXPECT_FALSE(side->selector()->timeEntry()->hourField()->lineEdit()->isEnabled());
    side->realTime()->switchView()->requestToggle();
    EXPECT_FALSE(current().dateItem->isRealTime);
    // Date and time have separate fields; both get the same moment, so they cannot fall on two
    // sides of midnight.
    EXPECT_EQ(current().dateItem->ymdDateTime.dateTime, fixed);
    EXPECT_EQ(current().dateItem->hmsDateTime.dateTime, fixed);
    EXPECT_FALSE(DateTimerService::isRunning());
    EXPECT_TRUE(side->selector()->timeEntry()->hourField()->lineEdit()->isEnabled());
    side->realTime()->switchView()->requestToggle();
    EXPECT_TRUE(current().dateItem->isRealTime);
    EXPECT_TRUE(DateTimerService::isRunning());
    DateSelectWidget::clock() = [] { return QDateTime::currentDateTime(); };
}

// A negative offset of 1 day 2 h 3 min 4 s: each field shows its part, and typing into one changes
// only that part (the seconds and the sign stay).
TEST_F(ItemPanelsTest, EachTimeOffsetFieldChangesOnlyItsPart) {
    open(label(50, 30));
    draw()->putDrawDate();
    auto* side = panel<DateInfoSide>();
    ASSERT_NE(side, nullptr);
    // In all -93784 seconds, with a different number in each part, so that mixed-up fields would
    // show.
    const qint64 start = -(86400 + 2 * 3600 + 3 * 60 + 4);
    // The fields are taken once, so the panel has to keep them while the item changes in the loop.
    const struct {
        FormNumberField* field;
        const char* shown;
        qint64 typed;
        qint64 offset;
    } cases[] = {
        {side->dayField(), "1", 5, -(5 * 86400 + 2 * 3600 + 3 * 60 + 4)},
        {side->hourField(), "2", 7, -(86400 + 7 * 3600 + 3 * 60 + 4)},
        {side->minuteField(), "3", 9, -(86400 + 2 * 3600 + 9 * 60 + 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        VEKDateItem date = *current().dateItem;
        // Each case starts from the same offset, so an edit does not carry over into the next.
        date.timeOffset = start;
        draw()->upDataBasic(std::nullopt, {.dateItem = date});
        EXPECT_EQ(c.field->text(), c.shown);
        typeInto(c.field, QString::number(c.typed));
        // For the day field: 5 * 86400 + 2 * 3600 + 3 * 60 + 4 = 439384, stored as -439384.
        EXPECT_EQ(current().dateItem->timeOffset, c.offset);
    }
}

// Uses one item for each special case: a plain dashed rectangle, a line, a stroke over the usual
// limit, and a rounded rectangle too small for a corner radius.
TEST_F(ItemPanelsTest, ShapePanelPresetsAndLimits) {
    VEKShapeItem dashed;
    dashed.shapeType = ShapeType::rectangle;
    dashed.strokeWidth = 0.5;
    dashed.isDash = true;
    VEKShapeItem line = dashed;
    line.shapeType = ShapeType::line;
    line.isDash = false;
    VEKShapeItem thick = dashed;
    thick.strokeWidth = 12;
    VEKShapeItem tiny = dashed;
    tiny.shapeType = ShapeType::roundedRectangle;
    open(label(40, 30,
               {kindItem("r", EditType::shape, {.shapeItem = dashed}, {30, 20}),
                kindItem("l", EditType::shape, {.shapeItem = line}, {30, 2}),
                kindItem("k", EditType::shape, {.shapeItem = thick}, {30, 20}),
                kindItem("t", EditType::shape, {.shapeItem = tiny}, {2.3, 2.3})}));
    select("r");
    auto* side = panel<ShapeInfoSide>();
    ASSERT_EQ(side->presetViews().size(), 5);
    EXPECT_TRUE(side->presetViews()[1]->isSelected());  // dashed without values: "1,1,1,1"
    // The usual upper limit for a stroke on this 30 by 20 shape.
    EXPECT_EQ(side->strokeField()->config().max, "10.0");
    EXPECT_NE(side->equalRatio(), nullptr);
    EXPECT_EQ(side->cornerField(), nullptr);  // a plain rectangle never
    QTest::mouseClick(side->presetViews()[3], Qt::LeftButton);
    // The preset's lengths are stored as text on the item, and the highlight is read back from
    // there.
    EXPECT_EQ(current().shapeItem->dashValues, "2,1,0.5,1");
    EXPECT_TRUE(panel<ShapeInfoSide>()->presetViews()[3]->isSelected());
    QTest::mouseClick(panel<ShapeInfoSide>()->presetViews()[0], Qt::LeftButton);
    // The first preset is the solid line, so it turns the dash off.
    EXPECT_FALSE(current().shapeItem->isDash);

    select("l");
    EXPECT_EQ(panel<ShapeInfoSide>()->equalRatio(), nullptr);
    select("k");
    // The stored 12 is above the usual 10, so the limit rises to it; otherwise showing the item
    // could cut its stroke.
    EXPECT_EQ(panel<ShapeInfoSide>()->strokeField()->config().max, "12.0");
    select("t");
    EXPECT_EQ(panel<ShapeInfoSide>()->cornerField(), nullptr);  // R < 0.1

    // A second label, whose screen column() now returns.
    open(label(12, 8, {kindItem("r", EditType::shape, {.shapeItem = dashed}, {8, 6})}));
    select("r");
    // On a small shape and label the limit falls from 10.0 to 2.0.
    EXPECT_EQ(panel<ShapeInfoSide>()->strokeField()->config().max, "2.0");
}

// The preset is found from the type of the stored algorithm, and an algorithm outside the presets
// highlights none.
TEST_F(ItemPanelsTest, PicturePresetsAndTheThresholdSlider) {
    auto pictureWith = [](std::shared_ptr<const DitherAlg> alg) {
        VEKPictureItem picture;
        picture.imageModel.ditherAlg = std::move(alg);
        return picture;
    };
    open(label(
        50, 30,
        {kindItem("o", EditType::picture, {.pictureItem = pictureWith(std::make_shared<AdaptiveIntegralDither>())}),
         kindItem("b", EditType::picture, {.pictureItem = pictureWith(std::make_shared<StandardDither>(150))}),
         kindItem("f", EditType::picture, {.pictureItem = pictureWith(std::make_shared<FloydSteinbergDither>())})}));
    QList<std::shared_ptr<const DitherAlg>> sent;
    select("o");
    EXPECT_EQ(panel<PictureInfoSide>()->presets()->controller()->index(), 0);
    EXPECT_EQ(panel<PictureInfoSide>()->thresholdSlider(), nullptr);

    select("b");
    auto* side = panel<PictureInfoSide>();
    EXPECT_EQ(side->presets()->controller()->index(), 1);
    ASSERT_NE(side->thresholdSlider(), nullptr);
    EXPECT_EQ(side->thresholdSlider()->steps(), 254);
    EXPECT_EQ(side->thresholdSlider()->valueText(), "150");
    // The released value goes on a copy: the item's own algorithm keeps 150.
    const auto* before = current().pictureItem->imageModel.ditherAlg.get();
    const auto copy =
        PictureInfoSide::withReleasedValue(current(), *PictureInfoSide::currentDitherParams(current()), 99);
    // Algorithms are shared through pointers to const. Changing one in place would also alter
    // other holders of it, so a released value goes on a new object.
    EXPECT_NE(copy.get(), before);
    EXPECT_EQ(dynamic_cast<const StandardDither&>(*copy).threshold, 99);
    EXPECT_EQ(dynamic_cast<const StandardDither*>(before)->threshold, 150);

    select("f");
    // No preset fits, yet the slider is there because it depends on the algorithm's parameters and
    // not on the preset.
    EXPECT_EQ(panel<PictureInfoSide>()->presets()->controller()->index(), -1);
    ASSERT_NE(panel<PictureInfoSide>()->thresholdSlider(), nullptr);
}

// Builds the panel by itself with a recording callback, so that each send is seen even where the
// item's value would not change.
TEST_F(ItemPanelsTest, PresetsAlwaysSendTheirOwnThresholdAndTheSliderAppliesToACopy) {
    VEKPictureItem picture;
    auto own = std::make_shared<StandardDither>(150);
    picture.imageModel.ditherAlg = own;
    DrawAttributeItem item = kindItem("p", EditType::picture, {.pictureItem = picture});
    QList<std::shared_ptr<const DitherAlg>> sent;
    const std::shared_ptr<LabelTab> pictureTab = LabelTab::create(QStringLiteral("tab"), CanvasArgItem{});
    PictureInfoSide side(*pictureTab, item, [&](std::shared_ptr<const DitherAlg> alg) { sent << alg; }, {});
    side.presets()->tapTab(1);  // already selected: still sent, threshold back to 200
    side.presets()->tapTab(2);
    side.presets()->tapTab(2);
    ASSERT_EQ(sent.size(), 3);
    // The preset's own 200 is sent, not the 150 that the item already had.
    EXPECT_EQ(dynamic_cast<const StandardDither&>(*sent[0]).threshold, 200);
    EXPECT_EQ(dynamic_cast<const AtkinsonDither&>(*sent[1]).threshold, 128);
    // Compares the pointers: tapping the same preset twice must not hand out one shared object.
    EXPECT_NE(sent[1], sent[2]);  // a new object each time
    sent.clear();
    // Pressing and letting go without moving must still report, though the value stays the same.
    side.thresholdSlider()->slider()->setSliderDown(true);
    side.thresholdSlider()->slider()->setSliderDown(false);  // released at the start value
    ASSERT_EQ(sent.size(), 1);
    EXPECT_NE(sent[0].get(), own.get());
    EXPECT_EQ(dynamic_cast<const StandardDither&>(*sent[0]).threshold, 150);
    // The item's own algorithm keeps its value, so the send went out on a copy.
    EXPECT_EQ(own->threshold, 150);
}

// The face has two sources, the server's answer and the local font table, and falls back to the
// address when neither gives a picture.
TEST_F(ItemPanelsTest, ACatalogueFontFaceShowsItsPreviewOrTheAddressesLastSegment) {
    open(label(50, 30));
    // The server lookup fails throughout this test, so the second face can get its picture only
    // from the stored row.
    server.route("GET", "/api/printer/font/getFontInfoByUrl", HttpTestResponse::json(R"({"code":500})"));
    FontPlaceholder failing(QStringLiteral("http://127.0.0.1:1/fonts/Brush%20Script.ttf"), tab());
    ASSERT_TRUE(spinUntil([&] { return !failing.isLoading(); }));
    // The segment is shown as it stands in the address, without decoding %20.
    EXPECT_EQ(failing.shownText(), "Brush%20Script.ttf");

    FontNameItemData row;
    row.id = 7;
    row.name = QStringLiteral("Stored");
    row.fontPath = QStringLiteral("http://127.0.0.1:1/fonts/stored.ttf");
    row.fontImage = server.baseUrl().toString() + QStringLiteral("/stored.png");
    FontNameItemDao dao = FontNameItemDao::forCurrentUser();
    // Stored before the widget is made, which looks the address up when it starts.
    await(dao.insertOrUpDateFontNameItem(row));
    FontPlaceholder stored(row.fontPath, tab());
    ASSERT_TRUE(spinUntil([&] { return !stored.isLoading(); }));
    ASSERT_NE(stored.picture(), nullptr);
    EXPECT_EQ(qobject_cast<NetworkCacheImage*>(stored.picture())->url(), row.fontImage);
}

// One drag is one report: the text follows the handle, but the callback waits for the release.
TEST_F(ItemPanelsTest, TheSliderReportsOnceOnReleaseAlsoAtTheStartValue) {
    DitherParams params{QStringLiteral("Threshold"), QStringLiteral("threshold"), 255, 1, 128, 200, std::nullopt};
    QList<double> released;
    FilterParamsSlider slider(params, [&](double v) { released << v; });
    slider.slider()->setSliderDown(true);
    // Moves away and back, so the release happens at the start value, where a check for changes
    // would report nothing.
    slider.slider()->setValue(slider.slider()->value() - 50);
    slider.slider()->setValue(slider.slider()->value() + 50);
    EXPECT_EQ(slider.valueText(), "200");
    // Nothing may be sent while the handle is held, or each step of a drag would become a change
    // of its own.
    EXPECT_TRUE(released.isEmpty());
    slider.slider()->setSliderDown(false);
    EXPECT_EQ(released, QList<double>{200});
    // 0.125 is exact in binary and lies halfway; rounding half to even would give 0.12.
    EXPECT_EQ(FilterParamsSlider::formatValue(0.125), "0.13");
}

// Fixes the order of the palette, which other tests use by index, and checks that adding a text
// leads straight to typing.
TEST_F(ItemPanelsTest, PaletteEntriesAndTheTextEntryFocusesContent) {
    auto* screen = open(label(50, 30));
    auto* side = screen->findChild<PatternItemsSide*>();
    ASSERT_NE(side, nullptr);
    QStringList titles;
    for (PatternItemsSideButton* button : side->buttons()) {
        titles << button->model().title;
        // Only "Shape" carries the corner mark.
        EXPECT_EQ(button->cornerMark() != nullptr, button->model().title == "Shape");
    }
    EXPECT_EQ(titles, (QStringList{"Text", "Two Code", "One Code", "Time", "Material", "Image", "Serial Number",
                                   "Border", "Shape"}));
    side->buttons()[0]->setFocus();
    QTest::keyClick(side->buttons()[0], Qt::Key_Space);
    ASSERT_NE(panel<TextInfoSide>(), nullptr);
    EXPECT_EQ(current().editType, EditType::text);
    // The focus may come on a later turn of the event loop, so it is awaited.
    EXPECT_TRUE(spinUntil([&] { return panel<TextInfoSide>()->contentField()->hasFocus(); }));
    // Sent to whichever widget has the focus, so the keys arrive only if the content field really
    // got it.
    QTest::keyClicks(QApplication::focusWidget(), "Hello");
    EXPECT_EQ(current().textItem->content, "Hello");
}

// The palette button opens a chooser on the canvas; picking a row adds that shape and closes it.
TEST_F(ItemPanelsTest, TheShapePopUpOffersFiveShapesAndAddsTheChosenOne) {
    auto* screen = open(label(50, 30));
    // "Shape" is the last entry of the palette.
    auto* shape = screen->findChild<PatternItemsSide*>()->buttons().last();
    QTest::mouseClick(shape, Qt::LeftButton);
    AttachedPopup* popup = canvas()->currentPopup();
    ASSERT_NE(popup, nullptr);
    auto* chooser = popup->findChild<ShapeAttachWidget*>();
    QStringList rows;
    for (QWidget* row : chooser->rows()) {
        rows << row->accessibleName();
    }
    EXPECT_EQ(rows, (QStringList{"Line", "Circle", "Ellipse", "Rectangle", "Rounded Rectangle"}));
    // Row 3 is "Rectangle" in the order checked above.
    QTest::mouseClick(chooser->rows()[3], Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return canvas()->currentPopup() == nullptr; }));
    EXPECT_EQ(current().shapeItem->shapeType, ShapeType::rectangle);
}

// Uses the widget on its own. A failed first load leads to the error view and the retry to the
// tabs; the chosen category is then remembered separately for materials and borders.
TEST_F(ItemPanelsTest, TheMaterialPopUpRemembersTheCategoryAndRetriesAfterAnError) {
    int typeCalls = 0;
    server.route("GET", "/api/printer/material/getMaterialType", [&](const RecordedRequest&) {
        // Only the first call fails, so the retry gets the categories.
        if (++typeCalls == 1) {
            return HttpTestResponse::json(R"({"code":500,"msg":"busy"})");
        }
        return HttpTestResponse::json(
            R"({"code":200,"data":[{"id":5,"typeName":"Animals"},{"id":12,"typeName":"Food"}]})");
    });
    server.route("GET", "/api/printer/material/getMaterial", [&](const RecordedRequest& r) {
        const QString id = r.queryItems().queryItemValue("typeId");
        QByteArray items;
        // Nine materials for category 12 and none for others, so the tiles that appear must belong
        // to the chosen tab.
        for (int i = 0; i < (id == "12" ? 9 : 0); ++i) {
            // A comma goes before each entry but the first, which keeps the array valid for any
            // count.
            items += QByteArray(i ? "," : "") + R"({"id":)" + QByteArray::number(i) + R"(,"imagePath":")" +
                     server.baseUrl().toString().toUtf8() + R"(/m.svg","typeId":12})";
        }
        return HttpTestResponse::json(R"({"code":200,"data":[)" + items + "]}");
    });
    (void)await(AppSettingStorageService::setMaterialOrBorderLastTypeId(EditType::decal, QStringLiteral("99")));
    // Has no parent, so it is deleted by hand at the end.
    auto* widget = new MaterialAttachWidget(EditType::decal, 400, labelTab_, 600);
    widget->show();
    ASSERT_TRUE(spinUntil([&] { return widget->loader()->shown() == RefreshableAsyncView::Shown::errorView; }));
    widget->loader()->retry();
    ASSERT_TRUE(spinUntil([&] { return widget->tabs() != nullptr; }));
    // The stored 99 is neither 5 nor 12.
    EXPECT_EQ(widget->tabs()->currentIndex(), 0);  // an unknown stored id opens the first
    widget->tabs()->selectTab(1);
    // Stored as soon as the tab changes, without waiting for the pop-up to close.
    EXPECT_EQ(AppSettingStorageService::getMaterialOrBorderLastTypeId(EditType::decal), QStringLiteral("12"));
    EXPECT_NE(AppSettingStorageService::getMaterialOrBorderLastTypeId(EditType::border), QStringLiteral("12"));
    ASSERT_TRUE(spinUntil([&] { return widget->findChildren<MaterialPreviewWidget*>().size() == 9; }));
    // Id 12 is the second category, so its index is 1.
    EXPECT_EQ(MaterialAttachWidget::initialIndex({{5, "A"}, {12, "B"}}, QStringLiteral("12")), 1);
    delete widget;
}

// Offline, the material pop-up shows the error view whole with its retry; the retry loads the
// categories once the server answers again.
TEST_F(ItemPanelsTest, OfflineTheMaterialPopUpShowsItsErrorWholeAndItsRetryWorksOnceTheServerIsBack) {
    server.route("GET", "/api/printer/material/getMaterialType",
                 HttpTestResponse::json(R"({"code":200,"data":[{"id":12,"typeName":"Food"}]})"));
    server.route("GET", "/api/printer/material/getMaterial", HttpTestResponse::json(R"({"code":200,"data":[]})"));
    auto* screen = open(label(50, 30));
    // Goes away only after the label is open, so that just the pop-up's requests meet the dead
    // server.
    server.goAway();
    PatternItemsSideButton* material = screen->findChild<PatternItemsSide*>()->buttons()[4];
    QTest::mouseClick(material, Qt::LeftButton);
    ASSERT_NE(canvas()->currentPopup(), nullptr);
    QWidget* popup = canvas()->currentPopup();
    // The chooser is looked up inside the pop-up and not created here, so the size check below
    // uses the real space.
    auto* chooser = popup->findChild<MaterialAttachWidget*>();
    ASSERT_NE(chooser, nullptr);
    // A longer wait than usual, because a lost connection can take its time to be reported as an
    // error.
    ASSERT_TRUE(spinUntil([&] { return chooser->loader()->shown() == RefreshableAsyncView::Shown::errorView; },
                          std::chrono::seconds(20)));
    DefaultErrorTipWidget* error = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        // Searched again on each turn, since the view can exist before it is visible.
        error = chooser->findChild<DefaultErrorTipWidget*>();
        return error && error->isVisible();
    }));
    EXPECT_FALSE(error->tip()->text().isEmpty());
    // Laid out on the next pass of the event loop.
    spinUntil([&] { return bool(test::showsWholly(error->tip()->textLabel(), popup)); });
    EXPECT_TRUE(test::showsWholly(error->tip()->textLabel(), popup));
    ASSERT_NE(error->tip()->retryLink(), nullptr);
    // The link is checked as well as the text: if it were cut off, the user could not retry.
    EXPECT_TRUE(test::showsWholly(error->tip()->retryLink(), popup));

    ASSERT_TRUE(server.comeBack());
    // Pressed by keyboard, which also shows that the link can be used without a mouse.
    QTest::keyClick(error->tip()->retryLink(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return chooser->tabs() != nullptr; }, std::chrono::seconds(20)));
}

// Follows a tile from the palette button to the new item, with the server giving the category, the
// material and its picture.
TEST_F(ItemPanelsTest, AMaterialTileAddsTheItemAndClosesThePopUp) {
    server.route("GET", "/api/printer/material/getMaterialType",
                 HttpTestResponse::json(R"({"code":200,"data":[{"id":12,"typeName":"Food"}]})"));
    const QByteArray tileUrl = server.baseUrl().toString().toUtf8() + "/star.svg";
    server.route("GET", "/api/printer/material/getMaterial",
                 HttpTestResponse::json(R"({"code":200,"data":[{"id":1,"name":"Star","imagePath":")" + tileUrl +
                                        R"(","typeId":12,"width":20,"height":10}]})"));
    HttpTestResponse svg;
    svg.headers = {{"Content-Type", "image/svg+xml"}};
    svg.body = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10"/></svg>)";
    // The picture is served from the address given in the list, so its route has to be ready
    // before the pop-up opens.
    server.route("GET", "/star.svg", svg);
    auto* screen = open(label(50, 30));
    PatternItemsSideButton* material = screen->findChild<PatternItemsSide*>()->buttons()[4];
    ASSERT_EQ(material->model().title, "Material");
    QTest::mouseClick(material, Qt::LeftButton);
    ASSERT_NE(canvas()->currentPopup(), nullptr);
    auto* chooser = canvas()->currentPopup()->findChild<MaterialAttachWidget*>();
    ASSERT_NE(chooser, nullptr);
    // One tile for the one material; it appears only after both the categories and the list have
    // loaded.
    ASSERT_TRUE(spinUntil([&] { return chooser->findChildren<MaterialPreviewWidget*>().size() == 1; }));
    chooser->findChildren<MaterialPreviewWidget*>()[0]->press();
    // The pop-up closes once the material has been taken, so its absence is the sign that the item
    // can be checked.
    ASSERT_TRUE(spinUntil([&] { return canvas()->currentPopup() == nullptr; }, std::chrono::seconds(10)));
    ASSERT_TRUE(draw()->currentItem().has_value());
    // Materials are stored as decals.
    EXPECT_EQ(current().editType, EditType::decal);
    EXPECT_NE(panel<MaterialInfoSide>(), nullptr);
}

// With no recent fonts the page still lists the default font, and marks it as selected because the
// item names no font.
TEST_F(ItemPanelsTest, TheRecentFontPageShowsTheDefaultFontSelectedForAnItemWithoutFont) {
    open(label(50, 30));
    server.route("GET", "/api/printer/font/getFontType",
                 HttpTestResponse::json(R"({"code":200,"data":[{"id":3,"name":"Catalogue"}]})"));
    server.route("GET", "/api/printer/font/getFontInfo", HttpTestResponse::json(R"({"code":200,"data":[]})"));
    FontSelectorDropdown picker([](const FontNameItemData&) {}, std::nullopt);
    picker.show();
    ASSERT_TRUE(spinUntil([&] { return picker.tabs() != nullptr; }));
    // No "Upload" tab here, as this fixture leaves the build's own toggles in place.
    EXPECT_EQ(picker.tabs()->config().titles, (QStringList{"Recently", "Catalogue"}));
    auto* recent = qobject_cast<FontListTab*>(picker.tabs()->pageController()->widget(0));
    ASSERT_NE(recent, nullptr);
    // The mark depends on the row's file check, so a row alone is not enough.
    ASSERT_TRUE(spinUntil([&] { return recent->rows().size() == 1 && recent->rows()[0]->downloaded(); }));
    EXPECT_EQ(recent->rows()[0]->labelText(), "Default Font");
    EXPECT_EQ(recent->rows()[0]->indicator(), "selected");
    // The catalogue page loads as well; the test ends once its request has been answered.
    auto* catalogue = qobject_cast<FontListTab*>(picker.tabs()->pageController()->widget(1));
    ASSERT_NE(catalogue, nullptr);
    EXPECT_TRUE(spinUntil([&] { return !catalogue->loader()->isBusy(); }));
}

// Follows a catalogue font from the press to the applied text and the recent list, through the
// same FontApply call as the uploaded fonts.
TEST_F(ItemPanelsTest, ACatalogueFontDownloadsWithTheRingThenAppliesAndIsRecent) {
    // Needs this system font to be installed; without it the test stops here instead of failing
    // later on an empty download.
    const QByteArray ttf = readFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_FALSE(ttf.isEmpty());
    server.route("GET", "/fonts/DejaVuSans.ttf", [&](const RecordedRequest&) {
        HttpTestResponse response;
        response.body = ttf;
        response.headers = {{"Content-Type", "font/ttf"}};
        // Keeps the download running while the ring and the second press are checked.
        response.delay = std::chrono::milliseconds(300);
        return response;
    });
    const QString url = server.baseUrl().toString() + QStringLiteral("/fonts/DejaVuSans.ttf");
    server.route(
        "GET", "/api/printer/font/getFontInfo",
        HttpTestResponse::json(QByteArray(R"({"code":200,"data":[{"id":11,"name":"DejaVu","typeId":3,"fontPath":")") +
                               url.toUtf8() + R"(","fontImage":""}]})"));
    open(label(50, 30, {textItem("a", "A")}));
    select("a");
    // The page is used without the picker. Its id 3 is the typeId of the font that the server
    // lists.
    FontListTab tab(
        FontNamePageConfig{3, "Catalogue", false},
        [this](const FontNameItemData& row) { (void)await(FontApply::applyFont(labelTab_, row)); }, std::nullopt);
    tab.show();
    ASSERT_TRUE(spinUntil([&] { return tab.rows().size() == 1 && tab.rows()[0]->downloaded().has_value(); }));
    FontNameItemWidget* row = tab.rows()[0];
    EXPECT_EQ(row->indicator(), "download");
    row->press();
    // The state changes within the press itself, before any event is processed, so a quick second
    // press already finds it busy.
    EXPECT_TRUE(row->isDownloading());
    EXPECT_EQ(row->indicator(), "ring");
    row->press();  // ignored while downloading
    // The text gets the address only after the file has been downloaded and applied, so this waits
    // for the whole chain.
    ASSERT_TRUE(spinUntil([&] { return item("a").textItem->fontPaths.value_or(QStringList{}) == QStringList{url}; }));
    ASSERT_TRUE(item("a").textItem->fontRef.has_value());
    // A catalogue font is marked as a cloud source, so it can be told from an uploaded one.
    EXPECT_EQ(item("a").textItem->fontRef->source, VekFontSource::cloud);
    EXPECT_EQ(server.requests().size() > 0, true);
    FontNameItemDao dao = FontNameItemDao::forCurrentUser();
    // Read from the local table, where applying a font records its use.
    const auto recent = await(dao.queryFontItemListByLUpdateTime());
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].id, 11);
    // The recorded use is a font change: the open list loads again.
    EXPECT_GE(tab.reloadCount(), 1);
    EXPECT_TRUE(spinUntil([&] { return !tab.loader()->isBusy(); }));
}

// There are two ways to fail, a download that answers false and one that throws. Each has its own
// toast, and both must end the downloading state.
TEST_F(ItemPanelsTest, AFailedDownloadShowsItsToastAndTheRowReturnsToItsMark) {
    server.route("GET", "/fonts/missing.ttf", HttpTestResponse::text("", 404));
    FontNameItemData row;
    row.id = 12;
    row.name = QStringLiteral("Missing");
    row.fontPath = server.baseUrl().toString() + QStringLiteral("/fonts/missing.ttf");
    FontListTab::connect(&fontChangeNotifier(), &ObservableBase::changed, [] {});
    // The download callback is a coroutine lambda whose captured row lives in the closure and not
    // in the coroutine, so the callback has to outlive a running download.
    FontNameItemWidget widget(
        row, false, [] {},
        [row](std::function<void(double)>) -> QCoro::Task<bool> {
            auto downloading = FontNameItemExt::downloadFont(row);
            co_return co_await std::move(downloading);
        });
    widget.show();
    ASSERT_TRUE(spinUntil([&] { return widget.downloaded().has_value(); }));
    widget.press();
    ASSERT_TRUE(spinUntil([&] { return !widget.isDownloading(); }));
    EXPECT_EQ(toastText(), "Download Failed");
    // Back to the download mark, so the user can press again.
    EXPECT_EQ(widget.indicator(), "download");
    // Cleared so that the next check cannot be met by the first failure's toast.
    clearToast();

    FontNameItemWidget throwing(
        row, false, [] {},
        [](std::function<void(double)>) -> QCoro::Task<bool> {
            throw std::runtime_error("bad");
            // Never reached, but it makes the lambda a coroutine, so the exception is kept in the
            // task and thrown at the co_await instead of at the call.
            co_return false;
        });
    ASSERT_TRUE(spinUntil([&] { return throwing.downloaded().has_value(); }));
    throwing.press();
    ASSERT_TRUE(spinUntil([&] { return !throwing.isDownloading(); }));
    EXPECT_EQ(toastText(), "Data Error");
}

// Pins down how strictly server answers are read: a fractional id is accepted, while an id as text
// or a value that is not an object is an error.
TEST_F(ItemPanelsTest, TheFontTypeAndRowReadersFollowTheServerShapes) {
    // The fraction is cut off and not rounded: 4.9 gives 4.
    EXPECT_EQ(FontNamePageConfig::fromJson(Json::parse(R"({"id":4.9,"name":"A"})")).id, 4);
    EXPECT_THROW(FontNamePageConfig::fromJson(Json::parse(R"({"id":"4","name":"A"})")), std::runtime_error);
    EXPECT_THROW(FontNamePageConfig::fromJson(Json::parse(R"([1])")), std::runtime_error);
    // The third value takes no part in equality, and the JSON text below does not contain it
    // either.
    EXPECT_EQ((FontNamePageConfig{1, "A", true}), (FontNamePageConfig{1, "A", false}));
    EXPECT_EQ((FontNamePageConfig{1, "A"}).toJson().dump(), R"({"id":1,"name":"A"})");
    EXPECT_EQ(FontNameItemInitExt::systemItem().id, -1000);

    server.route("GET", "/api/printer/font/getFontInfo",
                 HttpTestResponse::json(
                     R"({"code":200,"data":[{"id":2,"name":"B","typeId":3},{"id":1,"name":"A","typeId":3}]})"));
    FontService service;
    const auto answer = await(service.getFontList(3));
    ASSERT_TRUE(answer.success);
    ASSERT_EQ(answer.data->size(), 2u);
    // B comes first, as the server sent it; the service does not sort by id or name.
    EXPECT_EQ((*answer.data)[0].name, "B");
    // The category asked for, 3, goes out in the query.
    EXPECT_EQ(server.requests().back().queryItems().queryItemValue("typeId"), "3");
}

}  // namespace
}  // namespace qp::test

namespace qp::test {
namespace {

// ---------------------------------------------------------------- X server picture

class ItemPanelsXvfb : public ItemPanelsTest {};

// Captures the palette and the text panel from a real screen and looks for the highlight of a
// chosen alignment tab.
TEST_F(ItemPanelsXvfb, PaletteAndTextPanelOnScreen) {
    // Other platforms, such as offscreen, are skipped and not counted as failures.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.panels_xvfb)";
    }
    auto* screen = open(label(50, 30, {textItem("a", "Hello")}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    select("a");
    panel<TextInfoSide>()->style()->alignBar()->tapTab(1);
    // The click must have reached the item before the capture, so that the highlighted tab is the
    // chosen one.
    ASSERT_TRUE(spinUntil([&] { return item("a").textItem->alignment == Alignment::center(); }));
    const QImage shot = grabSettled(window_);
    ASSERT_FALSE(shot.isNull());
    // Saving does not create folders, so the artifact folder is made first.
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    EXPECT_TRUE(shot.save(QStringLiteral(QP_ARTIFACT_DIR "/item_panels_xvfb.png")));
    // The column's controls reached the screen: the green accent of the selected alignment tab.
    int green = 0;
    // The column's corner is mapped into window coordinates, which are those of the capture, so
    // that green elsewhere in the window is not counted.
    const QRect column(screen->findChild<PatternItemInfo*>()->mapTo(&window_, QPoint(0, 0)), QSize(340, 700));
    // Cut to the size of the capture, because the 340 by 700 area may reach past its edge.
    for (int y = column.top(); y < std::min(column.bottom(), shot.height()); ++y) {
        for (int x = column.left(); x < std::min(column.right(), shot.width()); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The condition adds 1 for each matching pixel; the range leaves room for blended
            // edges.
            green += c.green() > 150 && c.red() < 80 && c.blue() < 140;
        }
    }
    // A low minimum is enough to show the highlight without depending on its exact size.
    EXPECT_GT(green, 10);
}

}  // namespace
}  // namespace qp::test
