// The spreadsheet link of a template and the pure rules over bindings and row selections: which rows
// are printed and which one is previewed, what a template may store, the text a bound item shows for
// a row, bindings recovered from item texts, and the data table's column widths and search.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <limits>
#include <optional>

#include "excel_core/binding/excel_binding.h"
#include "excel_core/parse/excel_sheet_info.h"
#include "fluxon_component/values/json_read.h"

namespace qp {

// The rows chosen for printing (ascending) and the row shown on the canvas (-1: none).
struct ExcelSelection {
    QList<int> rows;
    int selectedRow = -1;

    bool operator==(const ExcelSelection&) const = default;
};

size_t qHash(const ExcelSelection& selection, size_t seed = 0);

// How a template remembers its spreadsheet ("excelItem").
struct ExcelTemplateInfo {
    QString fileId;
    // The download URL of the file on the server.
    QString filePath;
    QString fileName;
    QString sheetName;
    QString sheetDisplayName;
    // Position of the current row within selectedRows.
    int selectedRow = 0;
    QList<int> selectedRows;
    QStringList selectedColumns;

    bool isNotEmpty() const {
        return !fileId.isEmpty() || !filePath.isEmpty() || !fileName.isEmpty() || !sheetName.isEmpty();
    }

    // "filePath", "fileId", "sheetName" {"originName", "displayName"}, "selectedRow", "selectedRows",
    // "selectedColumns".
    ojson toProJson() const;
    // Throws JsonTypeError when "filePath" is not text, "selectedRow" not a number, or
    // "selectedRows"/"selectedColumns" not arrays. Negative and non-number rows are dropped, and a
    // repeated row keeps only its first place.
    static ExcelTemplateInfo fromProJson(const ojson& json);

    bool operator==(const ExcelTemplateInfo&) const = default;
};

// The stored spreadsheet state of one editor tab.
struct ExcelBindingSnapshot {
    QString filePath;
    QString sheetName;
    QString sheetDisplayName;
    QList<int> selectedRows;
    int selectedRow = 0;
    QStringList selectedColumns;
    QString fileId;
    QString fileUrl;
    QString fileName;
    QList<ExcelBinding> bindings;

    ojson toJson() const;
    // A value of the wrong JSON type under any key throws JsonTypeError. A repeated row of
    // "selectedRows" keeps only its first place.
    static ExcelBindingSnapshot fromJson(const ojson& json);

    bool operator==(const ExcelBindingSnapshot&) const = default;
};

// One spreadsheet file on the user's account, as the server describes it.
struct ExcelFileModel {
    std::optional<qint64> id;
    std::optional<QString> fileName;
    std::optional<QString> filePath;
    std::optional<double> fileSize;
    std::optional<QString> uuid;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;

    static inline const QString kUnnamed = QStringLiteral("未命名.xlsx");

    // fileName, or "未命名.xlsx" when it is none or empty.
    QString displayName() const;
    // The id in decimal, empty when none.
    QString idText() const;

    ojson toJson() const;
    // "id" must be an integer or null, "fileSize" a number or null, the rest texts or null;
    // anything else throws JsonTypeError.
    static ExcelFileModel fromJson(const ojson& json);

