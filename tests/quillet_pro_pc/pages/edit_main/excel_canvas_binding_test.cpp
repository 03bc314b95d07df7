// Spreadsheet columns on a real label tab: items added below the lowest one, columns hidden and
// brought back, items moved to other columns and switched between text and codes, with the undo
// records each action leaves.
#include "quillet_pro_pc/pages/edit_main/excel/excel_canvas_binding.h"

#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPainter>

#include "editor_fixture.h"
#include "quillet_pro_pc/document/excel/excel_remote.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_association.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"
#include "quillet_pro_pc/widgets/form/form_tabs_selector.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"

namespace qp::test {
namespace {

// Binds spreadsheet columns to items of a real tab and checks the items, the bindings and the undo
// history together. openWithSheet() opens a label, waits until its tab owns the shared ExcelState
// and then loads a small CSV, after which ExcelCanvasBinding or the association panel makes the
// changes. ExcelState and the file cache are single instances for the process, so they are reset
// around the tests. Tests take records() first and compare afterwards, since some actions add one
// record and others must add none.
class ExcelCanvasBindingTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        ExcelState::resetInstanceForTests();
        ExcelFileCache::resetForTests();
    }
    void TearDown() override {
        // The shared state is reset while the screens still exist; the base class deletes them
        // afterwards.
        ExcelState::resetInstanceForTests();
        EditorFixture::TearDown();
    }
    // A 50 x 30 label owning a spreadsheet whose current row is 1.
    void openWithSheet(QList<DrawAttributeItem> items = {}) {
        open(label(50, 30, std::move(items)));
        // The tab takes the spreadsheet state some time after start-up, so loading waits until it
        // belongs to this tab.
        ASSERT_TRUE(spinUntil([this] { return excel().belongsTo(tab_); }));
        await(excel().loadBytes("Name,Code,City\nAnn,4006381333931,Oslo\nBob,9780201379624,Rome\n", "s.csv"));
        // Rows are counted from 0 without the header line, so row 1 is Bob, whose values the tests
        // expect in bound items.
        ASSERT_TRUE(excel().setCurrentRow(1));
    }
    static ExcelState& excel() { return ExcelState::instance(); }
};

TEST_F(ExcelCanvasBindingTest, AddedColumnsStackBelowTheLowestItem) {
    openWithSheet();
    const int before = records();
    const auto first = ExcelCanvasBinding::addColumn("Name", tab());
    const auto second = ExcelCanvasBinding::addColumn("City", tab());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(records(), before + 2);
    const DrawAttributeItem a = item(first->id);
    const DrawAttributeItem b = item(second->id);
    // On an empty label the first column starts at the top. Its width is 90 % of the label, 50 x
    // 0.9 = 45, centred at (50 - 45) / 2 = 2.5.
    EXPECT_DOUBLE_EQ(a.origin.y(), 0);
    EXPECT_DOUBLE_EQ(a.size.width(), 45);
    EXPECT_DOUBLE_EQ(a.origin.x(), 2.5);
    EXPECT_DOUBLE_EQ(b.origin.y(), a.origin.y() + a.size.height());
    EXPECT_EQ(a.scaleMode, ScaleMode::widthOnly);
    EXPECT_EQ(a.textItem->content, "Name: Bob");
    EXPECT_EQ(b.textItem->content, "City: Rome");
    EXPECT_EQ(excel().bindingOf(first->id), (ExcelBinding{first->id, "Name", "", true}));

    // An unknown column and one that already has a shown item both return nothing and leave the
    // history alone.
    EXPECT_FALSE(ExcelCanvasBinding::addColumn("Nope", tab()));
    EXPECT_FALSE(ExcelCanvasBinding::addColumn("Name", tab()));
    EXPECT_EQ(records(), before + 2);
}

