// The spreadsheet dialog on a real label tab, offscreen: the account's file list (refresh, ticks,
// drops, upload) and the table of the open spreadsheet (row ticks by keyboard, select all, columns
// applied to the label, disconnect).
#include "quillet_pro_pc/pages/edit_main/excel/excel_data_dialog.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "editor_fixture.h"
#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"
#include "quillet_pro_pc/document/excel/excel_remote.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/panels/pattern_items_side.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"
#include "support/fuzz_replay.h"
#include "support/gzip.h"
#include "ui_kit/palette/palette.h"

namespace qp::test {
namespace {

// Each test runs against the one ExcelState behind excel() and the scripted server: SetUp clears
// the state and the file cache and routes a list of three files, then the test opens a label tab
// and builds the dialog or a single page on it. The state outlives dialogs and pages, so results
// are read from it as well as from the widgets. A test plays a change in the account by calling
// listWith again before the next refresh.
class ExcelDataDialogTest : public EditorFixture {
  protected:
    // Every control a keyboard reaches in the view has a name for assistive technology.
    static void expectNamedControls(QWidget* root) {
        // isVisibleTo asks whether a widget would show if root were shown, so pages the dialog
        // keeps hidden are passed over. Widgets without Tab focus are skipped too.
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(root) || !(widget->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
            // A fatal assertion here leaves only this helper; the calling test goes on.
            ASSERT_NE(iface, nullptr);
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
    void SetUp() override {
        EditorFixture::SetUp();
        // The state is shared through instance(), so a spreadsheet or selection from one test
        // would otherwise be there in the next.
        ExcelState::resetInstanceForTests();
        ExcelFileCache::resetForTests();
        // The records differ on purpose: a complete one, one with size 0 and no time, and one with
        // neither id nor name. The last becomes table row 2, the row that cannot be ticked.
        listWith(R"([{"id":1,"fileName":"a.xlsx","fileSize":12.5,"createTime":"yesterday"},)"
                 R"({"id":2,"fileName":"b.csv","fileSize":0},{"fileName":""}])");
    }
    void TearDown() override {
        ExcelState::resetInstanceForTests();
        EditorFixture::TearDown();
    }
    // The text is spliced into the response as it stands, so it must be a complete JSON array.
    // Calling this again changes what the next list request gets.
    void listWith(const QByteArray& records) {
        server.route("GET", "/api/printer/excel/list",
                     HttpTestResponse::json(R"({"code":200,"data":{"records":)" + records + "}}"));
    }
    // Counts what the server has recorded since the last clearRequests, so a test clears the log
    // just before the step it measures.
    int listRequests() const {
        return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [](const RecordedRequest& r) { return r.path == "/api/printer/excel/list"; }));
    }
    static ExcelState& excel() { return ExcelState::instance(); }
    // A label tab that owns a loaded 3-row spreadsheet.
    void openWithSheet(QList<DrawAttributeItem> items = {}) {
        // The sheet is loaded only after the state has come to belong to this tab; loaded earlier,
        // it would not be this tab's spreadsheet.
        open(label(50, 30, std::move(items)));
        ASSERT_TRUE(spinUntil([this] { return excel().belongsTo(tab_); }));
        // The bytes go straight into the state, with no upload route needed. Afterwards all three
        // rows are ticked and Name is the only selected column, which the tests below start from.
        await(excel().loadBytes("Name,Code,City\nAnn,A1,Oslo\nBob,B2,Rome\nCid,C3,Kyiv\n", "s.csv"));
    }
};

TEST(ExcelFileListFormatTest, SizesTimesAndExtensions) {
    EXPECT_EQ(ExcelFileListPage::formatSize(12.5), "12.5 KB");
    // Sizes come in KB and change to MB from 1024 on: 1536 / 1024 = 1.50.
    EXPECT_EQ(ExcelFileListPage::formatSize(1536), "1.50 MB");
    // The unit is chosen before rounding: 1023.96 is below 1024, so it stays in KB even though one
    // decimal rounds it to 1024.0.
    EXPECT_EQ(ExcelFileListPage::formatSize(1023.96), "1024.0 KB");
    EXPECT_EQ(ExcelFileListPage::formatSize(1024), "1.00 MB");
    // A size of zero is treated like a missing one; the table then puts "-" in the cell.
    EXPECT_EQ(ExcelFileListPage::formatSize(0), "");
    EXPECT_EQ(ExcelFileListPage::formatSize(std::nullopt), "");
    // Text that is no date is passed through unchanged rather than dropped.
    EXPECT_EQ(ExcelFileListPage::formatCreateTime(QString("yesterday")), "yesterday");
    EXPECT_EQ(ExcelFileListPage::formatCreateTime(std::nullopt), "");
    // The expected text is converted to local time here as well, so the check holds in whatever
    // time zone the test runs.
    const QDateTime utc(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_EQ(ExcelFileListPage::formatCreateTime(QString("2024-01-02T03:04:05Z")),
              utc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
    for (const char* yes : {"a.XLSX", "/x/b.xls", "c.ods", "d.csv"}) {
        EXPECT_TRUE(ExcelFileListPage::isExcelFile(yes)) << yes;
    }
    EXPECT_FALSE(ExcelFileListPage::isExcelFile("e.pdf"));
    // A Windows path must lose its folders on other platforms too, so both separators are tried.
    EXPECT_EQ(ExcelDataDialog::fileNameOf("C:\\data\\list.xlsx"), "list.xlsx");
    EXPECT_EQ(ExcelDataDialog::fileNameOf("/tmp/a/b.csv"), "b.csv");
}

TEST_F(ExcelDataDialogTest, FileListRefreshKeepsTicksOfListedFilesAndUploadsTheFirstDroppedSheet) {
    open(label(50, 30));
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    // The qualified name calls QWidget's own show, whatever show the dialog class declares.
    dialog.QWidget::show();
    // There is no wait here: once the dialog is built, the state must already belong to its tab.
    EXPECT_TRUE(excel().belongsTo(tab_));
    auto* page = dynamic_cast<ExcelFileListPage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    // Both conditions matter: the list must have arrived and its loading must be over before ticks
    // are set and another refresh starts.
    ASSERT_TRUE(spinUntil([&] { return excel().remoteFiles().size() == 3 && !excel().isLoading(); }));
    QTableWidget* table = page->table();
    ASSERT_TRUE(spinUntil([&] { return table->rowCount() == 3; }));
    EXPECT_EQ(table->item(0, 2)->text(), "12.5 KB");
    EXPECT_EQ(table->item(1, 2)->text(), "-");
    EXPECT_EQ(table->item(0, 3)->text(), "yesterday");
    // Without an id there is nothing to delete by, so this row offers no check box.
    EXPECT_FALSE(table->item(2, 0)->flags() & Qt::ItemIsUserCheckable);
    expectNamedControls(&dialog);

    table->item(0, 0)->setCheckState(Qt::Checked);
    table->item(1, 0)->setCheckState(Qt::Checked);
    // Ticks are kept as file ids, not row numbers, which lets them survive a refresh that moves
    // rows.
    EXPECT_EQ(page->checkedIds(), (QSet<qint64>{1, 2}));
    EXPECT_FALSE(page->allChecked());  // the file without id cannot be ticked
    // File 1 is gone from the account. Of the ticks {1, 2} only 2 is still listed, so the refresh
    // must leave {2}.
    listWith(R"([{"id":2,"fileName":"b.csv"}])");
    await(page->refreshFiles());
    EXPECT_EQ(page->checkedIds(), QSet<qint64>{2});
    EXPECT_TRUE(dialog.findChild<QPushButton*>("ExcelDeleteChecked")->isEnabled());
    EXPECT_TRUE(page->allChecked());

    // A row's own delete button asks first, then deletes that one file.
    server.route("DELETE", "/api/printer/excel/delete/2", HttpTestResponse::json(R"({"code":200})"));
    auto* remove = qobject_cast<QToolButton*>(table->cellWidget(0, 4));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), translate("Delete this file"));
    // The list is emptied before the click, so that a list request following the delete already
    // finds the file gone.
    listWith("[]");
    remove->click();
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    pressIn(topDialog(), "confirmButton");
    ASSERT_TRUE(spinUntil([&] { return excel().remoteFiles().isEmpty() && !excel().isLoading(); }));
    EXPECT_TRUE(page->checkedIds().isEmpty());
    // The request log was not cleared in this test, so this covers everything since the start:
    // ticking, refreshing and opening the question sent no DELETE.
    EXPECT_EQ(std::count_if(server.requests().cbegin(), server.requests().cend(),
                            [](const RecordedRequest& r) { return r.method == "DELETE"; }),
              1);

    // Only the first spreadsheet among dropped files goes up.
    const QString second = dir_.filePath("second.csv");
    const QString third = dir_.filePath("third.csv");
    writeFile(second, "Name\nZed\n");
    writeFile(third, "Other\n1\n");
    // The id arrives as a number and is held by the state as text, hence the comparison with "5"
    // below.
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":200,"data":{"id":5}})"));
    // first.pdf is never written to disk; its extension alone rules it out. second.csv is then the
    // first match and third.csv is left alone.
    page->handleDroppedPaths({dir_.filePath("first.pdf"), second, third});
    ASSERT_TRUE(spinUntil([&] { return excel().hasExcel(); }));
    const auto posts = std::count_if(server.requests().cbegin(), server.requests().cend(),
                                     [](const RecordedRequest& r) { return r.method == "POST"; });
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(excel().filePath(), second);
    EXPECT_EQ(excel().fileId(), "5");
    // The dialog turns to the table once the file is open.
    EXPECT_TRUE(spinUntil([&] { return dynamic_cast<ExcelDataTablePage*>(dialog.currentPage()) != nullptr; }));
    EXPECT_TRUE(dialog.titleText().endsWith(QStringLiteral("  \u00B7  second.csv")));
    // Lets the work still in progress end before the dialog, a local object, is destroyed.
    EXPECT_TRUE(spinUntil([&] { return !excel().isLoading(); }));
}

