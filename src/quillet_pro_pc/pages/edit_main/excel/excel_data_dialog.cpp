/*
 * Lets the user load a spreadsheet for a label tab and choose which rows and columns go onto the
 * label. The dialog holds one page at a time: a list of cloud files to upload, open or delete, or
 * a table of the loaded sheet. Both pages read and change the shared ExcelState, whose revision
 * tells the dialog and the page to refresh. Confirm travels from the table page to the dialog as a
 * raised counter and back to the page, which applies the columns and closes the dialog. Scroll
 * positions live in the dialog, so they survive a page being replaced.
 */
#include "quillet_pro_pc/pages/edit_main/excel/excel_data_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "excel_core/binding/excel_semantics.h"
#include "quillet_pro_pc/document/excel/excel_remote.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/excel/excel_canvas_binding.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// Names the dialog to DropTargetGuard. show pushes it, and the drag handlers of the file list ask
// the guard with the same key whether they may take a drop.
const QString kExcelDropOwner = QStringLiteral("excelDataDialog");
const QString kExcelDialogTitle = QStringLiteral("Excel data source");

ExcelState& dialogExcel() { return ExcelState::instance(); }

QPushButton* dialogButton(const QString& key, const char* name, bool danger = false) {
    auto* b = new QPushButton(translate(key));
    b->setObjectName(QString::fromLatin1(name));
    if (danger) {
        b->setStyleSheet(QStringLiteral("QPushButton { color: #E5484D; }"));
    }
    return b;
}

QToolButton* dialogIconButton(const QString& icon, const QString& tooltipKey, const char* name) {
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(QIcon(MaterialIcon::pixmap(icon, 20, QColor(Palette::kTextDark))));
    b->setToolTip(translate(tooltipKey));
    b->setFocusPolicy(Qt::StrongFocus);
    // An icon alone gives a screen reader nothing to read, so the tooltip text doubles as the
    // name. The key is captured by value because the parameter is gone once the function returns.
    AccessibleDescriptor::of(b).name([tooltipKey] { return translate(tooltipKey); });
    return b;
}

}  // namespace

// ---- dialog ----

QCoro::Task<void> ExcelDataDialog::show(QWidget* context, QString tabID) {
    // The claim on drops lasts as long as the dialog, since the await below ends when it closes.
    // It has to be released on the normal and on the throwing path, or the guard would go on
    // naming this dialog as owner.
    const std::function<void()> release = DropTargetGuard::push(kExcelDropOwner);
    CustomDialogOptions options;
    options.dialogWidth = kWidth;
    options.dialogHeight = kHeight;
    options.titleKey = trKey(kExcelDialogTitle);
    DialogBuilder builder = [tabID](const DialogContext& dialog, const PageContext&) -> QWidget* {
        auto* view = new ExcelDataDialog(tabID);
        // The view does not know how it is hosted; it closes through this callback, which keeps
        // its own copy of the dialog context.
        view->onClose = [dialog] { dialog.pop(); };
        return view;
    };
    try {
        auto opening = PDialog::showCustomDialog<bool>(context, std::move(builder), options);
        co_await std::move(opening);
    } catch (...) {
        release();
        throw;
    }
    release();
}

ExcelDataDialog::ExcelDataDialog(QString tabID, QWidget* parent) : QWidget(parent), tabID_(std::move(tabID)) {
    setObjectName(QStringLiteral("ExcelDataDialog"));
    // Done before the title and the first page are built, because both read the state.
    dialogExcel().attachStorageKey(tabID_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("ExcelDataDialogTitle"));
    title_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 12px 24px; }"));
    column->addWidget(title_);
    // Put off to the event loop because the change may come from a handler of the very page that
    // refreshBody is about to replace.
    dialogExcel().revision().listen(this,
                                    [this](const quint64&) { QTimer::singleShot(0, this, [this] { refreshBody(); }); });
    refreshBody();
}

ExcelDataDialog::~ExcelDataDialog() = default;

// Splits at both kinds of slash, so "C:\data\list.xlsx" and "/data/list.xlsx" both give
// "list.xlsx". A path that ends in a slash gives an empty name.
QString ExcelDataDialog::fileNameOf(const QString& path) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = path.split(separators);
    return parts.isEmpty() ? QString() : parts.last();
}

QString ExcelDataDialog::titleText() const {
    const QString path = dialogExcel().filePath();
    return path.isEmpty() ? translate(kExcelDialogTitle)
                          : translate(kExcelDialogTitle) + QStringLiteral("  \u00B7  ") + fileNameOf(path);
}

void ExcelDataDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The pages build their texts once; a new language builds the shown one again (the table
        // keeps its scroll positions and ticks, which live in the dialog and the state).
        QTimer::singleShot(0, this, [this] { refreshBody(true); });
    }
    QWidget::changeEvent(event);
}