TEST_F(ExcelCanvasBindingTest, RemovedColumnHidesItsItemsWithOneRecordAndComesBackOneByOne) {
    openWithSheet({textItem("a", "a"), textItem("b", "b", {1, 10}), textItem("c", "c", {1, 20})});
    for (const char* id : {"a", "b", "c"}) {
        excel().bind(id, "Name");
    }
    // b is locked so that the removal below meets a locked item; it is hidden like the others.
    state()->upDateDrawItem(false, item("b"), std::nullopt, {.locked = true});
    const int before = records();
    ExcelCanvasBinding::removeColumn("Name", tab());
    // Three items change but one record is added, so a single undo brings the whole column back.
    EXPECT_EQ(records(), before + 1);
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_FALSE(item(id).isShow) << id;
    }
    EXPECT_FALSE(excel().hasBindings());
    EXPECT_EQ(excel().hiddenBindings().size(), 3);

    // The empty result does not mean that nothing happened: no new item is made, but the first
    // hidden one is shown again and a record is added. A caller must not take it for a failure.
    EXPECT_FALSE(ExcelCanvasBinding::addColumn("Name", tab()));
    EXPECT_EQ(records(), before + 2);
    EXPECT_TRUE(item("a").isShow);
    EXPECT_FALSE(item("b").isShow);
    // The item returns with the text of the current row, not with the text it had when it was
    // hidden.
    EXPECT_EQ(item("a").textItem->content, "Name: Bob");
    EXPECT_EQ(excel().hiddenBindings().size(), 2);
}

TEST_F(ExcelCanvasBindingTest, RebindKeepsTheHeaderChoiceWithoutAnUndoRecord) {
    openWithSheet({textItem("a", "a"), textItem("b", "b", {1, 10})});
    // The last argument turns the column name off; the rebind must carry that choice over, so the
    // text is "Rome" and not "City: Rome".
    excel().bind("a", "Name", {}, false);
    const int before = records();
    ASSERT_TRUE(ExcelCanvasBinding::rebind("City", item("a"), tab()));
    EXPECT_EQ(excel().bindingOf("a"), (ExcelBinding{"a", "City", "", false}));
    EXPECT_EQ(item("a").textItem->content, "Rome");
    // b has no binding yet, so rebind() creates one, and there the column name is shown by
    // default.
    ASSERT_TRUE(ExcelCanvasBinding::rebind("Code", item("b"), tab()));
    EXPECT_EQ(item("b").textItem->content, "Code: 9780201379624");
    EXPECT_FALSE(ExcelCanvasBinding::rebind("Nope", item("b"), tab()));
    EXPECT_EQ(records(), before);
}

TEST_F(ExcelCanvasBindingTest, TypeSwitchKeepsIdPositionAndBinding) {
    openWithSheet({textItem("t", "t", {3, 4})});
    excel().bind("t", "Code");
    const int before = records();
    const auto two = ExcelCanvasBinding::switchType(item("t"), tab(), EditType::twoCode);
    ASSERT_TRUE(two);
    // The item changes its kind, encoding and scale mode in one step, so one undo reverts the
    // switch.
    EXPECT_EQ(records(), before + 1);
    DrawAttributeItem now = item("t");
    EXPECT_EQ(now.editType, EditType::twoCode);
    EXPECT_EQ(now.codeItem->barCodeType, CodeEncodingType::qrCode);
    EXPECT_EQ(now.scaleMode, ScaleMode::equal);
    EXPECT_EQ(now.origin, QPointF(3, 4));
    EXPECT_EQ(now.textItem->content, "Code: 9780201379624");
    EXPECT_TRUE(excel().bindingOf("t"));

    struct Case {
        CodeEncodingType from;
        EditType to;
        CodeEncodingType expected;
    };
    // An encoding that suits the target kind is kept; otherwise the kind's default is used, qrCode
    // for two-dimensional and code128 for one-dimensional codes. The item carries over from case
    // to case, so the first and third ask for the kind it already has, and the encoding is still
    // checked.
    for (const Case& c : {Case{CodeEncodingType::ean13, EditType::twoCode, CodeEncodingType::qrCode},
                          Case{CodeEncodingType::pdf417, EditType::oneCode, CodeEncodingType::code128},
                          Case{CodeEncodingType::ean13, EditType::oneCode, CodeEncodingType::ean13},
                          Case{CodeEncodingType::aztec, EditType::twoCode, CodeEncodingType::aztec}}) {
        // item() returns a copy, so the changed code has to be written back through the state
        // before switchType() reads it.
        VEKCodeItem code = *item("t").codeItem;
        code.barCodeType = c.from;
        state()->upDateDrawItem(false, item("t"), std::nullopt, {.codeItem = code});
        ASSERT_TRUE(ExcelCanvasBinding::switchType(item("t"), tab(), c.to));
        EXPECT_EQ(item("t").codeItem->barCodeType, c.expected) << int(c.from);
        EXPECT_EQ(item("t").editType, c.to);
    }
    ASSERT_TRUE(ExcelCanvasBinding::switchType(item("t"), tab(), EditType::text));
    now = item("t");
    EXPECT_EQ(now.editType, EditType::text);
    // Back as text, the item gets the default width of a new column again, 90 % of 50.
    EXPECT_DOUBLE_EQ(now.size.width(), 45);
    EXPECT_EQ(now.textItem->content, "Code: 9780201379624");
    EXPECT_EQ(excel().bindingOf("t")->columnName, "Code");
}

