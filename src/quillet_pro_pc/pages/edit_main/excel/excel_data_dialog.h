// The dialog that links one label tab to a spreadsheet: the account's spreadsheet files (upload,
// open, delete, refresh), then the table of the open spreadsheet (worksheet, rows to print, the row
// shown on the label, columns to put on the label, search, "Confirm", "Disconnect association").
#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "fluxon_component/async/observable.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QTableView;
class QTableWidget;
class QToolButton;

namespace qp {

class ExcelState;

class ExcelDataDialog : public QWidget {
  public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 640;

    // Opens the dialog for the tab (owner of file drops while open); completes when it closed.
    static QCoro::Task<void> show(QWidget* context, QString tabID);

    explicit ExcelDataDialog(QString tabID, QWidget* parent = nullptr);
    ~ExcelDataDialog() override;

    // "Excel data source", with "  ·  " and the open file's name when one is open.
    QString titleText() const;
    // The last element of a path split at "/" or "\".
    static QString fileNameOf(const QString& path);
    Observable<int>& applyRequests() { return applyRequests_; }
    QWidget* currentPage() const { return page_; }
    // Scroll positions the table page of the open file keeps across its rebuilds, by key.
    QHash<QString, int>& scrollPositions() { return scrollPositions_; }
    // Runs when the dialog asks to be closed (the hosting route pops).
    std::function<void()> onClose;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // Shows the page the state asks for; `rebuild` makes it anew even when it is already shown.
    void refreshBody(bool rebuild = false);

    QString tabID_;
    bool fileListRequested_ = false;
    QString pageKey_;
    bool pageIsTable_ = false;
    QPointer<QWidget> page_;
    QLabel* title_;
    Observable<int> applyRequests_{0};
    QHash<QString, int> scrollPositions_;
    QString lastTableKey_;  // the file the remembered positions belong to
};

class ExcelFileListPage : public QWidget {
  public:
    // The platform's open-file dialog (replaced by tests): the picked path, none when cancelled.
    using FilePicker = std::function<std::optional<QString>(QWidget* parent)>;
    static FilePicker& filePicker();

    ExcelFileListPage(QString tabID, std::function<void()> onFileLoaded, QWidget* parent = nullptr);

    static QString formatSize(std::optional<double> kilobytes);
    static QString formatCreateTime(const std::optional<QString>& text);
    static bool isExcelFile(const QString& path);

    const QSet<qint64>& checkedIds() const { return checked_; }
    QTableWidget* table() const { return table_; }
    QCoro::Task<void> refreshFiles();
    QCoro::Task<void> openRemoteFile(int row);
    QCoro::Task<void> uploadFromPath(QString path);
    QCoro::Task<void> confirmDelete(QList<qint64> ids);
    // The first spreadsheet path among dropped paths is uploaded; none gives a warning.
    void handleDroppedPaths(const QStringList& paths);
    void pickAndUpload();
    void toggleChecked(qint64 id, bool on);
    bool allChecked() const;
    void toggleCheckAll();

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void rebuild();
    void setDragging(bool dragging);
    void applyFirstRow();

    QString tabID_;
    std::function<void()> onFileLoaded_;
    QSet<qint64> checked_;
    bool dragging_ = false;
    QPushButton* dropZone_;
    QPushButton* delete_;
    QToolButton* refresh_;
    QTableWidget* table_;
    QLabel* empty_;
    bool filling_ = false;
};

// The rows of the open sheet for the table view: a tick column, then one column per sheet column.
class ExcelRowsModel : public QAbstractTableModel {
  public:
    explicit ExcelRowsModel(QString tabID, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QStringList selectedColumns;
    void reset();

    // A cell or column name shows one line of at most this many characters (wider than any screen
    // even in the narrowest letters; the tooltip holds the whole text), so drawing a row never lays
    // out a long text whole.
    static constexpr qsizetype kShownCharacters = 2048;

  private:
    QString tabID_;
};

class ExcelDataTablePage : public QWidget {
  public:
    // Keys of the remembered horizontal position of the table and vertical position of its rows.
    static constexpr const char* kHorizontalScrollKey = "excel_data_hscroll";
    static constexpr const char* kRowsScrollKey = "excel_data_rows";

    // `scrollPositions`, when given, keeps the scroll positions under the two keys above.
    ExcelDataTablePage(QString tabID, std::function<void()> onChangeFile, std::function<void()> onConfirm,
                       Observable<int>& applyRequests, QHash<QString, int>* scrollPositions = nullptr,
                       QWidget* parent = nullptr);
    ~ExcelDataTablePage() override;

    const QStringList& selectedColumns() const { return model_->selectedColumns; }
    QTableView* view() const { return view_; }
    QComboBox* sheetBox() const { return sheets_; }
    QLineEdit* searchField() const { return search_; }

    void resetSelectedColumns();
    void toggleColumn(const QString& name);
    void toggleAllSelection();
    void toggleRow(int row);
    void selectRow(int row);
    void changeSheet(const QString& name);
    // Applies the column choice to the label; false when refused.
    bool applyColumnSelection();
    QCoro::Task<void> confirmDetach();
    void onApplyRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Space ticks the current row; Ctrl+Space ticks the current column (the select-all button on
    // the first column).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyCurrentRow();
    void relayoutColumns();
    void refresh();
    // Rebuilds the rows and column widths, then puts back the remembered scroll positions.
    void resetRows();
    void restoreScrollPositions();

    QString tabID_;
    std::function<void()> onChangeFile_;
    ExcelRowsModel* model_;
    QTableView* view_;
    QComboBox* sheets_;
    QLineEdit* search_;
    QHash<QString, int>* scrollPositions_;
    bool restoringScroll_ = false;
};

}  // namespace qp