// Decides which page belongs to the state and replaces the shown one just when that answer
// changes. The table shows while a spreadsheet is loaded and the user has not asked for the file
// list.
void ExcelDataDialog::refreshBody(bool rebuild) {
    title_->setText(titleText());
    const bool showTable = dialogExcel().hasExcel() && !fileListRequested_;
    const QString key = showTable ? dialogExcel().filePath() : QString();
    // Most revisions end here: ticking a row leaves the page kind and the file path as they were,
    // and the page refreshes itself. Opening another file changes the key, so a new table page is
    // built. The rebuild flag skips this test for a language change.
    if (!rebuild && page_ && showTable == pageIsTable_ && key == pageKey_) {
        return;
    }
    // Asked before the old page is hidden, because hiding it moves the focus elsewhere.
    const bool hadFocus = page_ && page_->isAncestorOf(QApplication::focusWidget());
    if (page_) {
        page_->hide();
        page_->deleteLater();
    }
    // The last table's path is kept while the file list is shown, so going to the list and back to
    // the same file keeps the scroll positions.
    if (showTable && key != lastTableKey_) {
        scrollPositions_.clear();  // another file starts at the top
        lastTableKey_ = key;
    }
    pageIsTable_ = showTable;
    pageKey_ = key;
    if (showTable) {
        page_ = new ExcelDataTablePage(
            tabID_,
            [this] {
                // Without this flag the loaded spreadsheet would bring the table straight back.
                // The refresh waits for the event loop because the callback runs inside a click on
                // the page being replaced; the file list's callback below works the same way in
                // reverse.
                fileListRequested_ = true;
                QTimer::singleShot(0, this, [this] { refreshBody(); });
            },
            [this] { applyRequests_.setValue(applyRequests_.value() + 1); }, applyRequests_, &scrollPositions_, this);
    } else {
        page_ = new ExcelFileListPage(
            tabID_,
            [this] {
                fileListRequested_ = false;
                QTimer::singleShot(0, this, [this] { refreshBody(); });
            },
            this);
    }
    layout()->addWidget(page_);
    // Focus is moved when it sat on the old page or lies outside the dialog. If it is on another
    // control of the dialog, it stays there.
    if (hadFocus || !isAncestorOf(QApplication::focusWidget())) {
        page_->setFocus(Qt::OtherFocusReason);
        // The chain runs on past the page, so the next widget is taken just when it lies inside
        // the page.
        if (QWidget* first = page_->nextInFocusChain(); first && page_->isAncestorOf(first)) {
            first->setFocus(Qt::TabFocusReason);
        }
    }
}

// ---- file list ----

ExcelFileListPage::FilePicker& ExcelFileListPage::filePicker() {
    // Returned by reference, so the picker can be exchanged for one that opens no dialog. An empty
    // path from QFileDialog means the user cancelled and becomes nullopt.
    static FilePicker picker = [](QWidget* parent) -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                          QStringLiteral("Excel (*.xlsx *.xls *.ods *.csv)"));
        return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    };
    return picker;
}

// 512.34 gives "512.3 KB" and 1536 gives "1.50 MB". The negated comparison also turns NaN, zero
// and negative sizes into an empty text, which the table shows as a dash. The unit is chosen
// before rounding, so 1023.96 reads "1024.0 KB".
QString ExcelFileListPage::formatSize(std::optional<double> kilobytes) {
    if (!kilobytes || !(*kilobytes > 0)) {
        return {};
    }
    if (*kilobytes < 1024) {
        return QString::number(*kilobytes, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(*kilobytes / 1024, 'f', 2) + QStringLiteral(" MB");
}

// Tries the ISO form first, then the plain form with a space; text that fits neither is shown as
// it came. A time marked as UTC is converted, so 10:00 reads 12:00 in a zone two hours ahead,
// while one without a zone is taken as local and stays.
QString ExcelFileListPage::formatCreateTime(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return {};
    }
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        time = QDateTime::fromString(*text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    if (!time.isValid()) {
        return *text;
    }
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Judges by the ending alone, ignoring case, so "LIST.XLSX" passes; the contents are not looked at
// here. The endings match the filter of the file picker and the text of the drop warning, so a new
// format has to be added in all three places.
bool ExcelFileListPage::isExcelFile(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".xls")) ||
           lower.endsWith(QStringLiteral(".ods")) || lower.endsWith(QStringLiteral(".csv"));
}

// The ticks live in checked_ and the files in the state; the table is filled from both by rebuild.
// Columns 0 and 4 hold the tick and the delete button, and the handlers below tell them apart from
// the three text columns by these numbers.
ExcelFileListPage::ExcelFileListPage(QString tabID, std::function<void()> onFileLoaded, QWidget* parent)
    : QWidget(parent), tabID_(std::move(tabID)), onFileLoaded_(std::move(onFileLoaded)) {
    setObjectName(QStringLiteral("ExcelFileListPage"));
    setAcceptDrops(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    dropZone_ = new QPushButton;
    dropZone_->setObjectName(QStringLiteral("ExcelDropZone"));
    dropZone_->setMinimumHeight(96);
    connect(dropZone_, &QPushButton::clicked, this, [this] { pickAndUpload(); });
    column->addWidget(dropZone_);

    auto* heading = new QHBoxLayout;
    auto* cloud = new QLabel(translate(QStringLiteral("Cloud files")));
    cloud->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    heading->addWidget(cloud, 1);
    delete_ = dialogButton(QStringLiteral("Delete"), "ExcelDeleteChecked", true);
    connect(delete_, &QPushButton::clicked, this,
            [this] { (void)confirmDelete(QList<qint64>(checked_.cbegin(), checked_.cend())); });
    heading->addWidget(delete_);
    refresh_ = dialogIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh list"), "ExcelRefresh");
    connect(refresh_, &QToolButton::clicked, this, [this] { (void)refreshFiles(); });
    heading->addWidget(refresh_);
    column->addLayout(heading);

    table_ = new QTableWidget(0, 5);
    table_->setObjectName(QStringLiteral("ExcelFileTable"));
    table_->setHorizontalHeaderLabels({QString(), translate(QStringLiteral("文件名")),
                                       translate(QStringLiteral("File size")), translate(QStringLiteral("创建时间")),
                                       QString()});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    table_->setColumnWidth(0, 48);
    table_->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Fixed);
    table_->setColumnWidth(4, 48);
    AccessibleDescriptor::of(table_).name([] { return translate(QStringLiteral("Cloud files")); });
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0) {
            toggleCheckAll();
        }
    });
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged also fires when code sets an item. Without the filling_ test, each tick set
        // by rebuild would call toggleChecked, which calls rebuild again.
        if (filling_ || item->column() != 0) {
            return;
        }
        // Files without an id carry no UserRole value, so they never get into checked_ from here.
        const QVariant id = item->data(Qt::UserRole);
        if (id.isValid()) {
            toggleChecked(id.toLongLong(), item->checkState() == Qt::Checked);
        }
    });
    const auto open = [this](const QModelIndex& index) {
        // A click on the tick or delete column must not open the file as well, and no row opens
        // while the state is loading.
        if (index.column() != 0 && index.column() != 4 && !dialogExcel().isLoading()) {
            (void)openRemoteFile(index.row());
        }
    };
    connect(table_, &QTableWidget::activated, this, open);
    connect(table_, &QTableWidget::clicked, this, open);
    column->addWidget(table_, 1);
    empty_ = new QLabel(translate(QStringLiteral("No cloud Excel files")));
    empty_->setObjectName(QStringLiteral("ExcelNoFiles"));
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);

    dialogExcel().revision().listen(this, [this](const quint64&) { rebuild(); });
    rebuild();
    // The first fetch starts from the event loop, after the constructor has returned; until then
    // the page shows the list the state already holds.
    QTimer::singleShot(0, this, [this] { (void)refreshFiles(); });
}

