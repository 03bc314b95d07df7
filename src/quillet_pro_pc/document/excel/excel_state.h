// The one spreadsheet state of the application: the loaded file, its sheets, the rows and columns of
// the current sheet, the rows chosen for printing and the row previewed on the canvas, the bindings of
// label items to columns (and those parked while their items are hidden), the account's spreadsheet
// list and the data table's search text.
//
// It belongs to at most one label tab at a time; the tab id is both its owner key and the key of its
// stored snapshot. Every change of the bindings or of the selected rows writes a snapshot (the changes
// of one event-loop turn in one write, see ExcelBindingStorage::saveSoon). A tab that opens takes the
// ownership (beginRestore) and starts a restore generation; a restore that is no longer the current
// generation stops at its next check; the owning tab releases the state when it closes.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "excel_core/binding/excel_binding.h"
#include "excel_core/binding/excel_semantics.h"
#include "excel_core/parse/excel_sheet_info.h"
#include "fluxon_component/async/observable.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/document/excel/excel_state_link.h"

namespace qp {

class ExcelState : public ExcelStateLink {
  public:
    // The application's state (installed as the spreadsheet link of the save flow).
    static ExcelState& instance();
    // Tests: the application's state back to how it was built.
    static void resetInstanceForTests();

    ExcelState() = default;

    // ---- fields ----
    const QString& filePath() const { return filePath_; }
    const QString& fileId() const { return fileId_; }
    const QString& fileName() const { return fileName_; }
    const QString& fileUrl() const { return fileUrl_; }
    const QString& sheetName() const { return sheetName_; }
    const QString& sheetDisplayName() const { return sheetDisplayName_; }
    const QList<ExcelSheetInfo>& sheets() const { return sheets_; }
    const QList<ExcelRowMap>& rows() const { return rows_; }
    const QStringList& columns() const { return columns_; }
    int currentRow() const override { return currentRow_; }
    const QList<int>& selectedRows() const { return selectedRows_; }
    const QList<ExcelBinding>& bindings() const { return bindings_; }
    const QList<ExcelFileModel>& remoteFiles() const { return remoteFiles_; }
    bool isLoading() const { return isLoading_; }
    const QString& errorText() const { return errorText_; }
    bool listFetchFailed() const { return listFetchFailed_; }
    bool retryExhausted() const { return retryExhausted_; }
    void setRetryExhausted(bool value);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    // Item id -> binding, in insertion order; the binding panels also write here directly.
    QList<QPair<QString, ExcelBinding>>& hiddenBindings() { return hiddenBindings_; }
    const std::optional<QString>& storageKey() const { return storageKey_; }
    const std::optional<QString>& ownerKey() const { return ownerKey_; }
    int restoreGeneration() const { return restoreGeneration_; }
    int generation() const { return restoreGeneration_; }

    // Counts every change of any field; the screens that show the state follow it.
    Observable<quint64>& revision() { return revision_; }
    // Counts every change of the bindings; views that show whether an item is bound follow it.
    Observable<quint64>& bindingsRevision() { return bindingsRevision_; }

    // ---- derived ----
    int rowCount() const { return int(rows_.size()); }
    bool hasExcel() const override { return !rows_.isEmpty(); }
    bool hasBindings() const override { return !bindings_.isEmpty(); }
    bool hasCurrentRow() const override { return currentRow_ >= 0 && currentRow_ < rowCount(); }
    int selectedRowCount() const { return int(selectedRows_.size()); }
    ExcelSelection selection() const { return ExcelSelection{selectedRows_, currentRow_}; }
    int selectedRowInFiltered() const { return ExcelSemantics::selectedRowInFiltered(selection(), rowCount()); }
    QStringList boundColumns() const { return ExcelSemantics::boundColumns(columns_, bindings_); }
    // None when the state holds nothing a template may store.
    std::optional<ExcelTemplateInfo> excelTemplateInfo() const;
    ojson excelBindingsJson() const;

    // ---- ownership and clearing ----
    bool belongsTo(const QString& key) const override { return ownerKey_ && *ownerKey_ == key; }
    void attachStorageKey(const QString& key);
    // Takes the state for the tab and starts a new restore generation, returned.
    int beginRestore(const QString& key);
    // For the owner only: a new generation, the state cleared (its snapshot removed), no owner or key.
    void releaseTab(const QString& key);
    // For the owner only: clear().
    void detachAll(const QString& key);
    void clear();
    // Empties the file, sheets, rows, selection and bindings (hidden ones too); the current row -1.
    void resetMemory();

    // ---- sheet and rows ----
    void selectSheet(const QString& name);
    bool setCurrentRow(int row);
    void toggleRowSelection(int row);
    void selectAllRows();
    void clearRowSelection();
    // A binary search: the selections written here are ascending (a list in another order is searched
    // through).
    bool isRowSelected(int row) const;
    void _writeSelection(const ExcelSelection& selection);
    void _applySheet(const ExcelSheetInfo& sheet, std::optional<int> selectedRow = std::nullopt,
                     const std::optional<QList<int>>& selectedRows = std::nullopt);