TEST_F(ExcelCanvasBindingTest, BoundColumnsPrintPerRowAndTheSavedLabelReopensFromTheCache) {
    QFile fixture(QStringLiteral(QP_FIXTURES_DIR "/spreadsheets/basic.xlsx"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray xlsx = fixture.readAll();
    server.route("GET", "/files/basic.xlsx", HttpTestResponse{200, {}, {}, xlsx});
    server.route("GET", "/api/printer/excel/list", HttpTestResponse::json(R"({"code":200,"data":{"records":[]}})"));
    open(label(50, 30));
    ASSERT_TRUE(spinUntil([this] { return excel().belongsTo(tab_); }));
    ExcelFileModel model;
    model.id = 7;
    model.fileName = QStringLiteral("basic.xlsx");
    model.filePath = server.url(QStringLiteral("/files/basic.xlsx")).toString();
    model.fileSize = double(xlsx.size());
    // The download also fills the file cache, which the reopened label depends on at the end of
    // this test.
    await(excel().downloadAndLoad(model));
    // Row 1 is taken out of the selection below and row 2 must then be the second page, so at
    // least three rows are needed.
    ASSERT_GE(excel().rowCount(), 3);
    ASSERT_TRUE(excel().setCurrentRow(0));
    const QStringList columns{QStringLiteral("名称"), QStringLiteral("数量"), QStringLiteral("单价")};
    QStringList ids;
    for (const QString& column : columns) {
        const auto added = ExcelCanvasBinding::addColumn(column, tab());
        ASSERT_TRUE(added);
        ids << added->id;
    }
    // The rows start out selected, so this toggle removes row 1.
    excel().toggleRowSelection(1);
    const SpreadsheetPrintRows rows = EditmainShortcutsDefines::spreadsheetRows();
    ASSERT_TRUE(rows.hasBindingsAndRows());
    EXPECT_EQ(rows.selectedRowCount(), excel().rowCount() - 1);
    const QList<ExcelPrintPage> pages = rows.resolvePrintPages(draw()->showDrawList());
    ASSERT_EQ(pages.size(), excel().selectedRowCount());
    for (int p = 0; p < pages.size(); ++p) {
        // The page number counts printed pages while rowIndex names the sheet row. With row 1 left
        // out, page 1 shows row 2.
        const int row = excel().selectedRows()[p];
        EXPECT_EQ(pages[p].rowIndex, row);
        EXPECT_EQ(pages[p].page, p);
        for (int c = 0; c < 3; ++c) {
            // Items are matched by id, so the check does not depend on their drawing order.
            const auto it = std::find_if(pages[p].drawInfo.cbegin(), pages[p].drawInfo.cend(),
                                         [&](const DrawAttributeItem& i) { return i.id == ids[c]; });
            ASSERT_NE(it, pages[p].drawInfo.cend());
            EXPECT_EQ(it->textItem->content, columns[c] + ": " + *excel().rows()[row].value(columns[c]));
        }
    }
    EXPECT_EQ(pages[1].rowIndex, 2);

    // Saved with its link, the label opens in a new tab from the cache, with no request at all.
    const ojson saved = draw()->patternModel().toJson();
    ASSERT_TRUE(saved["excelItem"].is_object());
    // The id was set as the number 7 and is saved as text.
    EXPECT_EQ(saved["excelItem"]["fileId"], "7");
    EXPECT_EQ(saved["excelBindings"].size(), 3u);
    const QString first = tab_;
    // Forgets the requests made so far, so that one sent by the reopening would show.
    server.clearRequests();
    open(PatternModel::fromJson(saved));
    ASSERT_NE(tab_, first);
    // Ownership and the restored bindings need not arrive together, so both are awaited.
    ASSERT_TRUE(spinUntil([this] { return excel().belongsTo(tab_) && excel().bindings().size() == 3; }));
    EXPECT_TRUE(server.requests().empty());
    // The selection is saved with the label as well: row 1 is still missing, and the list goes on
    // from row 3 to the end.
    EXPECT_EQ(
        excel().selectedRows(), (QList<int>{0, 2}) + [&] {
            QList<int> rest;
            for (int r = 3; r < excel().rowCount(); ++r) rest << r;
            return rest;
        }());
    EXPECT_EQ(item(ids[0]).textItem->content, columns[0] + ": " + *excel().rows()[0].value(columns[0]));
}

TEST_F(ExcelCanvasBindingTest, AssociationPanelBindsPicksColumnsAndHeader) {
    openWithSheet({textItem("a", "a")});
    // This tab does not own the spreadsheet, so a panel on it must offer no switch at all.
    const std::shared_ptr<LabelTab> another = LabelTab::create(QStringLiteral("another-tab"), CanvasArgItem{});
    ExcelAssociationWidget other(item("a"), *another);
    EXPECT_EQ(other.findChild<SwitchRow*>(), nullptr);

    ExcelAssociationWidget panel(item("a"), tab());
    panel.resize(300, 500);
    panel.show();
    auto* bind = panel.findChild<SwitchRow*>("ExcelBindSwitch");
    ASSERT_NE(bind, nullptr);
    EXPECT_FALSE(bind->value());
    const int before = records();
    bind->switchView()->setFocus();
    QTest::keyClick(bind->switchView(), Qt::Key_Space);
    // Switching on without a choice of column binds the first one, "Name", with its name shown.
    EXPECT_EQ(excel().bindingOf("a"), (ExcelBinding{"a", "Name", "", true}));
    EXPECT_EQ(item("a").textItem->content, "Name: Bob");

    QListWidget* list = nullptr;
    // The column list is created after the item is bound, so the test waits for it instead of
    // looking it up at once.
    ASSERT_TRUE(spinUntil([&] { return (list = panel.findChild<QListWidget*>("ExcelColumnList")) != nullptr; }));
    EXPECT_LE(list->height(), 200);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    // Emits the signal a click or Enter would cause; index 2 is the third column, City.
    emit list->itemActivated(list->item(2));
    EXPECT_EQ(excel().bindingOf("a")->columnName, "City");
    EXPECT_EQ(item("a").textItem->content, "City: Rome");

    SwitchRow* header = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (header = panel.findChild<SwitchRow*>("ExcelShowHeaderSwitch")) != nullptr; }));
    header->switchView()->setFocus();
    QTest::keyClick(header->switchView(), Qt::Key_Space);
    EXPECT_FALSE(excel().bindingOf("a")->showColumnName);
    EXPECT_EQ(item("a").textItem->content, "Rome");
    EXPECT_EQ(records(), before);  // binding changes leave no undo record

    // The panel puts a new switch in place of the one used first, so the old pointer must not be
    // pressed again.
    ASSERT_TRUE(spinUntil([&] { return panel.findChild<SwitchRow*>("ExcelBindSwitch") != bind; }));
    bind = panel.findChild<SwitchRow*>("ExcelBindSwitch");
    bind->switchView()->setFocus();
    QTest::keyClick(bind->switchView(), Qt::Key_Space);
    EXPECT_FALSE(excel().bindingOf("a"));
    // Unbinding keeps the last text as plain content instead of restoring the original "a".
    EXPECT_EQ(item("a").textItem->content, "Rome");

    excel().detachAll(tab_);
    // Once the spreadsheet is detached from the tab the panel has nothing to offer and hides
    // itself.
    EXPECT_TRUE(spinUntil([&] { return panel.isHidden(); }));
}