void ExcelFileListPage::setDragging(bool dragging) {
    dragging_ = dragging;
    rebuild();
}

// Fills the whole page again from the state, checked_ and dragging_. It runs on each revision and
// after each tick or drag change, so it must not start requests or change the state.
void ExcelFileListPage::rebuild() {
    const bool loading = dialogExcel().isLoading();
    dropZone_->setText(
        (dragging_ ? translate(QStringLiteral("Release to upload")) : translate(QStringLiteral("Click to upload"))) +
        QLatin1Char('\n') + translate(QStringLiteral("Drag in an Excel file, or click to select")));
    dropZone_->setStyleSheet(dragging_
                                 ? QStringLiteral("QPushButton { border: 1px dashed #00B386; background: #E6F7F1; }")
                                 : QStringLiteral("QPushButton { border: 1px dashed #C8C8C8; }"));
    const QList<ExcelFileModel>& files = dialogExcel().remoteFiles();
    delete_->setVisible(!files.isEmpty());
    delete_->setEnabled(!loading && !checked_.isEmpty());
    refresh_->setEnabled(!loading);
    table_->setVisible(!files.isEmpty());
    empty_->setVisible(files.isEmpty());
    empty_->setText(loading ? QString() : translate(QStringLiteral("No cloud Excel files")));
    // Mutes the itemChanged handler until the table is filled.
    filling_ = true;
    table_->setRowCount(int(files.size()));
    for (int row = 0; row < files.size(); ++row) {
        const ExcelFileModel& file = files[row];
        const QString name =
            file.fileName && !file.fileName->isEmpty() ? *file.fileName : translate(QStringLiteral("Untitled.xlsx"));
        // The tick and the delete cell read as the file they act on.
        auto* tick = new QTableWidgetItem;
        tick->setData(Qt::AccessibleTextRole, name);
        auto* removeCell = new QTableWidgetItem;
        // The id is what ticking and deleting work with. A file without one gets neither an active
        // tick nor a delete button.
        if (file.id) {
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            tick->setCheckState(checked_.contains(*file.id) ? Qt::Checked : Qt::Unchecked);
            tick->setData(Qt::UserRole, *file.id);
            removeCell->setData(Qt::AccessibleTextRole, translate(QStringLiteral("Delete this file")));
        } else {
            tick->setFlags(Qt::NoItemFlags);
            removeCell->setFlags(Qt::NoItemFlags);
            removeCell->setData(Qt::AccessibleTextRole, name);
        }
        table_->setItem(row, 0, tick);
        table_->setItem(row, 4, removeCell);
        auto* nameItem = new QTableWidgetItem(
            QIcon(MaterialIcon::pixmap(QStringLiteral("table_chart"), 18, QColor(Palette::kSheetAccent))), name);
        nameItem->setToolTip(name);
        table_->setItem(row, 1, nameItem);
        const QString size = formatSize(file.fileSize);
        table_->setItem(row, 2, new QTableWidgetItem(size.isEmpty() ? QStringLiteral("-") : size));
        auto* created = new QTableWidgetItem(formatCreateTime(file.createTime));
        if (created->text().isEmpty()) {
            created->setData(Qt::AccessibleTextRole, QStringLiteral("-"));  // read as the empty size is shown
        }
        table_->setItem(row, 3, created);
        if (file.id) {
            auto* remove = dialogIconButton(QStringLiteral("delete_outline"), QStringLiteral("Delete this file"),
                                            "ExcelDeleteFile");
            remove->setEnabled(!loading);
            // Copied because the reference into the state's list may be gone by the time the
            // button is clicked.
            const qint64 id = *file.id;
            connect(remove, &QToolButton::clicked, this, [this, id] { (void)confirmDelete({id}); });
            table_->setCellWidget(row, 4, remove);
        } else {
            // Setting an item does not take away a cell widget, so a button left by the file that
            // stood in this row before has to be removed by hand.
            table_->removeCellWidget(row, 4);
        }
    }
    filling_ = false;
}