TEST_F(ExcelDataDialogTest, SilentRefreshMakesAtMostFourRequestsAndKeepsListAndTicks) {
    open(label(50, 30));
    // The page works without a dialog around it; it starts loading the list by itself, and its
    // callback has nothing to do here.
    ExcelFileListPage page(tab_, [] {});
    ASSERT_TRUE(spinUntil([&] { return excel().remoteFiles().size() == 3 && !excel().isLoading(); }));
    page.toggleChecked(1, true);
    // The waits between attempts pass at once here; their length belongs to the retry policy.
    ExcelNetworkRecovery::instance().setWait([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
    server.route("GET", "/api/printer/excel/list", HttpTestResponse{500, {}, {}, "down"});
    server.clearRequests();
    clearToast();
    await(page.refreshFiles());
    // Four in all: the first attempt and three repeats, each answered with status 500.
    EXPECT_EQ(listRequests(), 4);
    // A failed refresh must not be mistaken for an empty account: the list, the ticks and the
    // table rows stay as the last good answer left them, and no toast appears.
    EXPECT_EQ(excel().remoteFiles().size(), 3);
    EXPECT_EQ(page.checkedIds(), QSet<qint64>{1});
    EXPECT_EQ(page.table()->rowCount(), 3);
    EXPECT_TRUE(toastText().isEmpty());
    EXPECT_FALSE(excel().isLoading());
    // A later refresh starts its own four attempts, and one that succeeds stops there.
    listWith(R"([{"id":1,"fileName":"a.xlsx"}])");
    server.clearRequests();
    await(page.refreshFiles());
    EXPECT_EQ(listRequests(), 1);
    EXPECT_EQ(page.checkedIds(), QSet<qint64>{1});
    // The recovery object is shared, so the instant wait is taken out again before other tests use
    // it.
    ExcelNetworkRecovery::instance().setWait({});
}

TEST_F(ExcelDataDialogTest, TableKeepsItsScrollPositionsForTheSameFileOnly) {
    open(label(50, 30));
    // Both uploads below are answered with the same id 5, so telling second.csv from first.csv
    // cannot rest on the id alone.
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":200,"data":{"id":5}})"));
    // Wide enough to scroll sideways, long enough to scroll down.
    const auto sheet = [](const QByteArray& word) {
        QByteArray csv;
        for (int c = 0; c < 12; ++c) {
            csv += (c ? "," : "") + word + " column " + QByteArray::number(c);
        }
        csv += '\n';
        for (int r = 0; r < 300; ++r) {
            for (int c = 0; c < 12; ++c) {
                csv += (c ? "," : "") + word + " value of a rather wide cell " + QByteArray::number(r);
            }
            csv += '\n';
        }
        return csv;
    };
    const QString first = dir_.filePath("first.csv");
    const QString second = dir_.filePath("second.csv");
    writeFile(first, sheet("first"));
    writeFile(second, sheet("second"));
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    // The page is looked up at each use because the dialog replaces its pages; a pointer kept from
    // before a change of file would be stale.
    const auto tablePage = [&] { return dynamic_cast<ExcelDataTablePage*>(dialog.currentPage()); };
    // Expects the file list to be the current page. It returns once the table page is visible and
    // pending events are handled, so that the scroll bars have their ranges.
    const auto upload = [&](const QString& path) {
        auto* list = dynamic_cast<ExcelFileListPage*>(dialog.currentPage());
        ASSERT_NE(list, nullptr);
        await(list->uploadFromPath(path));
        ASSERT_TRUE(spinUntil([&] { return tablePage() && tablePage()->isVisible(); }));
        QCoreApplication::processEvents();
    };
    upload(first);
    QTableView* view = tablePage()->view();
    ASSERT_GT(view->horizontalScrollBar()->maximum(), 0);
    // A scroll bar clamps what it is given, so its range must exceed 40 for the positions 40 and
    // 41 used below to be reached.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 40);
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 2);
    view->verticalScrollBar()->setValue(40);
    const int across = view->horizontalScrollBar()->value();
    // The dialog holds the positions, one key for each direction, and they are up to date as soon
    // as a bar moves. That is why they outlast the page.
    EXPECT_EQ(dialog.scrollPositions().value(ExcelDataTablePage::kHorizontalScrollKey), across);
    EXPECT_EQ(dialog.scrollPositions().value(ExcelDataTablePage::kRowsScrollKey), 40);
    // Scrolling the rows does not move the table sideways.
    view->verticalScrollBar()->setValue(41);
    view->verticalScrollBar()->setValue(40);
    EXPECT_EQ(view->horizontalScrollBar()->value(), across);

    // Back to the file list and the same file again: a fresh page at the remembered positions.
    dialog.findChild<QPushButton*>("ExcelChangeFile")->click();
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<ExcelFileListPage*>(dialog.currentPage()) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return !excel().isLoading(); }));
    upload(first);
    // The view is a new object, so the positions checked next come from what the dialog remembered
    // and not from a widget it kept.
    ASSERT_NE(tablePage()->view(), view);
    view = tablePage()->view();
    EXPECT_EQ(view->horizontalScrollBar()->value(), across);
    EXPECT_EQ(view->verticalScrollBar()->value(), 40);

    // Another file starts at the top.
    dialog.findChild<QPushButton*>("ExcelChangeFile")->click();
    ASSERT_TRUE(spinUntil([&] { return dynamic_cast<ExcelFileListPage*>(dialog.currentPage()) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return !excel().isLoading(); }));
    upload(second);
    view = tablePage()->view();
    // The remembered values are still from first.csv, across and 40; they must not be applied to
    // this sheet.
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(ExcelDataDialogTest, PaletteEntryOpensTheDialogForItsTabWhichOwnsFileDropsWhileOpen) {
    open(label(50, 30));
    // The shipped palette leaves the entry out; the entry itself opens the dialog for its tab.
    for (const PatternItemsSideModel& entry : PatternItemsSideModel::entries()) {
        EXPECT_NE(entry.title, "Excel");
    }
    const PatternItemsSideModel entry = PatternItemsSideModel::excel();
    EXPECT_EQ(entry.title, "Excel");
    ASSERT_TRUE(entry.action);
    // Noted before the dialog opens, because closing must give back exactly this owner, including
    // the case of none. The check after it makes sure the later change of owner is a real change.
    const std::optional<QString> before = DropTargetGuard::activeOwner().value();
    ASSERT_NE(before, QString("excelDataDialog"));
    entry.action(screens_.last().data());
    ASSERT_TRUE(spinUntil([] {
        return topDialog() && PDialog::shownTitle(topDialog()) == translate(QStringLiteral("Excel data source"));
    }));
    EXPECT_TRUE(excel().belongsTo(tab_));
    EXPECT_EQ(DropTargetGuard::activeOwner().value(), QString("excelDataDialog"));
    ASSERT_NE(topDialog()->findChild<ExcelDataDialog*>(), nullptr);
    // The first load of the file list ends before the dialog is closed, so no request is left
    // running for a page that is going away.
    ASSERT_TRUE(spinUntil([] { return !excel().isLoading(); }));
    topDialog()->pop();
    ASSERT_TRUE(spinUntil([] { return topDialog() == nullptr; }));
    // Closed, the drops go back to their previous owner.
    EXPECT_TRUE(spinUntil([&] { return DropTargetGuard::activeOwner().value() == before; }));
}