    // ---- bindings ----
    void bind(const QString& drawItemId, const QString& columnName, const QString& originColumnName = {},
              bool showColumnName = true);
    void unbind(const QString& drawItemId);
    std::optional<ExcelBinding> bindingOf(const QString& drawItemId) const;
    QList<ExcelBinding> bindingsOfColumn(const QString& column) const;
    bool isColumnBound(const QString& column) const;
    void setShowColumnName(const QString& drawItemId, const QString& tabKey, bool show);
    // Empties the bindings (not the parked ones), without a snapshot.
    void clearBindings();
    // Replaces the bindings (restore), without a snapshot.
    void setBindings(QList<ExcelBinding> bindings);
    // Parks the bindings of hidden items and brings back those whose items are shown again.
    void syncHiddenBindings(const QString& tabKey);
    // Shows one hidden item parked under the column again and binds it, with one undo record.
    bool restoreHiddenColumn(const QString& tabKey, const QString& column);
    // Drops the bindings of items that are no longer on the tab's canvas.
    void pruneMissingBindings(const QString& tabKey);
    // Bindings for bindable items whose text is "Column: value".
    void recoverBindingsFromContent(const QList<DrawAttributeItem>& items);

    // ---- canvas and table ----
    std::optional<QString> cellValue(int row, const QString& column, const QString& originColumnName = {}) const;
    // Writes the row's bound texts into the tab's items, without an undo record.
    void applyRowToCanvas(int row, const QString& tabKey) override;
    // The text of the row's cell in the column at that place of `columns()`; none outside them.
    std::optional<QString> cellAt(int row, qsizetype column) const;
    // The sheet's texts are measured once; each call fits them to the available width.
    QList<double> columnWidths(std::optional<double> available) const;
    bool isCellMatched(int row, const QString& column) const;
    // The same for the column at that place of `columns()`.
    bool isCellMatched(int row, qsizetype column) const;

    // ---- snapshots ----
    // Writes the snapshot of the state under the storage key (or removes it when nothing is loaded).
    QCoro::Task<void> persist();
    // persist without waiting: the snapshot is written when the event loop next runs, a removal at
    // once; failures are ignored.
    void _persistQuietly();

    // ---- loading ----
    // Parses the file; only then it becomes the state's file with its first data sheet, all rows
    // selected and no bindings. Parse failures reach the caller and change nothing.
    QCoro::Task<void> loadFile(QString path);
    QCoro::Task<void> loadBytes(QByteArray bytes, QString name);
    QCoro::Task<void> downloadAndLoad(ExcelFileModel model);
    QCoro::Task<void> uploadAndLoad(QString path, QString name);
    bool fillFileUrlFromRemoteList();
    void _applyFileModel(const ExcelFileModel& model);
    QCoro::Task<bool> _loadRemoteByName(QString name);
    void _applyTemplateSelection(const ExcelTemplateInfo& info);
    // True when rows are loaded; `stale` tells whether the restore that started it was superseded.
    QCoro::Task<bool> loadFromTemplate(ExcelTemplateInfo info, std::function<bool()> stale);
    // True when bindings exist after loading the tab's snapshot.
    QCoro::Task<bool> restoreFromStorage();

    // ---- remote list ----
    QCoro::Task<void> refreshRemoteFiles();
    QCoro::Task<void> deleteRemoteFiles(QList<qint64> ids);

  private:
    void changed();
    void bindingsChanged();
    // The current sheet's rows and columns (the measured column widths go with them).
    void setRows(QList<ExcelRowMap> rows, QStringList columns);
    void setLoading(bool loading);
    ExcelBindingSnapshot snapshot() const;
    QCoro::Task<void> applyParsed(QCoro::Task<ExcelSheetList> parsing, QString filePath);

    QString filePath_;
    QString fileId_;
    QString fileName_;
    QString fileUrl_;
    QString sheetName_;
    QString sheetDisplayName_;
    QList<ExcelSheetInfo> sheets_;
    QList<ExcelRowMap> rows_;
    QStringList columns_;
    // The column widths measured from rows_, made on first use.
    mutable std::optional<QList<double>> measuredWidths_;
    int currentRow_ = 0;
    QList<int> selectedRows_;
    bool selectedRowsAscending_ = true;
    QList<ExcelBinding> bindings_;
    QList<ExcelFileModel> remoteFiles_;
    bool isLoading_ = false;
    // Loading operations started and not ended (a superseded template load leaves the flag to them).
    int loadsRunning_ = 0;
    QString errorText_;
    bool listFetchFailed_ = false;
    bool retryExhausted_ = false;
    QString searchText_;
    QList<QPair<QString, ExcelBinding>> hiddenBindings_;
    std::optional<QString> storageKey_;
    std::optional<QString> ownerKey_;
    int restoreGeneration_ = 0;
    Observable<quint64> revision_{0};
    Observable<quint64> bindingsRevision_{0};
};

}  // namespace qp