// Changes the set, not the cell, and lets rebuild draw the result; this also enables or disables
// the delete button.
void ExcelFileListPage::toggleChecked(qint64 id, bool on) {
    if (on) {
        checked_.insert(id);
    } else {
        checked_.remove(id);
    }
    rebuild();
}

bool ExcelFileListPage::allChecked() const {
    const QList<ExcelFileModel>& files = dialogExcel().remoteFiles();
    // std::all_of is true for an empty range, so an empty list is answered first and counts as not
    // all checked.
    if (files.isEmpty()) {
        return false;
    }
    return std::all_of(files.cbegin(), files.cend(),
                       [this](const ExcelFileModel& f) { return f.id && checked_.contains(*f.id); });
}

void ExcelFileListPage::toggleCheckAll() {
    if (allChecked()) {
        checked_.clear();
    } else {
        for (const ExcelFileModel& file : dialogExcel().remoteFiles()) {
            if (file.id) {
                checked_.insert(*file.id);
            }
        }
    }
    rebuild();
}

QCoro::Task<void> ExcelFileListPage::refreshFiles() {
    // The page can be closed during any of the waits below. The coroutine goes on regardless, so
    // members are touched after a wait just when this pointer is still set.
    QPointer<ExcelFileListPage> self(this);
    // A refresh asked for by the user starts with a clean retry record, whatever earlier failures
    // left behind.
    ExcelNetworkRecovery::instance().reset();
    dialogExcel().setRetryExhausted(false);
    (void)KWSmartDialogUtils::showLoading();
    bool ok = true;
    try {
        auto fetching = dialogExcel().refreshRemoteFiles();
        co_await std::move(fetching);
    } catch (...) {
        ok = false;
    }
    // The retry stands outside the handler because co_await is not allowed inside a catch block;
    // the flag carries the failure out.
    if (!ok) {
        auto retrying = ExcelNetworkRecovery::instance()._retry();
        ok = co_await std::move(retrying);
    }
    if (ok && self) {
        QSet<qint64> listed;
        for (const ExcelFileModel& file : dialogExcel().remoteFiles()) {
            if (file.id) {
                listed.insert(*file.id);
            }
        }
        // Drops ticks of files that are no longer listed, so that a later delete does not send
        // their ids. With 3 and 7 ticked and 3 and 9 listed, 3 stays ticked.
        checked_.intersect(listed);
        rebuild();
    }
    (void)KWSmartDialogUtils::dismissLoading();
}

void ExcelFileListPage::applyFirstRow() {
    // The row is made current before it is written, so the table page built next marks the same
    // row that the canvas shows.
    dialogExcel().setCurrentRow(0);
    dialogExcel().applyRowToCanvas(0, tabID_);
}

QCoro::Task<void> ExcelFileListPage::openRemoteFile(int row) {
    // The index comes from the table widget and is checked against the state's list, which is what
    // the row is looked up in.
    if (row < 0 || row >= dialogExcel().remoteFiles().size()) {
        co_return;
    }
    QPointer<ExcelFileListPage> self(this);
    // A copy, because the list can be replaced while the download is under way.
    const ExcelFileModel file = dialogExcel().remoteFiles().at(row);
    (void)KWSmartDialogUtils::showLoading();
    bool ok = true;
    try {
        auto loading = dialogExcel().downloadAndLoad(file);
        co_await std::move(loading);
    } catch (...) {
        ok = false;
    }
    (void)KWSmartDialogUtils::dismissLoading();
    if (!ok) {
        AppToast::error(translate(QStringLiteral("Failed to parse the Excel file. Please check the file format.")));
        co_return;
    }
    // The state takes the file even if the page has been closed meanwhile; what is skipped then is
    // writing the first row and switching to the table.
    if (self) {
        applyFirstRow();
        onFileLoaded_();
    }
}

QCoro::Task<void> ExcelFileListPage::uploadFromPath(QString path) {
    QPointer<ExcelFileListPage> self(this);
    const QString name = ExcelDataDialog::fileNameOf(path);
    (void)KWSmartDialogUtils::showLoading();
    // Nullopt means success. An empty string is still a failure, one without a reason: an
    // exception not derived from std::exception shows the message with nothing after the colon.
    std::optional<QString> failure;
    try {
        auto uploading = dialogExcel().uploadAndLoad(path, name);
        co_await std::move(uploading);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QString();
    }
    (void)KWSmartDialogUtils::dismissLoading();
    if (failure) {
        AppToast::error(translateWithArgs(QStringLiteral("Upload failed: %s"), {*failure}));
        co_return;
    }
    if (self) {
        applyFirstRow();
        onFileLoaded_();
    }
}