TEST_F(ExcelDataDialogTest, DroppingNoSpreadsheetWarns) {
    open(label(50, 30));
    ExcelFileListPage page(tab_, [] {});
    clearToast();
    // The file does not exist and need not: the extension is judged before anything is read.
    page.handleDroppedPaths({dir_.filePath("only.pdf")});
    EXPECT_EQ(toastText(), translate("Please drag an Excel file in .xlsx / .xls / .ods / .csv format"));
    EXPECT_FALSE(excel().hasExcel());
}

TEST_F(ExcelDataDialogTest, OpenSpreadsheetShowsTheTableAtOnceWithoutARequest) {
    openWithSheet();
    // Cleared after the sheet is loaded, so that the count below belongs to the dialog alone.
    server.clearRequests();
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    // The first page is chosen while the dialog is built: with a spreadsheet open it is the table,
    // without a wait and without the file list in between.
    auto* page = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(listRequests(), 0);
    EXPECT_EQ(page->view()->verticalHeader()->defaultSectionSize(), 32);
    EXPECT_EQ(page->view()->horizontalHeader()->height(), 34);
    // Column 0 of the view holds the ticks, so the sheet's own columns start at 1.
    EXPECT_EQ(page->view()->columnWidth(0), 56);
    EXPECT_EQ(page->sheetBox()->currentText(), excel().sheetName());
    EXPECT_EQ(page->selectedColumns(), QStringList{"Name"});
    expectNamedControls(&dialog);
}

