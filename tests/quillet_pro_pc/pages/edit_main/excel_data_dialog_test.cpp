// The spreadsheet dialog on a real label tab, offscreen: the account's file list (refresh, ticks,
// drops, upload) and the table of the open spreadsheet (row ticks by keyboard, select all, columns
// applied to the label, disconnect).
#include "quillet_pro_pc/pages/edit_main/excel/excel_data_dialog.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include "editor_fixture.h"
#include "quillet_pro_pc/utils/excel/excel_binding_storage.h"
#include "quillet_pro_pc/utils/excel/excel_remote.h"
#include "quillet_pro_pc/utils/excel/excel_state.h"

namespace qp::test {
namespace {

class ExcelDataDialogTest : public EditorFixture {
  protected:
    // Every control a keyboard reaches in the view has a name for assistive technology.
    static void expectNamedControls(QWidget* root) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(root) || !(widget->focusPolicy() & Qt::TabFocus)) {
                continue;
            }
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(iface, nullptr);
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
    void SetUp() override {
        EditorFixture::SetUp();
        ExcelState::resetInstanceForTests();
        ExcelFileCache::resetForTests();
        listWith(R"([{"id":1,"fileName":"a.xlsx","fileSize":12.5,"createTime":"yesterday"},)"
                 R"({"id":2,"fileName":"b.csv","fileSize":0},{"fileName":""}])");
    }
    void TearDown() override {
        ExcelState::resetInstanceForTests();
        EditorFixture::TearDown();
    }
    void listWith(const QByteArray& records) {
        server.route("GET", "/api/printer/excel/list",
                     HttpTestResponse::json(R"({"code":200,"data":{"records":)" + records + "}}"));
    }
    int listRequests() const {
        return int(std::count_if(server.requests().cbegin(), server.requests().cend(),
                                 [](const RecordedRequest& r) { return r.path == "/api/printer/excel/list"; }));
    }
    static ExcelState& excel() { return ExcelState::instance(); }
    // A label tab that owns a loaded 3-row spreadsheet.
    void openWithSheet(QList<DrawAttributeItem> items = {}) {
        open(label(50, 30, std::move(items)));
        ASSERT_TRUE(spinUntil([this] { return excel().belongsTo(tab_); }));
        await(excel().loadBytes("Name,Code,City\nAnn,A1,Oslo\nBob,B2,Rome\nCid,C3,Kyiv\n", "s.csv"));
    }
};

TEST(ExcelFileListFormatTest, SizesTimesAndExtensions) {
    EXPECT_EQ(ExcelFileListPage::formatSize(12.5), "12.5 KB");
    EXPECT_EQ(ExcelFileListPage::formatSize(1536), "1.50 MB");
    EXPECT_EQ(ExcelFileListPage::formatSize(1023.96), "1024.0 KB");
    EXPECT_EQ(ExcelFileListPage::formatSize(1024), "1.00 MB");
    EXPECT_EQ(ExcelFileListPage::formatSize(0), "");
    EXPECT_EQ(ExcelFileListPage::formatSize(std::nullopt), "");
    EXPECT_EQ(ExcelFileListPage::formatCreateTime(QString("yesterday")), "yesterday");
    EXPECT_EQ(ExcelFileListPage::formatCreateTime(std::nullopt), "");
    const QDateTime utc(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
    EXPECT_EQ(ExcelFileListPage::formatCreateTime(QString("2024-01-02T03:04:05Z")),
              utc.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
    for (const char* yes : {"a.XLSX", "/x/b.xls", "c.ods", "d.csv"}) {
        EXPECT_TRUE(ExcelFileListPage::isExcelFile(yes)) << yes;
    }
    EXPECT_FALSE(ExcelFileListPage::isExcelFile("e.pdf"));
    EXPECT_EQ(ExcelDataDialog::fileNameOf("C:\\data\\list.xlsx"), "list.xlsx");
    EXPECT_EQ(ExcelDataDialog::fileNameOf("/tmp/a/b.csv"), "b.csv");
}

TEST_F(ExcelDataDialogTest, FileListRefreshKeepsTicksOfListedFilesAndUploadsTheFirstDroppedSheet) {
    open(label(50, 30));
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    EXPECT_TRUE(excel().belongsTo(tab_));
    auto* page = dynamic_cast<ExcelFileListPage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(spinUntil([&] { return excel().remoteFiles().size() == 3 && !excel().isLoading(); }));
    QTableWidget* table = page->table();
    ASSERT_TRUE(spinUntil([&] { return table->rowCount() == 3; }));
    EXPECT_EQ(table->item(0, 2)->text(), "12.5 KB");
    EXPECT_EQ(table->item(1, 2)->text(), "-");
    EXPECT_EQ(table->item(0, 3)->text(), "yesterday");
    EXPECT_FALSE(table->item(2, 0)->flags() & Qt::ItemIsUserCheckable);
    expectNamedControls(&dialog);

    table->item(0, 0)->setCheckState(Qt::Checked);
    table->item(1, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(page->checkedIds(), (QSet<qint64>{1, 2}));
    EXPECT_FALSE(page->allChecked());  // the file without id cannot be ticked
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
    listWith("[]");
    remove->click();
    ASSERT_TRUE(spinUntil([] { return topDialog() != nullptr; }));
    pressIn(topDialog(), "confirmButton");
    ASSERT_TRUE(spinUntil([&] { return excel().remoteFiles().isEmpty() && !excel().isLoading(); }));
    EXPECT_TRUE(page->checkedIds().isEmpty());
    EXPECT_EQ(std::count_if(server.requests().cbegin(), server.requests().cend(),
                            [](const RecordedRequest& r) { return r.method == "DELETE"; }),
              1);

    // Only the first spreadsheet among dropped files goes up.
    const QString second = dir_.filePath("second.csv");
    const QString third = dir_.filePath("third.csv");
    writeFile(second, "Name\nZed\n");
    writeFile(third, "Other\n1\n");
    server.route("POST", "/api/printer/excel/import", HttpTestResponse::json(R"({"code":200,"data":{"id":5}})"));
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
    EXPECT_TRUE(spinUntil([&] { return !excel().isLoading(); }));
}

TEST_F(ExcelDataDialogTest, DroppingNoSpreadsheetWarns) {
    open(label(50, 30));
    ExcelFileListPage page(tab_, [] {});
    clearToast();
    page.handleDroppedPaths({dir_.filePath("only.pdf")});
    EXPECT_EQ(toastText(), translate("Please drag an Excel file in .xlsx / .xls / .ods / .csv format"));
    EXPECT_FALSE(excel().hasExcel());
}

TEST_F(ExcelDataDialogTest, OpenSpreadsheetShowsTheTableAtOnceWithoutARequest) {
    openWithSheet();
    server.clearRequests();
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    auto* page = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(listRequests(), 0);
    EXPECT_EQ(page->view()->verticalHeader()->defaultSectionSize(), 32);
    EXPECT_EQ(page->view()->horizontalHeader()->height(), 34);
    EXPECT_EQ(page->view()->columnWidth(0), 56);
    EXPECT_EQ(page->sheetBox()->currentText(), excel().sheetName());
    EXPECT_EQ(page->selectedColumns(), QStringList{"Name"});
    expectNamedControls(&dialog);
}

TEST_F(ExcelDataDialogTest, TableRowsByKeyboardSelectAllAndConfirm) {
    openWithSheet({textItem("keep", "keep")});
    ExcelDataDialog dialog(tab_);
    dialog.resize(ExcelDataDialog::kWidth, ExcelDataDialog::kHeight);
    dialog.QWidget::show();
    auto* page = dynamic_cast<ExcelDataTablePage*>(dialog.currentPage());
    ASSERT_NE(page, nullptr);
    QTableView* view = page->view();

    // Space on a row's tick unticks it; Return on a selected row makes it current.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(excel().selectedRows(), (QList<int>{0, 2}));
    view->setCurrentIndex(view->model()->index(2, 1));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(excel().currentRow(), 2);
    view->setCurrentIndex(view->model()->index(1, 1));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(excel().currentRow(), 2);  // an unticked row does not become current

    page->toggleAllSelection();  // not everything selected: everything
    EXPECT_EQ(excel().selectedRowCount(), 3);
    EXPECT_EQ(page->selectedColumns(), (QStringList{"Name", "Code", "City"}));
    page->toggleAllSelection();  // everything: row 0 and the first column
    EXPECT_EQ(excel().selectedRows(), QList<int>{0});
    EXPECT_EQ(excel().currentRow(), 0);
    EXPECT_EQ(page->selectedColumns(), QStringList{"Name"});

    page->toggleColumn("Name");
    clearToast();
    EXPECT_FALSE(page->applyColumnSelection());
    EXPECT_EQ(toastText(), translate("Please select at least one column"));
    page->toggleColumn("City");
    page->toggleColumn("Code");
    excel().clearRowSelection();
    EXPECT_FALSE(page->applyColumnSelection());
    EXPECT_EQ(toastText(), translate("Please select at least one row"));
    excel().toggleRowSelection(1);
    const int before = records();
    EXPECT_TRUE(page->applyColumnSelection());
    EXPECT_EQ(records(), before + 2);
    EXPECT_EQ(excel().boundColumns(), (QStringList{"Code", "City"}));

    // Disconnect keeps the items and clears the state and its snapshot.
    const int items = int(state()->items().size());
    ASSERT_TRUE(ExcelBindingStorage::load(tab_));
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

}  // namespace
}  // namespace qp::test
