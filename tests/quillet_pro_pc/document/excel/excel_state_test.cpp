// The spreadsheet state: ownership and snapshots, the selection, bindings kept across hidden and
// deleted items, the current row on the canvas, and the pages printed for the selected rows.
#include "excel_test_fixture.h"
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"
#include "quillet_pro_pc/pages/edit_main/shortcuts/edit_main_shortcuts.h"

namespace qp::test {
namespace {

// Exercises the spreadsheet state with small CSV texts held in memory, such as this one with four
// people. loadCsv fills the state, bindings connect its columns to canvas items, and the results
// are read from the state, the stored snapshot, the canvas or the print pages. Tests that look at
// storage call beginRestore first, because the snapshot is kept under a tab's key. Row numbers
// start at 0 with the first row below the header, so Ann is row 0 and Dan is row 3.
const QByteArray kPeopleCsv = "Name,Code,City\nAnn,A1,Oslo\nBob,B2,Rome\nCid,C3,Kyiv\nDan,D4,Lima\n";

using ExcelStateTest = ExcelStateFixture;

TEST_F(ExcelStateTest, OwnershipGenerationsAndSnapshotLifetime) {
    ExcelState fresh;
    // A new state says row 0 although nothing is loaded, so hasCurrentRow is the one to ask.
    EXPECT_EQ(fresh.currentRow(), 0);
    EXPECT_FALSE(fresh.hasCurrentRow());

    const int generation = state().beginRestore(tab_);
    loadCsv(kPeopleCsv);
    // Binding is a stored change, which creates the snapshot expected next.
    state().bind(QStringLiteral("t1"), QStringLiteral("Name"));
    ASSERT_TRUE(stored(tab_));

    // A tab that does not own the state cannot release it: generation and spreadsheet stay.
    state().releaseTab(QStringLiteral("other"));
    EXPECT_EQ(state().generation(), generation);
    EXPECT_TRUE(state().hasExcel());

    // A second tab takes the state over unchanged and stores it under its own key from then on.
    state().attachStorageKey(QStringLiteral("second"));
    EXPECT_TRUE(state().belongsTo(QStringLiteral("second")));
    EXPECT_EQ(state().rowCount(), 4);
    // Changing a tick makes the state store itself, now under the second key.
    state().toggleRowSelection(1);
    ASSERT_TRUE(stored(QStringLiteral("second")));
    EXPECT_EQ(state().bindings().size(), 1);

    state().releaseTab(QStringLiteral("second"));
    // One more than at the start: taking the state over did not count, releasing it did. Work
    // begun under the old generation can thus see that it is out of date.
    EXPECT_EQ(state().generation(), generation + 1);
    EXPECT_FALSE(stored(QStringLiteral("second")));
    EXPECT_TRUE(stored(tab_));  // the first key stays until cleared under it
    EXPECT_FALSE(state().ownerKey());
    EXPECT_FALSE(state().storageKey());
    // After a release the current row is -1, not the 0 of a new state.
    EXPECT_EQ(state().currentRow(), -1);
    EXPECT_FALSE(state().hasBindings());

    state().beginRestore(tab_);
    // Detaching under another key leaves the snapshot alone; under the owner's key it is removed.
    state().detachAll(QStringLiteral("nobody"));
    EXPECT_TRUE(stored(tab_));
    state().detachAll(tab_);
    EXPECT_FALSE(stored(tab_));
}

TEST_F(ExcelStateTest, SnapshotHoldsTheSelectionAndBindingsInOrder) {
    state().beginRestore(tab_);
    loadCsv(kPeopleCsv);
    // Loading selects all rows and makes the first one current.
    EXPECT_EQ(state().selectedRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(state().currentRow(), 0);
    EXPECT_FALSE(stored(tab_));  // loading alone writes nothing

    state().toggleRowSelection(0);  // current moves to 1
    EXPECT_EQ(state().currentRow(), 1);
    state().toggleRowSelection(3);  // not the current one: it stays
    EXPECT_EQ(state().currentRow(), 1);
    state().toggleRowSelection(3);  // ticked again: it becomes current
    EXPECT_EQ(state().currentRow(), 3);
    // Only a ticked row can become current: row 2 is ticked, row 0 was unticked above.
    EXPECT_TRUE(state().setCurrentRow(2));
    EXPECT_FALSE(state().setCurrentRow(0));
    state().bind(QStringLiteral("a"), QStringLiteral("Name"));
    state().bind(QStringLiteral("b"), QStringLiteral("City"), QStringLiteral("Town"), false);
    // Binding the same item again changes its column in place, so "a" stays first and Code comes
    // before City in the snapshot.
    state().bind(QStringLiteral("a"), QStringLiteral("Code"));
    EXPECT_EQ(state().bindings().first(), (ExcelBinding{"a", "Code", "", true}));

    // The text is compared exactly, so the order of the keys counts too. The selectedRow of 1 is a
    // position: the current row 2 stands at position 1 of [1,2,3].
    EXPECT_EQ(stored(tab_),
              QStringLiteral(
                  R"({"filePath":"people.csv","sheetName":"%1","sheetDisplayName":"","selectedRows":[1,2,3],)"
                  R"("selectedRow":1,"selectedColumns":["Code","City"],"fileId":"","fileUrl":"","fileName":"",)"
                  R"("bindings":[{"drawItemId":"a","columnName":"Code","originColumnName":"","showColumnName":true},)"
                  R"({"drawItemId":"b","columnName":"City","originColumnName":"Town","showColumnName":false}]})")
                  .arg(state().sheetName()));

    // A current row outside the selection is stored as position 0.
    state()._writeSelection(ExcelSelection{{1, 3}, 2});
    // Removing a binding triggers the store. Row 2 is not in {1, 3}, so it has no position to
    // write.
    state().unbind(QStringLiteral("b"));
    const auto snapshot = ExcelBindingStorage::load(tab_);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->selectedRow, 0);
    EXPECT_EQ(snapshot->bindings.size(), 1);

    // Choosing a sheet is not stored until the next stored change.
    const QString before = *stored(tab_);
    // Choosing the sheet selects its rows again, as loading does, while the stored text stays the
    // same.
    state().selectSheet(state().sheetName());
    EXPECT_EQ(state().selectedRows(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(*stored(tab_), before);
    // An unknown sheet name leaves the selection as it was.
    state().selectSheet(QStringLiteral("no such sheet"));
    EXPECT_EQ(state().selectedRows(), (QList<int>{0, 1, 2, 3}));
    state().clearRowSelection();
    EXPECT_EQ(state().currentRow(), -1);
    // An empty selection is stored as an empty list, so a restore does not mistake it for all
    // rows.
    EXPECT_EQ(ExcelBindingStorage::load(tab_)->selectedRows, QList<int>());
    state().selectAllRows();
    EXPECT_EQ(state().currentRow(), 0);
    EXPECT_EQ(state().selectedRowCount(), 4);
}

TEST_F(ExcelStateTest, TicksOfOneTurnAreWrittenOnceAndEveryReaderGetsTheNewestRows) {
    state().beginRestore(tab_);
    loadCsv(kPeopleCsv);
    canvas()->initDrawList({text(QStringLiteral("name"), QStringLiteral("x"))});
    state().bind(QStringLiteral("name"), QStringLiteral("Name"));
    // Reads the text that has really been written, which may be behind the state. No text gives no
    // value, so a removed snapshot differs from one with no rows.
    auto writtenRows = [this]() -> std::optional<QList<int>> {
        const std::optional<QString> text = written(tab_);
        if (!text) return std::nullopt;
        return ExcelBindingSnapshot::fromJson(ojson::parse(text->toStdString())).selectedRows;
    };
    // Ticks of one turn: nothing written yet; the event loop then writes the last state.
    ASSERT_TRUE(spinUntil([&] { return writtenRows() == QList<int>({0, 1, 2, 3}); }));
    // Rows 0 and 2 are unticked within one turn; {1, 3} remains and is written once the event loop
    // runs.
    state().toggleRowSelection(0);
    state().toggleRowSelection(2);
    EXPECT_EQ(writtenRows(), QList<int>({0, 1, 2, 3}));
    EXPECT_TRUE(spinUntil([&] { return writtenRows() == QList<int>({1, 3}); }));

    // A tick followed at once by a reader, with no turn of the event loop between them.
    EditmainShortcutsDefines::resetSeams();
    // Three ways of needing the newest rows: loading the snapshot, making print pages, and
    // quitting. The last emits the application's aboutToQuit signal by name without ending the
    // test program.
    const struct {
        const char* reader;
        std::function<void()> read;
    } readers[] = {
        {"restore", [this] { EXPECT_EQ(ExcelBindingStorage::load(tab_)->selectedRows, state().selectedRows()); }},
        {"print", [this] { (void)EditmainShortcutsDefines::spreadsheetRows().resolvePrintPages(canvas()->items()); }},
        {"quit", [] { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.reader);
        // Row 1 changes in each round, from {1, 3} to {3}, back, and to {3} again, so the text
        // written before is out of date each time and a reader that does not force the write is
        // noticed.
        state().toggleRowSelection(1);
        r.read();
        EXPECT_EQ(writtenRows(), state().selectedRows());
    }

    // Closing the tab removes its snapshot, and the write that was waiting does not bring it back.
    state().toggleRowSelection(0);
    // Released while the write for the tick above is still waiting.
    state().releaseTab(tab_);
    EXPECT_FALSE(written(tab_));
    bool turned = false;
    // A timer of zero fires in the next turn of the event loop, which gives a leftover write the
    // chance to run before the last check.
    QTimer::singleShot(0, [&] { turned = true; });
    ASSERT_TRUE(spinUntil([&] { return turned; }));
    EXPECT_FALSE(written(tab_));
}

TEST_F(ExcelStateTest, StoredValuesThatAreNotSnapshotsLoadAsNone) {
    struct Case {
        const char* text;
        bool loads;
    };
    // An empty object loads with default values, while an array, broken JSON, empty text or a
    // number where text is expected gives no snapshot. Loading checks the types and not the range,
    // so a row of -1 passes.
    for (const Case& c : {Case{"{}", true}, Case{"[]", false}, Case{"{bad", false}, Case{"", false},
                          Case{R"({"fileId":3})", false}, Case{R"({"selectedRows":[-1,2]})", true}}) {
        await(StorageService::instance().setString(ExcelBindingStorage::kKeyPrefix + tab_, QString::fromUtf8(c.text)));
        EXPECT_EQ(ExcelBindingStorage::load(tab_).has_value(), c.loads) << c.text;
    }
    // The last case of the loop is still stored, and its rows come back unaltered.
    EXPECT_EQ(ExcelBindingStorage::load(tab_)->selectedRows, (QList<int>{-1, 2}));
    EXPECT_FALSE(ExcelBindingStorage::load(QStringLiteral("absent")));
}

TEST_F(ExcelStateTest, CurrentRowFillsBoundItemsWithoutAnUndoRecord) {
    state().beginRestore(tab_);
    loadCsv(kPeopleCsv);
    const DrawAttributeItem bare = code(QStringLiteral("bare"), {}, false);
    canvas()->initDrawList({text(QStringLiteral("name"), QStringLiteral("x")), code(QStringLiteral("code"), "0"),
                            text(QStringLiteral("free"), QStringLiteral("free")), bare});
    state().bind(QStringLiteral("name"), QStringLiteral("Name"));
    state().bind(QStringLiteral("code"), QStringLiteral("Code"), {}, false);
    state().bind(QStringLiteral("bare"), QStringLiteral("City"));
    // Noted before the rows are applied, since filling items from the sheet must not become a step
    // the user can undo.
    const int records = int(canvas()->recordList().size());

    // Two calls that must do nothing: one from a tab that is not the owner, one for row 7 of a
    // sheet with four rows.
    state().applyRowToCanvas(1, QStringLiteral("not-owner"));
    EXPECT_EQ(canvas()->items()[0].textItem->content, "x");
    state().applyRowToCanvas(7, tab_);
    EXPECT_EQ(canvas()->items()[0].textItem->content, "x");

    state().applyRowToCanvas(1, tab_);
    const DrawItemList items = canvas()->items();
    // With the column name shown, the content is name, colon, blank and value; the next item has
    // it switched off and gets the value alone.
    EXPECT_EQ(items[0].textItem->content, "Name: Bob");
    EXPECT_EQ(items[1].textItem->content, "B2");
    EXPECT_EQ(items[1].size, QSizeF(30, 10));
    EXPECT_EQ(items[2].textItem->content, "free");
    // Bound to City like the others are bound to their columns, yet this item is left exactly as
    // it was.
    EXPECT_EQ(items[3], bare);
    EXPECT_EQ(int(canvas()->recordList().size()), records);

    // The current row (still row 0) is written again with the header.
    state().setShowColumnName(QStringLiteral("code"), tab_, true);
    // The value is A1 and not B2: applying row 1 to the canvas did not make it the current row.
    EXPECT_EQ(canvas()->items()[1].textItem->content, "Code: A1");
}

TEST_F(ExcelStateTest, HiddenItemsParkTheirBindingsAndBringThemBack) {
    state().beginRestore(tab_);
    loadCsv(kPeopleCsv);
    canvas()->initDrawList({text("a", "a"), text("b", "b"), text("c", "c")});
    state().bind("a", "Name");
    state().bind("b", "City", "Town", false);
    state().bind("c", "Code");

    canvas()->upDateDrawItem(true, canvas()->items()[1], false);  // hide b
    // The owner is checked here too; another tab's call moves no binding.
    state().syncHiddenBindings(QStringLiteral("not-owner"));
    EXPECT_EQ(state().bindings().size(), 3);
    state().syncHiddenBindings(tab_);
    EXPECT_EQ(state().bindings().size(), 2);
    ASSERT_EQ(state().hiddenBindings().size(), 1);
    EXPECT_EQ(state().hiddenBindings().first().first, "b");
    // Only the active bindings are stored, so the parked one is not in the snapshot.
    EXPECT_EQ(ExcelBindingStorage::load(tab_)->bindings.size(), 2);

    // Undo shows b again: its binding comes back at the end and the current row is re-applied.
    canvas()->undoRecord();
    // The item is visible again, so its binding moves back from the parked list.
    state().syncHiddenBindings(tab_);
    EXPECT_EQ(state().bindings().last(), (ExcelBinding{"b", "City", "Town", false}));
    EXPECT_TRUE(state().hiddenBindings().isEmpty());
    // The value of row 0 without the header, because this binding was made with showColumnName
    // off.
    EXPECT_EQ(canvas()->items()[1].textItem->content, "Oslo");

    // Binding the column again shows one parked item per call, with one undo record.
    canvas()->upDateDrawItem(true, canvas()->items()[1], false);
    canvas()->upDateDrawItem(true, canvas()->items()[0], false);
    state().syncHiddenBindings(tab_);
    // A second parked entry for City, under an id that no canvas item has. It checks that the
    // first call takes the usable entry and the second one fails.
    state().hiddenBindings().append({QStringLiteral("a2"), ExcelBinding{"a", "City", "", true}});
    const int records = int(canvas()->recordList().size());
    EXPECT_FALSE(state().restoreHiddenColumn(QStringLiteral("not-owner"), "City"));
    EXPECT_TRUE(state().restoreHiddenColumn(tab_, "City"));
    // Showing the item again can be undone in a single step.
    EXPECT_EQ(int(canvas()->recordList().size()), records + 1);
    EXPECT_TRUE(canvas()->items()[1].isShow);
    EXPECT_FALSE(canvas()->items()[0].isShow);
    EXPECT_EQ(state().bindingOf("b"), (ExcelBinding{"b", "City", "Town", false}));
    // A failed call leaves the undo records as they were.
    EXPECT_FALSE(state().restoreHiddenColumn(tab_, "City"));  // the one left names no item
    EXPECT_EQ(int(canvas()->recordList().size()), records + 1);

    // Deleting items drops their bindings; stale parked entries stay while nothing was dropped.
    state().pruneMissingBindings(tab_);
    // The entries a and a2 both stay, because no active binding was dropped this time.
    EXPECT_EQ(state().hiddenBindings().size(), 2);
    // Item c leaves the canvas. The next call drops its binding and clears a2 as well; a stays
    // parked because its item still exists, though hidden.
    canvas()->resetList({canvas()->items()[0], canvas()->items()[1]});
    state().pruneMissingBindings(tab_);
    EXPECT_EQ(state().bindings(), (QList<ExcelBinding>{{"b", "City", "Town", false}}));
    ASSERT_EQ(state().hiddenBindings().size(), 1);
    EXPECT_EQ(state().hiddenBindings().first().first, "a");
}

TEST_F(ExcelStateTest, BindingsRecoveredFromColumnNamedTexts) {
    state().beginRestore(tab_);
    state().recoverBindingsFromContent({text("t", "Name: Ann")});
    EXPECT_FALSE(state().hasBindings());  // nothing loaded
    loadCsv(kPeopleCsv);
    state().bind("bound", "City");
    DrawAttributeItem shape = text("s", "Name: x");
    // The text would match a column, but an item of this type is not considered.
    shape.editType = EditType::shape;
    // The part before the colon has to be a column name: ": Name" has nothing there and "Nope" is
    // no column. "Code:7" matches without a blank after the colon. An item that is already bound
    // keeps its column, so "bound" stays with City.
    state().recoverBindingsFromContent({text("t", "Name: Ann"), text("u", ": Name"), text("v", "Nope: 1"), shape,
                                        code("q", "Code:7"), text("bound", "Name: x")});
    // Existing bindings stay in front, and recovered ones follow in the order of the items.
    EXPECT_EQ(state().bindings(),
              (QList<ExcelBinding>{{"bound", "City", "", true}, {"t", "Name", "", true}, {"q", "Code", "", true}}));
}

TEST_F(ExcelStateTest, SelectedRowsBecomeNumberedPages) {
    const QList<DrawAttributeItem> label = {text("name", "x", 20), text("zero", "x", 0), code("code", "0"),
                                            code("bare", {}, false), text("free", "free")};
    // Without a spreadsheet there are no pages, not even one with the plain label.
    EXPECT_TRUE(ExcelContentResolver::resolvePrintPages(label, state()).isEmpty());

    QByteArray csv = "Name,Code\n";
    for (int i = 0; i < 10; ++i) {
        csv += "N" + QByteArray::number(i) + ",C" + QByteArray::number(i) + "\n";
    }
    loadCsv(csv);
    // The current row is 5, but all three selected rows are printed.
    state()._writeSelection(ExcelSelection{{2, 5, 9}, 5});
    // Without bindings every page is the label unchanged.
    for (const ExcelPrintPage& page : ExcelContentResolver::resolvePrintPages(label, state())) {
        EXPECT_EQ(page.drawInfo, label);
    }
    state().bind("name", "Name");
    // This text item has a width of 0: its content is replaced while its size stays, since there
    // is no width to wrap within.
    state().bind("zero", "Name", {}, false);
    state().bind("code", "Code", {}, false);
    state().bind("bare", "Code");
    const QList<ExcelPrintPage> pages = ExcelContentResolver::resolvePrintPages(label, state());
    ASSERT_EQ(pages.size(), 3);
    const QList<int> rows{2, 5, 9};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The page is a running number and rowIndex the row in the sheet: page 1 is row 5 and
        // shows N5 and C5.
        EXPECT_EQ(pages[i].page, i);
        EXPECT_EQ(pages[i].rowIndex, rows[i]);
        const QString n = QString::number(rows[i]);
        EXPECT_EQ(pages[i].drawInfo[0].textItem->content, "Name: N" + n);
        // The text item had no height of its own worth relying on; filling it measures one for the
        // fixed width of 20.
        EXPECT_GT(pages[i].drawInfo[0].size.height(), 0);
        EXPECT_EQ(pages[i].drawInfo[0].size.width(), 20);
        EXPECT_EQ(pages[i].drawInfo[1].textItem->content, "N" + n);
        EXPECT_EQ(pages[i].drawInfo[1].size, label[1].size);
        EXPECT_EQ(pages[i].drawInfo[2].textItem->content, "C" + n);
        EXPECT_EQ(pages[i].drawInfo[2].size, label[2].size);
        EXPECT_EQ(pages[i].drawInfo[3], label[3]);
        EXPECT_EQ(pages[i].drawInfo[4], label[4]);
    }
    // A long value wraps within the width and makes the text item taller.
    const DrawAttributeItem longer = ExcelBindingContent::apply(QString(200, QLatin1Char('W')), label[0]);
    EXPECT_GT(longer.size.height(), pages[0].drawInfo[0].size.height());
}

// The data table's questions follow the current sheet: the widths its texts were measured to, each
// cell by its column's place, and whether a row is ticked, in ascending selections as in any other.
TEST_F(ExcelStateTest, TableValuesFollowTheCurrentSheet) {
    loadCsv("A\nshort\n");
    EXPECT_EQ(state().columnWidths(std::nullopt), QList<double>{90});  // "short": 5 x 8 + 50
    // Given more room than the 90 it needs, the single column is widened to fill it.
    EXPECT_EQ(state().columnWidths(500), QList<double>{500});
    loadCsv("A,B\n" + QByteArray(100, 'x') + ",y\n");
    // 100 x 8 + 50 makes 850. One character would give 58, but the column gets 70, so narrow
    // columns have a minimum width.
    EXPECT_EQ(state().columnWidths(std::nullopt), (QList<double>{850, 70}));
    EXPECT_EQ(state().cellAt(0, 0), QString(100, QLatin1Char('x')));
    EXPECT_EQ(state().cellAt(0, 1), QStringLiteral("y"));
    // A column or row outside the sheet gives no value, which differs from an empty cell.
    EXPECT_FALSE(state().cellAt(0, 2));
    EXPECT_FALSE(state().cellAt(1, 0));
    // The search ignores the leading blank and the case, so " Y" finds the cell "y".
    state().setSearchText(QStringLiteral(" Y"));
    EXPECT_TRUE(state().isCellMatched(0, qsizetype(1)));
    EXPECT_FALSE(state().isCellMatched(0, qsizetype(0)));
    state().resetMemory();
    // After the reset there are no columns, so there are no widths to stretch either.
    EXPECT_TRUE(state().columnWidths(500).isEmpty());

    loadCsv(kPeopleCsv);
    // The second list is deliberately unsorted, since a lookup that relies on ascending order
    // would go wrong there.
    for (const QList<int>& rows : {QList<int>{0, 2, 3}, QList<int>{3, 0, 2}}) {
        state()._writeSelection(ExcelSelection{rows, 0});
        // From -1 to 4, one step beyond the rows 0 to 3 at both ends.
        for (int row = -1; row <= 4; ++row) {
            EXPECT_EQ(state().isRowSelected(row), rows.contains(row)) << row;
        }
    }
}

TEST_F(ExcelStateTest, TemplateLinkOnlyForAServerFile) {
    state().beginRestore(tab_);
    loadCsv(kPeopleCsv);
    state().bind("a", "Name");
    // A binding alone is not enough: a file that is not on the server gives no link, and the JSON
    // is an empty object.
    EXPECT_FALSE(state().excelTemplateInfo());
    EXPECT_EQ(state().excelBindingsJson(), ojson::object());
    ExcelFileModel model;
    model.id = 12;
    model.fileName = QStringLiteral("people.csv");
    model.filePath = QStringLiteral("http://files/people.csv");
    // Gives the loaded sheet a server id and URL without loading it again; the binding made before
    // is kept and now appears in the link.
    state()._applyFileModel(model);
    const auto info = state().excelTemplateInfo();
    ASSERT_TRUE(info);
    // The numeric id 12 becomes text in the link.
    EXPECT_EQ(info->fileId, "12");
    EXPECT_EQ(info->selectedColumns, QStringList{"Name"});
    EXPECT_TRUE(state().excelBindingsJson().contains("a"));
}

}  // namespace
}  // namespace qp::test