// Each cell shows its own column's text: in a sheet whose first data row has a cell past the names
// (under a made-up name) that the others lack, and in the 16,384 columns of a wide header (whose
// widths once took seconds at every resize); the search colours the matching cells.
TEST_F(ExcelDataDialogTest, TableShowsEachCellUnderItsColumn) {
    open(label(50, 30));
    ASSERT_TRUE(spinUntil([this] { return excel().belongsTo(tab_); }));
    // Reads a cell through the model, without scrolling it into view. The column counts the tick
    // column: sheet column n is at n + 1.
    const auto shown = [](QTableView* view, int row, int column, int role = Qt::DisplayRole) {
        return view->model()->data(view->model()->index(row, column), role);
    };
    {
        // Number rows: the row of names stays the header. A long text shows its first characters
        // and is whole in its tooltip.
        await(excel().loadBytes("Name,Code,City\n1,2,3,4\n5,6,\"" + QByteArray(5000, 'x') + "\"\n", "extra.csv"));
        ExcelDataDialog dialog(tab_);
        dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
        dialog.QWidget::show();
        auto* page = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage());
        ASSERT_NE(page, nullptr);
        // The first data row has four values under three names. The fourth gets a column of its
        // own, which makes 4 sheet columns and the tick column.
        ASSERT_EQ(page->view()->model()->columnCount(), 5);
        EXPECT_EQ(excel().columns(), (QStringList{"Name", "Code", "City", "列4"}));
        EXPECT_EQ(shown(page->view(), 0, 4).toString(), "4");
        EXPECT_EQ(shown(page->view(), 1, 2).toString(), "6");
        // This row ends after three values. The missing fourth is drawn as nothing, but assistive
        // technology is given "-" so that the cell is not silent.
        EXPECT_EQ(shown(page->view(), 1, 4).toString(), "");
        EXPECT_EQ(shown(page->view(), 1, 4, Qt::AccessibleTextRole).toString(), "-");
        EXPECT_EQ(shown(page->view(), 1, 3).toString(), QString(ExcelRowsModel::kShownCharacters, QLatin1Char('x')));
        EXPECT_EQ(shown(page->view(), 1, 3, Qt::ToolTipRole).toString(), QString(5000, QLatin1Char('x')));
    }
    await(excel().loadBytes(
        inflateGzip(fixtureBytes(QStringLiteral("spreadsheets/regressions/csv-wide-header-column-widths-hang.csv.gz"))),
        "wide.csv"));
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    auto* page = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    QTableView* view = page->view();
    // 16,384 sheet columns and the tick column.
    ASSERT_EQ(view->model()->columnCount(), 16385);
    // A change of size makes the view lay out its columns again, the step that was slow with a
    // header this wide.
    dialog.resize(ExcelDataDialog::kWidth + 40, ExcelDataDialog::kHeight);
    QCoreApplication::processEvents();
    // By the sum on the next line, two characters would give 2 x 8 + 50 = 66; the column is held
    // at 70 instead.
    EXPECT_EQ(view->columnWidth(1), 70);      // "c0" over "1"
    EXPECT_EQ(view->columnWidth(16384), 98);  // "c16383", 6 x 8 + 50
    EXPECT_EQ(shown(view, 99, 1).toString(), "1");
    EXPECT_EQ(shown(view, 99, 16384).toString(), "");
    // The blanks around the search text are ignored: " 1 " finds the cell "1", while the cell
    // beside it keeps its usual colour.
    page->searchField()->setText(QStringLiteral(" 1 "));
    EXPECT_EQ(shown(view, 0, 1, Qt::ForegroundRole).value<QColor>(), QColor(Palette::kSearchMatch));
    EXPECT_NE(shown(view, 0, 2, Qt::ForegroundRole).value<QColor>(), QColor(Palette::kSearchMatch));
}

