/*
 * Holds the open spreadsheet: its sheets, the rows and columns of the chosen sheet, the row
 * selection, the bindings between columns and drawn items, and the account's file list. A load
 * parses first, then applies a sheet and a selection and clears the bindings; a restore puts its
 * saved choices back afterwards. ExcelSemantics decides selection and matching, applyRowToCanvas
 * carries a row's values into the tab's CanvasState, and edits are saved through
 * ExcelBindingStorage under the tab's key. Changes raise revision counters. Loads are coroutines
 * that can overlap, so a restore generation and a stale check tell an outdated restore from the
 * current one.
 */
#include "quillet_pro_pc/document/excel/excel_state.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>

#include "excel_core/parse/excel_parser.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"
#include "quillet_pro_pc/document/excel/excel_content_resolver.h"
#include "quillet_pro_pc/document/excel/excel_remote.h"

namespace qp {

namespace {

// The one holder that instance() fills and resetInstanceForTests() empties.
std::shared_ptr<ExcelState>& sharedState() {
    static std::shared_ptr<ExcelState> state;
    return state;
}

// Either separator counts, whichever comes last: "C:\a/b.xlsx" gives "b.xlsx". A path without one
// is returned whole, and one ending in a separator gives an empty string.
QString lastPathSegment(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

bool isBindableKind(EditType kind) {
    return kind == EditType::text || kind == EditType::oneCode || kind == EditType::twoCode;
}

}  // namespace

ExcelState& ExcelState::instance() {
    auto& state = sharedState();
    if (!state) {
        state = std::make_shared<ExcelState>();
    }
    // Compared on every call, so the link is set again whenever it points to another state.
    if (&ExcelStateLink::instance() != state.get()) {
        ExcelStateLink::install(state);
    }
    return *state;
}

void ExcelState::resetInstanceForTests() {
    // A load or list fetch of the old state may still be waiting for an answer: the old state stays
    // alive (and unused) until the process ends.
    static QList<std::shared_ptr<ExcelState>> retired;
    ExcelBindingStorage::discardPending();
    if (sharedState()) {
        // Moving out of the holder leaves it null, so the next instance() call builds a fresh
        // state.
        retired.append(std::move(sharedState()));
    }
    ExcelStateLink::install(nullptr);
}

void ExcelState::changed() { revision_.setValue(revision_.value() + 1); }

// Includes the general revision, so callers need no changed() of their own.
void ExcelState::bindingsChanged() {
    bindingsRevision_.setValue(bindingsRevision_.value() + 1);
    changed();
}

// loadsRunning_ counts the open operations, while isLoading_ takes the latest value given. Each
// true needs one matching false on every way out, exceptions included; loadFromTemplate relies on
// the count to decide whether it may clear the flag.
void ExcelState::setLoading(bool loading) {
    if (loading) {
        ++loadsRunning_;
    } else {
        loadsRunning_ = std::max(0, loadsRunning_ - 1);
    }
    isLoading_ = loading;
    changed();
}

void ExcelState::setRetryExhausted(bool value) {
    retryExhausted_ = value;
    changed();
}

void ExcelState::setSearchText(const QString& text) {
    searchText_ = text;
    changed();
}

std::optional<ExcelTemplateInfo> ExcelState::excelTemplateInfo() const {
    return ExcelSemantics::buildTemplateInfo(bindings_, columns_, fileId_, fileName_, filePath_, fileUrl_, rowCount(),
                                             selection(), sheetDisplayName_, sheetName_);
}

ojson ExcelState::excelBindingsJson() const {
    return ExcelSemantics::buildBindingsJson(bindings_, fileId_, fileUrl_, rowCount(), sheetName_);
}

// ---- ownership and clearing ----

void ExcelState::attachStorageKey(const QString& key) {
    storageKey_ = key;
    ownerKey_ = key;
    changed();
}

// Returns the new generation. A caller that keeps the number can later tell whether another
// restore or releaseTab has come since.
int ExcelState::beginRestore(const QString& key) {
    attachStorageKey(key);
    return ++restoreGeneration_;
}

void ExcelState::releaseTab(const QString& key) {
    if (!belongsTo(key)) {
        return;
    }
    // Raised so that a restore still under way for this tab no longer holds the current
    // generation.
    ++restoreGeneration_;
    // Must run before the keys are dropped: clear() removes the stored snapshot through
    // storageKey_, and without the key that entry would stay behind.
    clear();
    ownerKey_.reset();
    storageKey_.reset();
    changed();
}

// Empties the tab's spreadsheet but keeps the tab attached, unlike releaseTab.
void ExcelState::detachAll(const QString& key) {
    if (belongsTo(key)) {
        clear();
    }
}

void ExcelState::clear() {
    resetMemory();
    remoteFiles_.clear();
    changed();
    // filePath_ is empty by now, so this removes the stored entry instead of saving an empty one.
    _persistQuietly();
}

// Touches memory only: the stored snapshot, the tab keys and the remote list stay as they are.
void ExcelState::resetMemory() {
    filePath_.clear();
    fileId_.clear();
    fileName_.clear();
    fileUrl_.clear();
    sheetName_.clear();
    sheetDisplayName_.clear();
    sheets_.clear();
    setRows({}, {});
    // selectedRowsAscending_ may keep its old value, since either search finds nothing in an empty
    // list.
    selectedRows_.clear();
    // Noted before the list is emptied, so the bindings revision rises only if there was something
    // to lose.
    const bool hadBindings = !bindings_.isEmpty();
    bindings_.clear();
    // -1 stands for no current row.
    currentRow_ = -1;
    hiddenBindings_.clear();
    if (hadBindings) {
        bindingsChanged();
    } else {
        changed();
    }
}

// ---- sheet and rows ----

void ExcelState::selectSheet(const QString& name) {
    // An unknown name leaves sheet, rows and selection unchanged.
    for (const ExcelSheetInfo& sheet : sheets_) {
        if (sheet.name == name) {
            // Copied, so the sheet being applied does not refer into sheets_ while the state
            // changes.
            const ExcelSheetInfo chosen = sheet;
            _applySheet(chosen);
            return;
        }
    }
}

bool ExcelState::setCurrentRow(int row) {
    // No answer means the row was refused and nothing changes. Otherwise only the current row is
    // taken over; the set of selected rows stays.
    const auto next = ExcelSemantics::setCurrentRow(selection(), row);
    if (!next) {
        return false;
    }
    currentRow_ = next->selectedRow;
    changed();
    return true;
}

void ExcelState::toggleRowSelection(int row) {
    // The selection is written first because the snapshot taken for saving reads these fields.
    _writeSelection(ExcelSemantics::toggleRowSelection(row, rowCount(), selection()));
    _persistQuietly();
}

void ExcelState::selectAllRows() {
    _writeSelection(ExcelSemantics::selectAllRows(currentRow_, rowCount()));
    _persistQuietly();
}

void ExcelState::clearRowSelection() {
    _writeSelection(ExcelSelection{});
    _persistQuietly();
}

// Ascending rows such as 2, 5, 9 are found by binary search, an order such as 9, 2 by a plain
// scan. The result is right only while selectedRowsAscending_ matches the list.
bool ExcelState::isRowSelected(int row) const {
    return selectedRowsAscending_ ? std::binary_search(selectedRows_.cbegin(), selectedRows_.cend(), row)
                                  : selectedRows_.contains(row);
}

// Writes the list, its order flag and the current row together. Code that sets non-empty
// selectedRows_ elsewhere must update the flag too.
void ExcelState::_writeSelection(const ExcelSelection& selection) {
    selectedRows_ = selection.rows;
    // The order is recorded, not enforced: the rows keep the order given, which printing uses for
    // its page numbers.
    selectedRowsAscending_ = std::is_sorted(selectedRows_.cbegin(), selectedRows_.cend());
    currentRow_ = selection.selectedRow;
    changed();
}

void ExcelState::_applySheet(const ExcelSheetInfo& sheet, std::optional<int> selectedRow,
                             const std::optional<QList<int>>& selectedRows) {
    sheetName_ = sheet.name;
    // The display name belonged to the sheet being replaced.
    sheetDisplayName_.clear();
    // The rows must be in place before the selection, which is worked out against the new row
    // count. The requested row and rows are passed on as optional wishes.
    setRows(sheet.data, sheet.columnNames());
    _writeSelection(ExcelSemantics::applySheet(int(rows_.size()), selectedRow, selectedRows));
}

// ---- bindings ----

void ExcelState::bind(const QString& drawItemId, const QString& columnName, const QString& originColumnName,
                      bool showColumnName) {
    const ExcelBinding binding{drawItemId, columnName, originColumnName, showColumnName};
    // An item has at most one binding: binding it again overwrites the entry at its old position,
    // and only a new item is appended.
    bool replaced = false;
    for (ExcelBinding& existing : bindings_) {
        if (existing.drawItemId == drawItemId) {
            existing = binding;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        bindings_.append(binding);
    }
    bindingsChanged();
    _persistQuietly();
}

void ExcelState::unbind(const QString& drawItemId) {
    // Active bindings only; one parked for a hidden item stays parked.
    bindings_.removeIf([&](const ExcelBinding& b) { return b.drawItemId == drawItemId; });
    bindingsChanged();
    _persistQuietly();
}

std::optional<ExcelBinding> ExcelState::bindingOf(const QString& drawItemId) const {
    return ExcelSemantics::bindingOf(bindings_, drawItemId);
}

QList<ExcelBinding> ExcelState::bindingsOfColumn(const QString& column) const {
    return ExcelSemantics::bindingsOfColumn(bindings_, column);
}

bool ExcelState::isColumnBound(const QString& column) const { return ExcelSemantics::isColumnBound(bindings_, column); }

void ExcelState::setShowColumnName(const QString& drawItemId, const QString& tabKey, bool show) {
    auto it = std::find_if(bindings_.begin(), bindings_.end(),
                           [&](const ExcelBinding& b) { return b.drawItemId == drawItemId; });
    if (it == bindings_.end()) {
        return;
    }
    *it = it->copyWith(show);
    bindingsChanged();
    // The text of a bound item depends on this switch, so the current row is written to the canvas
    // again. Without a current row the canvas is left alone.
    if (hasCurrentRow()) {
        applyRowToCanvas(currentRow_, tabKey);
    }
    _persistQuietly();
}

// Does not save, unlike unbind, so the stored snapshot keeps its bindings until the next save.
void ExcelState::clearBindings() {
    bindings_.clear();
    bindingsChanged();
}

// Replaces the whole list without saving; restoreFromStorage uses it for bindings that have just
// come from storage.
void ExcelState::setBindings(QList<ExcelBinding> bindings) {
    bindings_ = std::move(bindings);
    bindingsChanged();
}

// Makes the bindings follow the visibility of their items. A hidden item's binding is parked in
// hiddenBindings_, a parked one returns when its item is shown, and one whose item has left the
// canvas is dropped from both lists. With A, B and C bound, B hidden and the item of parked D
// visible again, the result is A, C, D with B parked.
void ExcelState::syncHiddenBindings(const QString& tabKey) {
    if (!belongsTo(tabKey) || (bindings_.isEmpty() && hiddenBindings_.isEmpty())) {
        return;
    }
    // Item id to visibility; an id missing here means the item is no longer on the canvas.
    QHash<QString, bool> shown;
    for (const DrawAttributeItem& item : CanvasState::state(tabKey)->items()) {
        shown.insert(item.id, item.isShow);
    }
    // Keeps one parked entry per item, the newer binding replacing the older.
    auto park = [this](const ExcelBinding& binding) {
        for (auto& entry : hiddenBindings_) {
            if (entry.first == binding.drawItemId) {
                entry.second = binding;
                return;
            }
        }
        hiddenBindings_.append({binding.drawItemId, binding});
    };
    QList<ExcelBinding> kept;
    QSet<QString> keptIds;
    for (const ExcelBinding& binding : bindings_) {
        const auto it = shown.constFind(binding.drawItemId);
        if (it == shown.cend()) {
            continue;
        }
        if (*it) {
            kept.append(binding);
            keptIds.insert(binding.drawItemId);
        } else {
            park(binding);
        }
    }
    QList<ExcelBinding> restored;
    // Iterates over a copy because the loop removes entries from hiddenBindings_.
    const auto parked = hiddenBindings_;
    for (const auto& [id, binding] : parked) {
        const auto it = shown.constFind(id);
        // Still hidden, so it stays parked.
        if (it != shown.cend() && !*it) {
            continue;
        }
        // Leaves the parked list whether its item is visible again or gone.
        hiddenBindings_.removeIf([&id = id](const auto& entry) { return entry.first == id; });
        // An active binding wins over a parked one for the same item, so no item ends up bound
        // twice.
        if (it != shown.cend() && !keptIds.contains(id)) {
            restored.append(binding);
            keptIds.insert(id);
        }
    }
    // kept is a subset in the same order, so an equal size means that nothing was parked or
    // dropped.
    if (kept.size() != bindings_.size() || !restored.isEmpty()) {
        bindings_ = kept + restored;
        bindingsChanged();
        _persistQuietly();
    }
    // A restored item may still show the text of another row, so the current row is written again.
    if (!restored.isEmpty() && hasCurrentRow()) {
        applyRowToCanvas(currentRow_, tabKey);
    }
}

// Brings back the first parked binding of the column whose item is still on the canvas and hidden.
// One call restores at most one item; false means that nothing matched.
bool ExcelState::restoreHiddenColumn(const QString& tabKey, const QString& column) {
    if (!belongsTo(tabKey) || hiddenBindings_.isEmpty()) {
        return false;
    }
    const std::shared_ptr<CanvasState> canvas = CanvasState::state(tabKey);
    // A local list, so the item found in it stays valid while the canvas is updated.
    const DrawItemList items = canvas->items();
    const auto parked = hiddenBindings_;
    for (const auto& [id, binding] : parked) {
        if (binding.columnName != column) {
            continue;
        }
        const auto item =
            std::find_if(items.cbegin(), items.cend(), [&id = id](const DrawAttributeItem& i) { return i.id == id; });
        if (item == items.cend() || item->isShow) {
            continue;
        }
        canvas->upDateDrawItem(false, *item, true);
        // id refers into the parked copy, not into the list changed here, so bind can still use it
        // on the next line.
        hiddenBindings_.removeIf([&id = id](const auto& entry) { return entry.first == id; });
        // Makes the binding active again, raises the revisions and saves.
        bind(id, column, binding.originColumnName, binding.showColumnName);
        canvas->addRecordList();
        return true;
    }
    return false;
}

// Drops bindings whose items are no longer on the canvas. Visibility plays no part here: a hidden
// item keeps its binding, unlike in syncHiddenBindings.
void ExcelState::pruneMissingBindings(const QString& tabKey) {
    if (bindings_.isEmpty()) {
        return;
    }
    QSet<QString> ids;
    for (const DrawAttributeItem& item : CanvasState::state(tabKey)->items()) {
        ids.insert(item.id);
    }
    QList<ExcelBinding> kept;
    for (const ExcelBinding& binding : bindings_) {
        if (ids.contains(binding.drawItemId)) {
            kept.append(binding);
        }
    }
    // Nothing missing: no revision is raised and nothing is saved.
    if (kept.size() == bindings_.size()) {
        return;
    }
    bindings_ = kept;
    hiddenBindings_.removeIf([&](const auto& entry) { return !ids.contains(entry.first); });
    bindingsChanged();
    _persistQuietly();
}

// Finds bindings again from what the items contain, judged against the column names, so a table
// must be loaded first. Ids already bound are passed along, and the results are appended, leaving
// existing bindings in place.
void ExcelState::recoverBindingsFromContent(const QList<DrawAttributeItem>& items) {
    if (rows_.isEmpty() || columns_.isEmpty()) {
        return;
    }
    QList<ExcelContentRecord> records;
    records.reserve(items.size());
    for (const DrawAttributeItem& item : items) {
        // Every item gets a record; those of other kinds are marked as not bindable, and a missing
        // text payload counts as empty content.
        records.append({isBindableKind(item.editType), item.textItem ? item.textItem->content : QString(), item.id});
    }
    QSet<QString> boundIds;
    for (const ExcelBinding& binding : bindings_) {
        boundIds.insert(binding.drawItemId);
    }
    const QSet<QString> columns(columns_.cbegin(), columns_.cend());
    const QList<ExcelBinding> recovered = ExcelSemantics::bindingsFromContents(boundIds, columns, records);
    if (recovered.isEmpty()) {
        return;
    }
    bindings_.append(recovered);
    bindingsChanged();
    _persistQuietly();
}

// ---- canvas and table ----

std::optional<QString> ExcelState::cellValue(int row, const QString& column, const QString& originColumnName) const {
    return ExcelSemantics::cellValue(column, originColumnName, row, rows_);
}

// Does nothing for another tab, an empty table, no bindings or a row outside 0 to rowCount() - 1.
// Otherwise it changes a copy of the items and hands the whole list back once, so the canvas never
// gets a half-filled row.
void ExcelState::applyRowToCanvas(int row, const QString& tabKey) {
    if (!belongsTo(tabKey) || rows_.isEmpty() || bindings_.isEmpty() || row < 0 || row >= rowCount()) {
        return;
    }
    const std::shared_ptr<CanvasState> canvas = CanvasState::state(tabKey);
    DrawItemList items = canvas->items();
    for (DrawAttributeItem& item : items) {
        // Items without a text payload cannot take a value and keep their place in the list
        // unchanged.
        if (!item.textItem) {
            continue;
        }
        if (const auto binding = bindingOf(item.id)) {
            item = ExcelBindingContent::apply(ExcelSemantics::boundText(*binding, row, rows_), item);
        }
    }
    canvas->resetList(items);
}

void ExcelState::setRows(QList<ExcelRowMap> rows, QStringList columns) {
    rows_ = std::move(rows);
    columns_ = std::move(columns);
    // The widths were measured on the old table; kept, they would be applied to the new columns.
    measuredWidths_.reset();
}

// Addresses the column by position. nullopt means that the row or the column lies outside the
// table.
std::optional<QString> ExcelState::cellAt(int row, qsizetype column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns_.size()) {
        return std::nullopt;
    }
    return rows_.at(row).value(columns_.at(column), column);
}

QList<double> ExcelState::columnWidths(std::optional<double> available) const {
    // Measuring goes over the table, so it is done once and kept until setRows; only the fitting
    // to the available width is repeated per call.
    if (!measuredWidths_) {
        measuredWidths_ = ExcelSemantics::measureColumnWidths(columns_, rows_);
    }
    return ExcelSemantics::fitColumnWidths(available, *measuredWidths_);
}

bool ExcelState::isCellMatched(int row, const QString& column) const {
    return ExcelSemantics::isCellMatched(column, searchText_, row, rows_);
}

bool ExcelState::isCellMatched(int row, qsizetype column) const {
    // value() gives an empty name for a position out of range, where at() would assert.
    return ExcelSemantics::isCellMatched(columns_.value(column), searchText_, row, rows_, column);
}

// ---- snapshots ----

ExcelBindingSnapshot ExcelState::snapshot() const {
    // Built by value, so a save that runs later writes the state as it was at this moment.
    ExcelBindingSnapshot snapshot;
    snapshot.filePath = filePath_;
    snapshot.sheetName = sheetName_;
    snapshot.selectedRows = selectedRows_;
    snapshot.selectedRow = selectedRowInFiltered();
    snapshot.selectedColumns = boundColumns();
    snapshot.fileId = fileId_;
    snapshot.fileUrl = fileUrl_;
    snapshot.fileName = fileName_;
    snapshot.bindings = bindings_;
    return snapshot;
}

QCoro::Task<void> ExcelState::persist() {
    // Copied, because storageKey_ may change or be dropped while this coroutine waits.
    const std::optional<QString> key = storageKey_;
    if (!key) {
        co_return;
    }
    // An empty path means that no spreadsheet is loaded, so the stored entry is removed instead of
    // overwritten.
    if (filePath_.isEmpty()) {
        co_await ExcelBindingStorage::clear(*key);
        co_return;
    }
    auto saving = ExcelBindingStorage::save(*key, snapshot());
    co_await std::move(saving);
}

// The variant for edits: it waits for nothing and reports no result, whereas persist() can be
// awaited.
void ExcelState::_persistQuietly() {
    if (!storageKey_) {
        return;
    }
    if (filePath_.isEmpty()) {
        // Removing is cheap and must not wait: the tab may be closing.
        (void)ExcelBindingStorage::clear(*storageKey_);
        return;
    }
    ExcelBindingStorage::saveSoon(*storageKey_, snapshot());
}

// ---- loading ----

QCoro::Task<void> ExcelState::applyParsed(QCoro::Task<ExcelSheetList> parsing, QString filePath) {
    // No field is touched before the parse has succeeded, so a file that fails to parse leaves the
    // earlier spreadsheet in place.
    const ExcelSheetList sheets = co_await std::move(parsing);
    filePath_ = filePath;
    sheets_ = sheets;
    // Without a sheet that holds data, the table and selection become empty, but the sheet list
    // stays available.
    if (const auto first = ExcelSemantics::firstDataSheet(sheets_)) {
        _applySheet(*first);
    } else {
        sheetName_.clear();
        sheetDisplayName_.clear();
        setRows({}, {});
        _writeSelection(ExcelSelection{});
    }
    // The bindings referred to the previous table. Whoever restores saved ones must set them after
    // the load, or they are lost here.
    bindings_.clear();
    bindingsChanged();
}

QCoro::Task<void> ExcelState::loadFile(QString path) {
    auto parsing = ExcelParser::instance().parseAllSheets(path);
    auto applying = applyParsed(std::move(parsing), path);
    co_await std::move(applying);
}

// Bytes have no path, so the name takes its place in filePath_.
QCoro::Task<void> ExcelState::loadBytes(QByteArray bytes, QString name) {
    auto parsing = ExcelParser::instance().parseAllSheetsFromBytes(bytes, name);
    auto applying = applyParsed(std::move(parsing), name);
    co_await std::move(applying);
}

// Takes the cached copy if its size fits the model, otherwise downloads and caches the file.
// Errors are passed on after the loading flag has been lowered.
QCoro::Task<void> ExcelState::downloadAndLoad(ExcelFileModel model) {
    setLoading(true);
    try {
        std::optional<QByteArray> bytes = ExcelFileCache::instance().read(model);
        // A copy of the wrong size counts as missing, and the fresh download overwrites it under
        // the same key.
        if (bytes && !ExcelFileCache::fitsFileSize(model, bytes->size())) {
            bytes.reset();
        }
        if (!bytes) {
            auto downloading = ExcelService::instance().download(model);
            bytes = co_await std::move(downloading);
            // Cached before parsing, so the download is kept even if the load then fails.
            ExcelFileCache::instance().write(model, *bytes);
        }
        const QString name = model.displayName();
        co_await loadBytes(*bytes, name);
        filePath_ = name;
        // Applied after the load, so a failed parse does not pair the new file's id with the old
        // rows.
        _applyFileModel(model);
        fillFileUrlFromRemoteList();
    } catch (...) {
        setLoading(false);
        throw;
    }
    setLoading(false);
}

// Uploads first and then loads the local file, so a failed upload leaves the table untouched.
QCoro::Task<void> ExcelState::uploadAndLoad(QString path, QString name) {
    setLoading(true);
    try {
        auto uploading = ExcelService::instance().upload(name, path);
        const std::optional<ExcelFileModel> record = co_await std::move(uploading);
        // Without a record the local file is still loaded below, and the file id, URL and name
        // keep their earlier values.
        if (record) {
            _applyFileModel(*record);
            ExcelFileCache::instance().writeFromPath(*record, path);
        }
    } catch (...) {
        setLoading(false);
        throw;
    }
    setLoading(false);
    co_await loadFile(path);
    // A failed refresh reaches the caller, although the spreadsheet is loaded by then.
    co_await refreshRemoteFiles();
    fillFileUrlFromRemoteList();
}

// Looks up the URL in the list already held, so it can find only what the last successful refresh
// brought. True means that fileUrl_ was replaced.
bool ExcelState::fillFileUrlFromRemoteList() {
    const auto url = ExcelSemantics::fillFileUrlFromRemoteList(fileId_, fileUrl_, remoteFiles_);
    if (!url) {
        return false;
    }
    fileUrl_ = *url;
    changed();
    return true;
}

// Absent parts become empty strings, which restoreFromStorage takes as gaps to fill.
void ExcelState::_applyFileModel(const ExcelFileModel& model) {
    fileId_ = model.idText();
    fileUrl_ = model.filePath.value_or(QString());
    fileName_ = model.displayName();
    changed();
}

QCoro::Task<bool> ExcelState::_loadRemoteByName(QString name) {
    if (name.isEmpty()) {
        co_return false;
    }
    // The index holds display names, so only the last segment is looked up: "C:/data/prices.xlsx"
    // searches for "prices.xlsx".
    if (const auto bytes = ExcelFileCache::instance().readByFileName(lastPathSegment(name))) {
        bool loaded = true;
        try {
            co_await loadBytes(*bytes, name);
        } catch (...) {
            // A cached copy that cannot be parsed is not the end: the search goes on with the
            // server's list.
            loaded = false;
        }
        if (loaded) {
            filePath_ = name;
            co_return true;
        }
    }
    try {
        co_await refreshRemoteFiles();
    } catch (...) {
        co_return false;
    }
    std::optional<ExcelFileModel> found;
    for (const ExcelFileModel& file : remoteFiles_) {
        // Compares the full name, not its last segment, and the first match wins.
        if (file.fileName == name || file.displayName() == name) {
            found = file;
            break;
        }
    }
    if (!found) {
        co_return false;
    }
    try {
        co_await downloadAndLoad(*found);
    } catch (...) {
        // Failures end as false, so the caller has one result to test.
        co_return false;
    }
    co_return true;
}

void ExcelState::_applyTemplateSelection(const ExcelTemplateInfo& info) {
    if (sheets_.isEmpty()) {
        return;
    }
    std::optional<ExcelSheetInfo> sheet;
    for (const ExcelSheetInfo& candidate : sheets_) {
        if (candidate.name == info.sheetName) {
            sheet = candidate;
            break;
        }
    }
    // The saved sheet may be gone or renamed; the first sheet with data then takes its place.
    if (!sheet) {
        sheet = ExcelSemantics::firstDataSheet(sheets_);
    }
    // Resolved against the size of the sheet actually chosen, which may differ from the one the
    // template was saved with.
    const int row = ExcelSemantics::resolveTemplateRow(info, int(sheet->data.size()));
    _applySheet(*sheet, row, info.selectedRows);
}

// Looks for the template's file in the cache by id, then in the remote list by id and at last by
// name. When stale() reports a newer restore, the load ends with false and leaves the selection
// alone. True means that rows are present.
QCoro::Task<bool> ExcelState::loadFromTemplate(ExcelTemplateInfo info, std::function<bool()> stale) {
    if (!info.isNotEmpty()) {
        co_return false;
    }
    setLoading(true);
    // The flag is cleared at every end unless a newer restore superseded this one; a superseded load
    // still clears it when no other loading operation is running, so it never stays set.
    auto finish = [this, &stale] {
        if (!stale() || loadsRunning_ <= 1) {
            setLoading(false);
        } else {
            // Only the count goes down and the flag is left to the others: with two loads running,
            // a stale one takes the count from 2 to 1.
            --loadsRunning_;
        }
    };
    try {
        const std::optional<QByteArray> cached = ExcelFileCache::instance().readByFileId(info.fileId);
        if (stale()) {
            finish();
            co_return false;
        }
        if (cached) {
            const QString name = info.fileName.isEmpty() ? QStringLiteral("Excel") : info.fileName;
            auto loading = loadBytes(*cached, name);
            co_await std::move(loading);
            // Loading bytes sets only the path and the table, so the file's identity is taken from
            // the template.
            fileId_ = info.fileId;
            fileUrl_ = info.filePath;
            fileName_ = info.fileName;
            // The rows are loaded already and only a usable URL is lacking, so a failed refresh is
            // ignored.
            if (!ExcelSemantics::isUsableFileUrl(fileUrl_)) {
                try {
                    co_await refreshRemoteFiles();
                } catch (...) {
                }
                if (stale()) {
                    finish();
                    co_return false;
                }
                fillFileUrlFromRemoteList();
            }
        } else {
            std::optional<ExcelFileModel> file;
            // With an id, a fresh list is required and a failed fetch ends the load. Without one,
            // the name is searched in the list already held.
            if (!info.fileId.isEmpty()) {
                bool listed = true;
                try {
                    co_await refreshRemoteFiles();
                } catch (...) {
                    listed = false;
                }
                if (!listed || stale()) {
                    finish();
                    co_return false;
                }
                for (const ExcelFileModel& candidate : remoteFiles_) {
                    if (candidate.idText() == info.fileId) {
                        file = candidate;
                        break;
                    }
                }
            }
            // The name is a fallback, used only when the id found nothing.
            if (!file && !info.fileName.isEmpty()) {
                for (const ExcelFileModel& candidate : remoteFiles_) {
                    if (candidate.displayName() == info.fileName || candidate.fileName == info.fileName) {
                        file = candidate;
                        break;
                    }
                }
            }
            if (!file) {
                finish();
                co_return false;
            }
            // Raises and lowers the loading count once more for itself; finish() still has to
            // close this method's own entry.
            co_await downloadAndLoad(*file);
            if (stale()) {
                finish();
                co_return false;
            }
        }
        _applyTemplateSelection(info);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    co_return !rows_.isEmpty();
}

QCoro::Task<bool> ExcelState::restoreFromStorage() {
    if (!storageKey_) {
        co_return false;
    }
    const std::optional<ExcelBindingSnapshot> snapshot = ExcelBindingStorage::load(*storageKey_);
    if (!snapshot || snapshot->filePath.isEmpty()) {
        co_return false;
    }
    bool loaded = true;
    try {
        // The saved path is tried as a local file first. After a remote load it is only a display
        // name, which the search by name below can resolve.
        co_await loadFile(snapshot->filePath);
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        auto byName = _loadRemoteByName(snapshot->filePath);
        if (!co_await std::move(byName)) {
            co_return false;
        }
    }
    // Saved values only fill gaps, so an identity set by a remote load is kept.
    if (fileId_.isEmpty()) {
        fileId_ = snapshot->fileId;
    }
    if (fileUrl_.isEmpty()) {
        fileUrl_ = snapshot->fileUrl;
    }
    if (fileName_.isEmpty()) {
        fileName_ = snapshot->fileName;
    }
    fillFileUrlFromRemoteList();
    ExcelTemplateInfo info;
    info.sheetName = snapshot->sheetName;
    info.sheetDisplayName = snapshot->sheetDisplayName;
    info.selectedRow = snapshot->selectedRow;
    info.selectedRows = snapshot->selectedRows;
    // Follows the load, which has applied a default sheet and selection. The bindings come last
    // for the same reason, as the load cleared them.
    _applyTemplateSelection(info);
    if (!snapshot->bindings.isEmpty()) {
        setBindings(snapshot->bindings);
    }
    // Tells whether bindings are in place, not whether the file was loaded: a spreadsheet saved
    // without bindings gives false.
    co_return !bindings_.isEmpty();
}

// ---- remote list ----

QCoro::Task<void> ExcelState::refreshRemoteFiles() {
    setLoading(true);
    try {
        auto fetching = ExcelService::instance().getList();
        QList<ExcelFileModel> files = co_await std::move(fetching);
        // Replaced only after a successful fetch, so a failure keeps the earlier list usable.
        remoteFiles_ = std::move(files);
        errorText_.clear();
        listFetchFailed_ = false;
        retryExhausted_ = false;
    } catch (const std::exception& error) {
        errorText_ = QString::fromUtf8(error.what());
        // Set before setLoading raises the revision, so the error and the end of loading show
        // together. The rethrow below lets the retry policy count the attempt.
        listFetchFailed_ = true;
        setLoading(false);
        throw;
    }
    setLoading(false);
}

QCoro::Task<void> ExcelState::deleteRemoteFiles(QList<qint64> ids) {
    if (ids.isEmpty()) {
        co_return;
    }
    // A failed deletion goes to the caller and skips the refresh.
    co_await ExcelService::instance().delete_(ids);
    // The deletion has succeeded by now, so a failed refresh is not reported as its failure; it
    // remains visible through errorText_ and listFetchFailed_.
    try {
        co_await refreshRemoteFiles();
    } catch (...) {
    }
}

}  // namespace qp