QCoro::Task<void> ExcelFileListPage::confirmDelete(QList<qint64> ids) {
    // Covers the delete button of the heading and those of the rows. The question and the request
    // below work on the ids passed by value, so ticks changed meanwhile do not alter what is
    // deleted.
    if (ids.isEmpty() || dialogExcel().isLoading()) {
        co_return;
    }
    QPointer<ExcelFileListPage> self(this);
    YesNoOptions options;
    options.title = translate(QStringLiteral("Delete Excel file"));
    const QString message = translateWithArgs(
        QStringLiteral("Delete the selected %s cloud Excel file(s)? This cannot be undone."), {int(ids.size())});
    auto asking = PDialog::showCancelConfirmDialog(this, message, options);
    const bool yes = co_await std::move(asking);
    // The deletion uses the shared state and the ids held by the coroutine, so it goes ahead after
    // a yes even if the page has closed.
    if (!yes) {
        co_return;
    }
    (void)KWSmartDialogUtils::showLoading();
    std::optional<QString> failure;
    try {
        auto deleting = dialogExcel().deleteRemoteFiles(ids);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    (void)KWSmartDialogUtils::dismissLoading();
    if (failure) {
        AppToast::error(translateWithArgs(QStringLiteral("Delete failed: %s"), {*failure}));
        co_return;
    }
    if (self) {
        // Just the deleted ids lose their tick. Deleting one row by its own button leaves the
        // ticks on the other files alone.
        for (qint64 id : ids) {
            checked_.remove(id);
        }
        rebuild();
    }
    AppToast::success(translateWithArgs(QStringLiteral("Deleted %s file(s)"), {int(ids.size())}));
}

void ExcelFileListPage::pickAndUpload() {
    if (const auto path = filePicker()(this)) {
        (void)uploadFromPath(*path);
    }
}

void ExcelFileListPage::handleDroppedPaths(const QStringList& paths) {
    // A drop is not followed by a leave event, so the highlight has to be taken off here.
    setDragging(false);
    for (const QString& path : paths) {
        // Takes the first fitting file and ignores the rest: of notes.txt, a.xlsx and b.csv,
        // a.xlsx is uploaded. If none fits, or the list is empty, the warning appears.
        if (isExcelFile(path)) {
            (void)uploadFromPath(path);
            return;
        }
    }
    AppToast::warning(translate(QStringLiteral("Please drag an Excel file in .xlsx / .xls / .ods / .csv format")));
}

void ExcelFileListPage::dragEnterEvent(QDragEnterEvent* event) {
    // Checks just that the drag carries URLs; the file type is judged on the drop. The event has
    // to be accepted here, or Qt would send the widget no drop.
    if (!DropTargetGuard::canAccept(kExcelDropOwner) || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void ExcelFileListPage::dragLeaveEvent(QDragLeaveEvent* event) {
    setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void ExcelFileListPage::dropEvent(QDropEvent* event) {
    // Asked again because the owner of drops can have changed since the drag entered.
    if (!DropTargetGuard::canAccept(kExcelDropOwner)) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Web addresses have no path to upload. A drop made of them alone leaves the list empty
        // and ends in the format warning.
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    event->acceptProposedAction();
    handleDroppedPaths(paths);
}

// ---- rows model ----

ExcelRowsModel::ExcelRowsModel(QString tabID, QObject* parent)
    : QAbstractTableModel(parent), tabID_(std::move(tabID)) {}

// The model stores no rows; it reads each value from the state when asked. The empty pair of calls
// is enough to make attached views drop what they know and ask for the counts again.
void ExcelRowsModel::reset() {
    beginResetModel();
    endResetModel();
}

int ExcelRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dialogExcel().rowCount();
}

int ExcelRowsModel::columnCount(const QModelIndex& parent) const {
    // One more than the sheet has, for the tick column in front. With 3 sheet columns there are 4
    // here, and model column 2 is sheet column 1.
    return parent.isValid() ? 0 : int(dialogExcel().columns().size()) + 1;
}

QVariant ExcelRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = index.row();
    const bool selected = dialogExcel().isRowSelected(row);
    // hasCurrentRow is asked first, so the row number is compared just when there is a current
    // row.
    const bool current = dialogExcel().hasCurrentRow() && dialogExcel().currentRow() == row;
    if (index.column() == 0) {
        if (role == Qt::CheckStateRole) {
            return selected ? Qt::Checked : Qt::Unchecked;
        }
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole) {
            return QString::number(row + 1);
        }
    } else {
        const qsizetype column = index.column() - 1;
        if (role == Qt::DisplayRole) {
            // The cell shows a shortened text to keep long values cheap to lay out; the tooltip
            // and the accessible text give the whole value.
            return dialogExcel().cellAt(row, column).value_or(QString()).left(kShownCharacters);
        }
        if (role == Qt::ToolTipRole) {
            return dialogExcel().cellAt(row, column).value_or(QString());
        }
        if (role == Qt::AccessibleTextRole) {
            // An empty cell is still a named stop for a screen reader.
            const QString text = dialogExcel().cellAt(row, column).value_or(QString());
            return text.isEmpty() ? QStringLiteral("-") : text;
        }
        if (role == Qt::ForegroundRole) {
            // A search match outranks the row colours, so it stays visible in the current row.
            // After it come the current row, ticked rows and the rest.
            if (dialogExcel().isCellMatched(row, column)) {
                return QColor(Palette::kSearchMatch);
            }
            return current    ? QColor(Palette::kSheetCurrent)
                   : selected ? QColor(Palette::kTextDark)
                              : QColor(Palette::kSheetIdleText);
        }
    }
    // Stands outside the branches above so that the tick column is coloured like the rest of its
    // row. The current row wins over a ticked one, and a ticked row keeps the view's own ground.
    if (role == Qt::BackgroundRole) {
        if (current) {
            return QColor(Palette::kSheetCurrentGround);
        }
        return selected ? QVariant() : QVariant(QColor(Palette::kSheetIdleGround));
    }
    return {};
}

// Called by the view when a tick is clicked. The value is ignored because the state flips the row
// itself, and no dataChanged is emitted here: the page's refresh does that when the revision
// changes.
bool ExcelRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) {
        return false;
    }
    // Goes through the page where there is one, because its toggleRow also updates the canvas if
    // the current row moves. QObject::parent is spelled out since the model's parent(index) hides
    // it.
    if (auto* page = qobject_cast<QWidget*>(QObject::parent())) {
        if (auto* table = dynamic_cast<ExcelDataTablePage*>(page)) {
            table->toggleRow(index.row());
            return true;
        }
    }
    dialogExcel().toggleRowSelection(index.row());
    return true;
}