TEST_F(ExcelDataDialogTest, TableRowsByKeyboardSelectAllAndConfirm) {
    openWithSheet({textItem("keep", "keep")});
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    auto* page = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    QTableView* view = page->view();

    // Space on any cell of a row ticks or unticks it; Return on a selected row makes it current.
    view->setFocus();
    // All rows start ticked, so the first Space takes row 1 out of {0, 1, 2}.
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(excel().selectedRows(), (QList<int>{0, 2}));
    view->setCurrentIndex(view->model()->index(1, 2));
    QTest::keyClick(view, Qt::Key_Space);
    // Row 1 was ticked last and still stands in the middle: the selection is reported in row
    // order, not in the order of ticking.
    EXPECT_EQ(excel().selectedRows(), (QList<int>{0, 1, 2}));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(excel().selectedRows(), (QList<int>{0, 2}));
    // Ctrl+Space ticks the current cell's column, twice unticks it; nothing reaches the label yet.
    const int untouched = records();
    // View column 3 is City, since column 0 holds the ticks.
    view->setCurrentIndex(view->model()->index(0, 3));
    QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(page->selectedColumns(), (QStringList{"Name", "City"}));
    QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(page->selectedColumns(), QStringList{"Name"});
    EXPECT_EQ(records(), untouched);
    EXPECT_FALSE(excel().hasBindings());
    view->setCurrentIndex(view->model()->index(2, 1));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(excel().currentRow(), 2);
    view->setCurrentIndex(view->model()->index(1, 1));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(excel().currentRow(), 2);  // an unticked row does not become current

    // On the tick column Ctrl+Space is the select-all button: not everything selected gives everything.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(excel().selectedRowCount(), 3);
    EXPECT_EQ(page->selectedColumns(), (QStringList{"Name", "Code", "City"}));
    page->toggleAllSelection();  // everything: row 0 and the first column
    EXPECT_EQ(excel().selectedRows(), QList<int>{0});
    // Row 2 was current until now. It is no longer ticked, so the current row moves to row 0, the
    // one that is left.
    EXPECT_EQ(excel().currentRow(), 0);
    EXPECT_EQ(page->selectedColumns(), QStringList{"Name"});

    // Name was the only selected column, so this leaves none and the apply is refused with a
    // toast, changing nothing.
    page->toggleColumn("Name");
    clearToast();
    EXPECT_FALSE(page->applyColumnSelection());
    EXPECT_EQ(toastText(), translate("Please select at least one column"));
    // City is ticked before Code on purpose: the bound columns below must come out in sheet order,
    // Code first.
    page->toggleColumn("City");
    page->toggleColumn("Code");
    // Columns are chosen again by now, so it is the missing row that stops the apply this time.
    excel().clearRowSelection();
    EXPECT_FALSE(page->applyColumnSelection());
    EXPECT_EQ(toastText(), translate("Please select at least one row"));
    excel().toggleRowSelection(1);
    const int before = records();
    EXPECT_TRUE(page->applyColumnSelection());
    // One record for each of the two columns that got an item.
    EXPECT_EQ(records(), before + 2);
    EXPECT_EQ(excel().boundColumns(), (QStringList{"Code", "City"}));

    // Unticking Code and ticking Name: the item for Name is added before Code's item is hidden, so
    // the new item lands below Code's item as it still stood; City stays.
    const QString codeItem = excel().bindingsOfColumn("Code").first().drawItemId;
    const double codeBottom = item(codeItem).origin.y() + item(codeItem).size.height();
    page->toggleColumn("Code");
    page->toggleColumn("Name");
    EXPECT_TRUE(page->applyColumnSelection());
    // Two more records: one for adding the item of Name, one for hiding the item of Code. City was
    // bound already and adds none.
    EXPECT_EQ(records(), before + 4);
    EXPECT_EQ(excel().boundColumns(), (QStringList{"Name", "City"}));
    const QString nameItem = excel().bindingsOfColumn("Name").first().drawItemId;
    // The small tolerance allows for rounding in the sums of positions.
    EXPECT_GE(item(nameItem).origin.y(), codeBottom - 1e-6);
    // Unticking a column hides its item and keeps it in the label, so it still counts among the
    // items below.
    EXPECT_FALSE(item(codeItem).isShow);

    // Disconnect keeps the items and clears the state and its snapshot.
    const int items = int(state()->items().size());
    // The snapshot must exist at this point, or its absence after the disconnect would prove
    // nothing.
    ASSERT_TRUE(ExcelBindingStorage::load(tab_));
    // The task is kept and awaited only after the button is pressed: it waits for the answer to
    // its question, so awaiting it here would never end.
    auto detaching = page->confirmDetach();
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    pressIn(topDialog(), "confirmButton");
    await(std::move(detaching));
    EXPECT_FALSE(excel().hasExcel());
    EXPECT_FALSE(excel().hasBindings());
    EXPECT_FALSE(ExcelBindingStorage::load(tab_));
    EXPECT_EQ(int(state()->items().size()), items);
    EXPECT_TRUE(spinUntil([&] { return dynamic_cast<ExcelFileListPage*>(dialog.currentPage()) != nullptr; }));
}