TEST_F(ExcelCanvasBindingTest, OutputTypeSelectorSwitchesTheBoundItemsKind) {
    EXPECT_EQ(ExcelAssociationWidget::typeIndex(EditType::text), 0);
    EXPECT_EQ(ExcelAssociationWidget::typeIndex(EditType::oneCode), 1);
    EXPECT_EQ(ExcelAssociationWidget::typeIndex(EditType::twoCode), 2);
    // A kind without an entry of its own falls back to the first tab, text.
    EXPECT_EQ(ExcelAssociationWidget::typeIndex(EditType::picture), 0);

    openWithSheet({textItem("a", "a")});
    excel().bind("a", "Name");
    ExcelAssociationWidget panel(item("a"), tab());
    panel.resize(300, 500);
    panel.show();
    // The panel may rebuild its controls after a change: each step takes the shown selector anew.
    const auto selectorAt = [&](int index) {
        FormTabsSelector* found = nullptr;
        // A replaced selector may still exist as a hidden child, so the visible one is picked, and
        // the wait lasts until it shows the wanted index.
        spinUntil([&] {
            found = nullptr;
            for (auto* selector : panel.findChildren<FormTabsSelector*>("ExcelOutputTypeSelector")) {
                if (selector->isVisible()) {
                    found = selector;
                }
            }
            return found && found->controller()->index() == index;
        });
        return found;
    };
    FormTabsSelector* selector = selectorAt(0);
    ASSERT_NE(selector, nullptr);
    const int before = records();

    // Choosing the kind the item has changes nothing.
    selector->tapTab(0);
    EXPECT_EQ(item("a").editType, EditType::text);
    EXPECT_EQ(records(), before);

    // The keys walk the selector: Right goes from 0 to 1, End jumps to the last tab, 2. Each
    // choice brings the default encoding of its kind.
    const struct {
        Qt::Key key;
        int index;
        EditType kind;
        CodeEncodingType code;
    } steps[] = {{Qt::Key_Right, 1, EditType::oneCode, CodeEncodingType::code128},
                 {Qt::Key_End, 2, EditType::twoCode, CodeEncodingType::qrCode}};
    int expectedRecords = before;
    for (const auto& step : steps) {
        selector->setFocus();
        QTest::keyClick(selector, step.key);
        ++expectedRecords;
        EXPECT_EQ(item("a").editType, step.kind) << step.index;
        ASSERT_TRUE(item("a").codeItem);
        EXPECT_EQ(item("a").codeItem->barCodeType, step.code) << step.index;
        EXPECT_EQ(records(), expectedRecords) << step.index;  // one undo record per switch
        EXPECT_EQ(excel().bindingOf("a"), (ExcelBinding{"a", "Name", "", true}));
        selector = selectorAt(step.index);
        ASSERT_NE(selector, nullptr) << step.index;
    }
    selector->setFocus();
    // Home returns to the first tab, text. That is one more record, three since the start.
    QTest::keyClick(selector, Qt::Key_Home);
    EXPECT_EQ(item("a").editType, EditType::text);
    EXPECT_EQ(item("a").textItem->content, "Name: Bob");
    EXPECT_EQ(records(), expectedRecords + 1);
}