Qt::ItemFlags ExcelRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant ExcelRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (section == 0) {
        // The same test as in toggleAllSelection, so the header box and its tooltip announce what
        // a click will do. Both counts have to match: 10 of 10 rows with 2 of 3 columns still
        // reads as not all.
        const bool all = dialogExcel().selectedRowCount() == dialogExcel().rowCount() &&
                         selectedColumns.size() == dialogExcel().columns().size();
        const QString tip = all ? translate(QStringLiteral("Deselect all rows and columns"))
                                : translate(QStringLiteral("Select all rows and columns"));
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return tip;
        }
        if (role == Qt::DecorationRole) {
            return MaterialIcon::pixmap(all ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"),
                                        18, QColor(Palette::kSheetAccent));
        }
        return {};
    }
    // value() yields an empty text for a section outside the list, where at() would assert.
    const QString column = dialogExcel().columns().value(section - 1);
    if (role == Qt::DisplayRole) {
        return column.left(kShownCharacters);
    }
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
        return column;
    }
    if (role == Qt::DecorationRole) {
        const bool on = selectedColumns.contains(column);
        return MaterialIcon::pixmap(on ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank"), 18,
                                    QColor(Palette::kSheetAccent));
    }
    if (role == Qt::FontRole) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

// ---- table page ----

ExcelDataTablePage::ExcelDataTablePage(QString tabID, std::function<void()> onChangeFile,
                                       std::function<void()> onConfirm, Observable<int>& applyRequests,
                                       QHash<QString, int>* scrollPositions, QWidget* parent)
    : QWidget(parent),
      tabID_(std::move(tabID)),
      onChangeFile_(std::move(onChangeFile)),
      scrollPositions_(scrollPositions) {
    setObjectName(QStringLiteral("ExcelDataTablePage"));
    // The page has to be the model's parent, since setData finds it that way.
    model_ = new ExcelRowsModel(tabID_, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);

    auto* toolbar = new QHBoxLayout;
    auto* change = dialogButton(QStringLiteral("文件名"), "ExcelChangeFile");
    connect(change, &QPushButton::clicked, this, [this] { onChangeFile_(); });
    toolbar->addWidget(change);
    auto* sheetLabel = new QLabel(translate(QStringLiteral("Select page")));
    toolbar->addWidget(sheetLabel);
    sheets_ = new QComboBox;
    sheets_->setObjectName(QStringLiteral("ExcelSheetBox"));
    sheets_->setFixedWidth(140);
    sheets_->setPlaceholderText(translate(QStringLiteral("Select worksheet")));
    sheetLabel->setBuddy(sheets_);
    AccessibleDescriptor::of(sheets_).name([] { return translate(QStringLiteral("Select page")); });
    // activated fires for a choice by the user and not for setCurrentIndex, so refresh can set the
    // box without changing the sheet.
    connect(sheets_, &QComboBox::activated, this, [this](int index) { changeSheet(sheets_->itemText(index)); });
    toolbar->addWidget(sheets_);
    toolbar->addStretch(1);
    auto* detach = dialogButton(QStringLiteral("Disconnect association"), "ExcelDetach", true);
    connect(detach, &QPushButton::clicked, this, [this] { (void)confirmDetach(); });
    toolbar->addWidget(detach);
    auto* confirm = dialogButton(QStringLiteral("Confirm"), "ExcelConfirm");
    confirm->setDefault(true);
    // The click does not apply anything directly. It raises the dialog's counter, and the listener
    // below answers with onApplyRequested.
    connect(confirm, &QPushButton::clicked, this, [onConfirm] { onConfirm(); });
    toolbar->addWidget(confirm);
    column->addLayout(toolbar);

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("ExcelSearch"));
    search_->setFixedHeight(32);
    search_->setClearButtonEnabled(true);
    search_->setPlaceholderText(translate(QStringLiteral("Fuzzy search size/name")));
    AccessibleDescriptor::of(search_).name([] { return translate(QStringLiteral("Fuzzy search size/name")); });
    connect(search_, &QLineEdit::textChanged, this, [](const QString& text) { dialogExcel().setSearchText(text); });
    column->addWidget(search_);

    view_ = new QTableView;
    view_->setObjectName(QStringLiteral("ExcelDataTable"));
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(32);
    view_->horizontalHeader()->setFixedHeight(34);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setStyleSheet(QStringLiteral("QTableView { border: 1px solid #E5E5E5; border-radius: 8px; }"));
    // Lets eventFilter see the space key before the table does.
    view_->installEventFilter(this);
    const auto remember = [this](const char* key) {
        return [this, key](int value) {
            // Movements caused by restoring or by a model reset are not remembered; they would
            // overwrite the position the user left.
            if (scrollPositions_ && !restoringScroll_) {
                scrollPositions_->insert(QString::fromLatin1(key), value);
            }
        };
    };
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, this, remember(kHorizontalScrollKey));
    connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, remember(kRowsScrollKey));
    // The ranges are known only once the rows are laid out in the shown view.
    connect(view_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { restoreScrollPositions(); });
    connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { restoreScrollPositions(); });
    AccessibleDescriptor::of(view_).name([] { return translate(QStringLiteral("Excel data source")); });
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == 0) {
            toggleAllSelection();
        } else {
            toggleColumn(dialogExcel().columns().value(section - 1));
        }
    });
    connect(view_, &QTableView::activated, this, [this](const QModelIndex& index) {
        // The tick column is left to setData; a click there must not also make the row current.
        if (index.column() != 0) {
            selectRow(index.row());
        }
    });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != 0) {
            selectRow(index.row());
        }
    });
    column->addWidget(view_, 1);
    auto* noColumns = new QLabel(translate(QStringLiteral("The current worksheet has no columns to display")));
    noColumns->setObjectName(QStringLiteral("ExcelNoColumns"));
    noColumns->setAlignment(Qt::AlignCenter);
    column->addWidget(noColumns, 1);

    applyRequests.listen(this, [this](const int&) { onApplyRequested(); });
    dialogExcel().revision().listen(this, [this](const quint64&) { refresh(); });
    // Gives the header its ticks for the first display. The delayed call below repeats it because
    // pruning and syncing can change which columns are bound.
    resetSelectedColumns();
    refresh();
    QTimer::singleShot(0, this, [this] {
        dialogExcel().pruneMissingBindings(tabID_);
        dialogExcel().syncHiddenBindings(tabID_);
        resetSelectedColumns();
    });
}