// In languages whose words run long, or right to left, the dialog's header and both pages are
// translated as the language changes and draw their texts inside their widgets.
TEST_F(ExcelDataDialogTest, HeaderAndPagesFitInLongerLanguages) {
    // The flag is static and outlives the test, so its earlier value is put back at the end.
    const bool mounted = TranslationScope::isRootViewMounted();
    TranslationScope::setRootViewMounted(true);  // texts are looked up as under the root view
    openWithSheet();
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    ASSERT_NE(dynamic_cast<ExcelDataTablePage*>(dialog.currentPage()), nullptr);
    // The dialog is built once, in English. A title that still equals this text after a change of
    // language was not translated again.
    const QString english = dialog.titleText();
    inLongerLanguages([&](const std::string& name) {
        EXPECT_NE(dialog.titleText(), english) << name;
        EXPECT_EQ(overflowingLabels(&dialog), QStringList()) << name << " table page";
    });
    TranslationScope::setRootViewMounted(mounted);
}

// The dialog drawn by an X server and captured from the screen (artifacts/excel_*_xvfb.png).
class ExcelDataDialogXvfb : public ExcelDataDialogTest {
  protected:
    // A skip in SetUp keeps the test body from running, while TearDown still does. It also returns
    // from here, so without an X server no artifact folder is made.
    void SetUp() override {
        ExcelDataDialogTest::SetUp();
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "needs an X server (ctest -R quillet_pro_pc.xvfb)";
        }
        QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    }
    // Pending events are handled first so that the latest state is painted. The picture is read
    // from the screen, not rendered by the widget, and is turned into a format without alpha so
    // that colours compare exactly.
    static QImage grab(QWidget& window) {
        QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(ExcelDataDialogXvfb, FileListAndTableAsDrawnOnScreen) {
    open(label(50, 30));
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    // Until the window is exposed, the screen holds nothing of it to capture.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dynamic_cast<ExcelFileListPage*>(dialog.currentPage());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(spinUntil([&] { return list->table()->rowCount() == 3 && !excel().isLoading(); }));
    const QImage files = grab(dialog);
    EXPECT_TRUE(files.save(QStringLiteral(QP_ARTIFACT_DIR "/excel_file_list_xvfb.png")));
    // Widget positions are in logical pixels and the picture is in device pixels, so each
    // coordinate is multiplied by this: at a ratio of 1.5, x = 10 is read at pixel 15.
    const qreal ratio = dialog.devicePixelRatioF();
    EXPECT_EQ(files.size(), QSize(qRound(ExcelDataDialog::kWidth * ratio), qRound(ExcelDataDialog::kHeight * ratio)));
    // The file rows are drawn where the table says: the first row's name cell is not blank.
    const QRect nameCell = list->table()->visualItemRect(list->table()->item(0, 1));
    // The cell's rectangle is relative to the table's viewport, so it is mapped to the dialog,
    // whose top left corner is the picture's origin.
    const QPoint nameAt = list->table()->viewport()->mapTo(&dialog, nameCell.topLeft());
    // Scans one line of pixels at half the cell's height and stops at the first dark one. A grey
    // value below 160 counts as ink of the text.
    bool inked = false;
    for (int x = 0; x < nameCell.width() && !inked; ++x) {
        const QRgb pixel =
            files.pixel(qRound((nameAt.x() + x) * ratio), qRound((nameAt.y() + nameCell.height() / 2) * ratio));
        inked = qGray(pixel) < 160;
    }
    EXPECT_TRUE(inked) << "the file name is not on the screen";

    // The sheet is loaded into the state behind the dialog's back; the dialog has to notice and
    // turn to the table by itself.
    await(excel().loadBytes("Name,Code,City\nAnn,A1,Oslo\nBob,B2,Rome\nCid,C3,Kyiv\n", "s.csv"));
    ExcelDataTablePage* table = nullptr;
    // The condition also assigns, so table holds the page that ended the wait.
    ASSERT_TRUE(
        spinUntil([&] { return (table = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage())) != nullptr; }));
    // Only a ticked row can become current; after loading all of them are ticked, so this
    // succeeds.
    ASSERT_TRUE(excel().setCurrentRow(1));
    ASSERT_TRUE(spinUntil([&] { return table->isVisible(); }));
    const QImage rows = grab(dialog);
    EXPECT_TRUE(rows.save(QStringLiteral(QP_ARTIFACT_DIR "/excel_data_table_xvfb.png")));
    // The current row carries its green tint on the screen, the others do not.
    const auto tintAt = [&](int row) {
        const QRect cell = table->view()->visualRect(table->view()->model()->index(row, 3));
        const QPoint at = table->view()->viewport()->mapTo(&dialog, cell.topRight() + QPoint(-3, 3));
        return QColor(rows.pixel(qRound(at.x() * ratio), qRound(at.y() * ratio)));
    };
    EXPECT_EQ(tintAt(1), QColor(0xE6F7F1)) << tintAt(1).name().toStdString();
    // Row 0 is ticked as well, so the tint must mark the current row and not every ticked one.
    EXPECT_NE(tintAt(0), QColor(0xE6F7F1));
}

}  // namespace
}  // namespace qp::test