TEST_F(ExcelCanvasBindingTest, BoundItemsAreHatched) {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block, so it has finished with the image before the pixels
        // are read.
        QPainter painter(&image);
        ExcelBindingMark::paintHatch(painter, QRectF(10, 5, 20, 10));
    }
    int marked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = QRect(10, 5, 20, 10).contains(x, y);
            const bool grey = image.pixel(x, y) != qRgb(255, 255, 255);
            EXPECT_TRUE(inside || !grey) << x << "," << y;
            marked += grey ? 1 : 0;
        }
    }
    // The rectangle has 20 x 10 = 200 pixels, so more than half of them must be marked.
    EXPECT_GT(marked, 100);                      // dense lines, one pixel apart
    // Black at 15 % over white gives about 217, above the bound of 200.
    EXPECT_GT(qGray(image.pixel(20, 10)), 200);  // light: 15 % grey

    openWithSheet({textItem("a", "a")});
    QImage plain(40, 20, QImage::Format_ARGB32);
    plain.fill(Qt::white);
    QImage bound = plain;
    {
        QPainter painter(&plain);
        ExcelBindingMark::paint(painter, item("a"), QRectF(0, 0, 40, 20));
    }
    excel().bind("a", "Name");
    {
        QPainter painter(&bound);
        ExcelBindingMark::paint(painter, item("a"), QRectF(0, 0, 40, 20));
    }
    // Without a binding paint() leaves the item as it was. The same call after bind() changes the
    // picture, so the mark follows ExcelState and not the item itself.
    EXPECT_EQ(plain.pixel(20, 10), qRgb(255, 255, 255));
    EXPECT_NE(bound, plain);
}

}  // namespace
}  // namespace qp::test