// The search text lives in the shared state, while a new page starts with an empty field. Clearing
// it keeps old matches from staying coloured.
ExcelDataTablePage::~ExcelDataTablePage() { dialogExcel().setSearchText(QString()); }

void ExcelDataTablePage::refresh() {
    const QStringList names = [] {
        QStringList list;
        for (const ExcelSheetInfo& sheet : dialogExcel().sheets()) {
            list.append(sheet.name);
        }
        return list;
    }();
    QStringList shown;
    for (int i = 0; i < sheets_->count(); ++i) {
        shown.append(sheets_->itemText(i));
    }
    // The box is refilled just when the sheet names differ, since refresh runs on each revision,
    // including every typed search letter that causes one.
    if (shown != names) {
        sheets_->clear();
        sheets_->addItems(names);
    }
    // Index -1, for no sheet or a name not in the list, shows the placeholder.
    sheets_->setCurrentIndex(dialogExcel().sheetName().isEmpty() ? -1 : int(names.indexOf(dialogExcel().sheetName())));
    const bool hasColumns = !dialogExcel().columns().isEmpty();
    view_->setVisible(hasColumns);
    findChild<QLabel*>(QStringLiteral("ExcelNoColumns"))->setVisible(!hasColumns);
    // The headers hold the counts the view last heard of, the model gives those of the state now.
    // If the view knows 20 rows and the state has 35, the model must be reset. With equal counts a
    // repaint is enough, which keeps the scroll position and the current cell.
    if (model_->columnCount() != view_->horizontalHeader()->count() ||
        model_->rowCount() != view_->verticalHeader()->count()) {
        resetRows();
    } else if (model_->rowCount() > 0) {
        emit model_->dataChanged(model_->index(0, 0), model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
        emit model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
    }
}

void ExcelDataTablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayoutColumns();
}

void ExcelDataTablePage::resetRows() {
    // Resetting moves the scroll bars, and without the flag those movements would be stored as the
    // user's position. The stored one is restored once the columns have their widths.
    restoringScroll_ = true;
    model_->reset();
    relayoutColumns();
    restoringScroll_ = false;
    restoreScrollPositions();
}

void ExcelDataTablePage::restoreScrollPositions() {
    if (!scrollPositions_) {
        return;
    }
    // The old value is put back at the end, not simply false. During resetRows a range change can
    // call this method while the flag is already set, and clearing it here would let the rest of
    // the reset be remembered.
    const bool wasRestoring = std::exchange(restoringScroll_, true);
    const auto restore = [this](QScrollBar* bar, const char* key) {
        if (const auto found = scrollPositions_->constFind(QString::fromLatin1(key));
            found != scrollPositions_->cend()) {
            // setValue is cut to the present range, and the flag keeps the cut value from being
            // stored. A stored 900 with a range up to 400 gives 400 for now; when the range grows
            // to 1200 the next call reaches 900.
            bar->setValue(*found);
        }
    };
    restore(view_->horizontalScrollBar(), kHorizontalScrollKey);
    restore(view_->verticalScrollBar(), kRowsScrollKey);
    restoringScroll_ = wasRestoring;
}

bool ExcelDataTablePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = view_->currentIndex();
    // False hands the key on to the table, so arrows and all other keys work as usual.
    if (key->key() != Qt::Key_Space || !current.isValid()) {
        return false;
    }
    // Space toggles the current row from any column. True stops the table from handling the key
    // too, which on the tick column could flip the row a second time.
    if (key->modifiers() == Qt::NoModifier) {
        toggleRow(current.row());
        return true;
    }
    // Ctrl+Space is the keyboard's way to a header click: all rows and columns from the tick
    // column, one column from elsewhere.
    if (key->modifiers() == Qt::ControlModifier) {
        if (current.column() == 0) {
            toggleAllSelection();
        } else {
            toggleColumn(dialogExcel().columns().value(current.column() - 1));
        }
        return true;
    }
    return false;
}

void ExcelDataTablePage::relayoutColumns() {
    // The tick column takes 56, so a viewport 856 wide leaves 800 for the sheet. Before the view
    // is laid out the result can be zero or less; then no width is passed, and the state sizes the
    // columns without one.
    const double available = view_->viewport()->width() - 56.0;
    const QList<double> widths =
        dialogExcel().columnWidths(available > 0 ? std::optional<double>(available) : std::nullopt);
    view_->setColumnWidth(0, 56);
    for (int i = 0; i < widths.size(); ++i) {
        view_->setColumnWidth(i + 1, int(widths[i]));
    }
}