    bool operator==(const ExcelFileModel&) const = default;
};

// What recovering bindings needs of one label item.
struct ExcelContentRecord {
    bool bindable = false;
    QString text;
    QString id;
};

namespace ExcelSemantics {

// ---- bindings ----
std::optional<ExcelBinding> bindingOf(const QList<ExcelBinding>& bindings, const QString& drawItemId);
QList<ExcelBinding> bindingsOfColumn(const QList<ExcelBinding>& bindings, const QString& column);
bool isColumnBound(const QList<ExcelBinding>& bindings, const QString& column);
// The columns, in column order, that some binding uses.
QStringList boundColumns(const QStringList& columns, const QList<ExcelBinding>& bindings);
// The cell's text under the column; the origin column only when the column's cell is absent.
std::optional<QString> cellValue(const QString& column, const std::optional<QString>& originColumn, int row,
                                 const QList<ExcelRowMap>& rows);
// "Column: value" when the binding shows its column name, else the value alone (empty when absent).
QString boundText(const ExcelBinding& binding, int row, const QList<ExcelRowMap>& rows);
// Bindings for bindable records whose text is a known column name, a colon and a value.
QList<ExcelBinding> bindingsFromContents(const QSet<QString>& boundIds, const QSet<QString>& columns,
                                         const QList<ExcelContentRecord>& records);

// ---- template link ----
// The text contains "/" or "\".
bool isUsableFileUrl(const QString& url);
bool hasPersistableExcel(const QString& fileId, const QString& fileUrl, int rowCount);
std::optional<ExcelTemplateInfo> buildTemplateInfo(const QList<ExcelBinding>& bindings, const QStringList& columns,
                                                   const QString& fileId, const QString& fileName,
                                                   const QString& localFilePath, const QString& fileUrl, int rowCount,
                                                   const ExcelSelection& selection, const QString& sheetDisplayName,
                                                   const QString& sheetName);
// The per-item link "excelDataItem": "fileId", "sheetName", "cellName", "showCellName".
ojson excelDataItem(const QString& fileId, const QString& sheetName, const ExcelBinding& binding);
// Item id -> {"excelDataItem": …}; empty when nothing may be stored.
ojson buildBindingsJson(const QList<ExcelBinding>& bindings, const QString& fileId, const QString& fileUrl,
                        int rowCount, const QString& sheetName);

// ---- row selection ----
ExcelSelection applySheet(int count, std::optional<int> current, const std::optional<QList<int>>& selected);
ExcelSelection toggleRowSelection(int row, int count, const ExcelSelection& selection);
int nearestSelectedRow(const QList<int>& rows, int row);
ExcelSelection selectAllRows(int current, int count);
std::optional<ExcelSelection> setCurrentRow(const ExcelSelection& selection, int row);
bool isRowSelected(const ExcelSelection& selection, int row);
// Position of the current row within the selected rows (0 when it is none or not selected).
int selectedRowInFiltered(const ExcelSelection& selection, int count);
// The current row a stored template position or row index names.
int resolveTemplateRow(const ExcelTemplateInfo& info, int count);

// ---- data table ----
// The widths of the columns: measured from the names and the first 100 rows, then fitted to the
// available width. A column's texts are measured only until its width is decided (the cap with 4
// or more columns), so the work is bounded by the columns, never by the length of a text.
QList<double> columnWidths(std::optional<double> available, const QStringList& columns, const QList<ExcelRowMap>& rows);
// The two steps apart: the measured widths depend on the sheet alone, the fitting on the available
// width too.
QList<double> measureColumnWidths(const QStringList& columns, const QList<ExcelRowMap>& rows);
QList<double> fitColumnWidths(std::optional<double> available, QList<double> measured);
// The estimate, or `limit` once it reaches it (the rest of the text is not read).
double estimateTextWidth(QStringView text, double limit = std::numeric_limits<double>::infinity());
// `position`, when known, is the column's place in the sheet, where its cell is found without a
// look-up.
bool isCellMatched(const QString& column, const QString& search, int row, const QList<ExcelRowMap>& rows,
                   qsizetype position = -1);

// ---- loading ----
// The first sheet with data rows, else the first sheet; none for no sheets.
std::optional<ExcelSheetInfo> firstDataSheet(const QList<ExcelSheetInfo>& sheets);
// A usable URL of the listed file with that id, when the current URL is not usable.
std::optional<QString> fillFileUrlFromRemoteList(const QString& fileId, const QString& fileUrl,
                                                 const QList<ExcelFileModel>& remoteFiles);

}  // namespace ExcelSemantics

}  // namespace qp