// Starts from what is on the label, so confirming without a change adds and removes nothing. With
// nothing bound the first column is ticked as a proposal.
void ExcelDataTablePage::resetSelectedColumns() {
    QStringList selected = dialogExcel().boundColumns();
    if (selected.isEmpty() && !dialogExcel().columns().isEmpty()) {
        selected = {dialogExcel().columns().first()};
    }
    model_->selectedColumns = selected;
    emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, model_->columnCount() - 1));
}

// Column ticks change just the model until the user confirms, unlike row changes, which can reach
// the canvas at once. New names go to the end, and applyColumnSelection adds columns in that
// order.
void ExcelDataTablePage::toggleColumn(const QString& name) {
    if (name.isEmpty()) {
        return;
    }
    if (!model_->selectedColumns.removeOne(name)) {
        model_->selectedColumns.append(name);
    }
    emit model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
}

void ExcelDataTablePage::applyCurrentRow() { ExcelCanvasBinding::_applyCurrentRow(dialogExcel(), tabID_); }

void ExcelDataTablePage::toggleAllSelection() {
    if (dialogExcel().rowCount() == 0 || dialogExcel().columns().isEmpty()) {
        return;
    }
    const bool all = dialogExcel().selectedRowCount() == dialogExcel().rowCount() &&
                     model_->selectedColumns.size() == dialogExcel().columns().size();
    // Undoing "all" does not leave an empty choice: of 10 rows and 3 columns, row 0 and the first
    // column stay ticked, so confirming still works.
    if (all) {
        dialogExcel().clearRowSelection();
        dialogExcel().toggleRowSelection(0);
        model_->selectedColumns = {dialogExcel().columns().first()};
    } else {
        dialogExcel().selectAllRows();
        model_->selectedColumns = dialogExcel().columns();
    }
    emit model_->headerDataChanged(Qt::Horizontal, 0, model_->columnCount() - 1);
    applyCurrentRow();
}

void ExcelDataTablePage::toggleRow(int row) {
    // Ticking a row can move the current row in the state. The canvas shows the current row, so it
    // is written again just when that has changed.
    const int before = dialogExcel().currentRow();
    dialogExcel().toggleRowSelection(row);
    if (dialogExcel().currentRow() != before) {
        applyCurrentRow();
    }
}

void ExcelDataTablePage::selectRow(int row) {
    if (dialogExcel().setCurrentRow(row)) {
        applyCurrentRow();
    }
}

void ExcelDataTablePage::changeSheet(const QString& name) {
    dialogExcel().selectSheet(name);
    // Ticks are column names of the old sheet and mean nothing in the new one, so they start again
    // at the first column. This has to follow selectSheet, which brings the new columns.
    model_->selectedColumns =
        dialogExcel().columns().isEmpty() ? QStringList() : QStringList{dialogExcel().columns().first()};
    // Called directly because refresh resets the model just when the counts differ, and two sheets
    // can have the same size.
    resetRows();
    applyCurrentRow();
}

// Makes the label's bound columns equal to the ticked ones. False means nothing was applied, and
// the caller then leaves the dialog open.
bool ExcelDataTablePage::applyColumnSelection() {
    if (dialogExcel().columns().isEmpty()) {
        return false;
    }
    if (model_->selectedColumns.isEmpty()) {
        AppToast::warning(translate(QStringLiteral("Please select at least one column")));
        return false;
    }
    if (dialogExcel().selectedRowCount() == 0) {
        AppToast::warning(translate(QStringLiteral("Please select at least one row")));
        return false;
    }
    // Copies are walked in both loops, since adding and removing columns changes the state and can
    // reach listeners that touch the originals.
    const QStringList selected = model_->selectedColumns;
    for (const QString& column : selected) {
        if (!dialogExcel().isColumnBound(column)) {
            ExcelCanvasBinding::addColumn(column, tabID_);
        }
    }
    const QStringList bound = dialogExcel().boundColumns();
    for (const QString& column : bound) {
        // With Name and Size bound and Size and Price ticked, Price is added above, Name is
        // removed here, and Size keeps its item untouched.
        if (!selected.contains(column)) {
            ExcelCanvasBinding::removeColumn(column, tabID_);
        }
    }
    applyCurrentRow();
    AppToast::success(translate(QStringLiteral("Applied to canvas")));
    return true;
}

void ExcelDataTablePage::onApplyRequested() {
    if (!applyColumnSelection()) {
        return;
    }
    // The page is not given the dialog, so it looks for the nearest one above it. onClose can be
    // unset if the dialog was not opened through show.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* dialog = dynamic_cast<ExcelDataDialog*>(w)) {
            if (dialog->onClose) {
                dialog->onClose();
            }
            return;
        }
    }
}

QCoro::Task<void> ExcelDataTablePage::confirmDetach() {
    QPointer<ExcelDataTablePage> self(this);
    // Copied before the wait, so the detaching below does not need the page to be still there.
    const QString tabID = tabID_;
    YesNoOptions options;
    options.title = translate(QStringLiteral("Disconnect association"));
    const QString message = translate(QStringLiteral(
        "After disconnecting, the canvas binding elements generated by Excel will be deleted and the current Excel "
        "data cleared. Continue?"));
    auto asking = PDialog::showCancelConfirmDialog(this, message, options);
    const bool yes = co_await std::move(asking);
    if (!yes) {
        co_return;
    }
    dialogExcel().detachAll(tabID);
    AppToast::success(translate(QStringLiteral("Association disconnected")));
}

}  // namespace qp
