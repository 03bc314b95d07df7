/*
 * Talks to the server about spreadsheets, keeps their bytes on disk and repeats a failed list
 * fetch. Answers arrive as JSON and become ExcelFileModel values, while downloads are held to a
 * size bound before their bytes are handed back. The cache names each file by a hashed key and
 * keeps index.json, which maps display names and "id:" entries to keys; a lookup by model computes
 * the key instead. The recovery object runs the list refresh of ExcelState through the retry
 * policy and reports exhaustion back to that state.
 */
#include "quillet_pro_pc/document/excel/excel_remote.h"

#include <qcoro/qcorotimer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cmath>
#include <memory>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/document/excel/excel_state.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace qp {

namespace {

const QString kUploadDataError = QStringLiteral("Abnormal data returned when uploading Excel");
const QString kEmptyUrlError = QStringLiteral("File URL is empty, cannot be downloaded");
const QString kTooLargeError = QStringLiteral("The spreadsheet file is too large");
// 16 * 1024 * 1024 = 16777216 bytes. A larger index reads as absent: lookups by name or id miss,
// and the next write starts a new index.
constexpr qint64 kIndexMaxBytes = qint64(16) * 1024 * 1024;

// nullopt stands alike for a missing file, a failed open, a size above maxBytes and a read error.
// An empty file gives an empty array instead.
std::optional<QByteArray> readWholeFile(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly) || file.size() > maxBytes) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    // readAll has no error result of its own, so without this check a partly read file would pass
    // as whole.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves the
// previous content in place.
bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result can be ignored here: QSaveFile remembers a write error, and commit then returns
    // false.
    file.write(bytes);
    return file.commit();
}

}  // namespace

// ---- ExcelService ----

ExcelService& ExcelService::instance() {
    static ExcelService service;
    return service;
}

// A missing or non-array "records" gives an empty list, and entries that are not objects are
// skipped.
QList<ExcelFileModel> ExcelService::recordsOf(const ojson& data) {
    QList<ExcelFileModel> files;
    const ojson* records = LabelJson::find(data, "records");
    if (records == nullptr || !records->is_array()) {
        return files;
    }
    for (const ojson& record : *records) {
        if (record.is_object()) {
            files.append(ExcelFileModel::fromJson(record));
        }
    }
    return files;
}

QCoro::Task<QList<ExcelFileModel>> ExcelService::getList() {
    const QString path = QStringLiteral("/printer/excel/list");
    auto request = NetworkService::instance().get<Json>(path);
    ApiResponse<Json> answer = co_await std::move(request);
    // An answer without an object counts as an empty list, not as a failure, so the refresh in
    // ExcelState treats it as a success.
    if (!answer.data || !answer.data->is_object()) {
        co_return QList<ExcelFileModel>();
    }
    co_return recordsOf(*answer.data);
}

QCoro::Task<std::optional<ExcelFileModel>> ExcelService::upload(QString fileName, QString path) {
    QueryParameters fields;
    fields.emplace_back(QStringLiteral("fileName"), fileName);
    auto request = NetworkService::instance().uploadFile<Json>(path, std::move(fields));
    ApiResponse<Json> answer = co_await std::move(request);
    // No data gives nullopt, which uploadAndLoad tolerates; data of another shape than an object
    // throws.
    if (!answer.data) {
        co_return std::nullopt;
    }
    if (!answer.data->is_object()) {
        throw std::runtime_error(translate(kUploadDataError).toStdString());
    }
    co_return ExcelFileModel::fromJson(*answer.data);
}

// Returns a reference to the stored bound, so assigning to it changes later downloads. The cache
// reads keep using kMaxDownloadBytes.
qint64& ExcelService::downloadLimit() {
    static qint64 limit = kMaxDownloadBytes;
    return limit;
}

QCoro::Task<QByteArray> ExcelService::download(ExcelFileModel model) {
    const QString url = model.filePath.value_or(QString());
    if (url.isEmpty()) {
        throw std::runtime_error(translate(kEmptyUrlError).toStdString());
    }
    // The transfer stops as soon as the announced or received size passes the bound.
    auto token = std::make_shared<CancelToken>();
    bool tooLarge = false;
    // Copied once, so the progress check and the final check use the same bound even if it changes
    // during the wait.
    const qint64 limit = downloadLimit();
    // tooLarge lives in the coroutine frame and is set once, so one cancel is scheduled. The
    // timer's lambda holds its own share of the token, which therefore survives until the cancel
    // has run.
    ProgressCallback watch = [&tooLarge, token, limit](qint64 received, qint64 total) {
        if (!tooLarge && (received > limit || total > limit)) {
            tooLarge = true;
            // Stopped once the transfer's own signal handling has returned.
            QTimer::singleShot(0, token.get(), [token] { token->cancel(); });
        }
    };
    QByteArray bytes;
    try {
        auto request = NetworkService::instance().downloadFileWithoutSave(url, token.get(), watch);
        bytes = co_await std::move(request);
    } catch (...) {
        // With tooLarge set, the exception is taken as the result of the cancel and dropped, so
        // the size error below is thrown in its place.
        if (!tooLarge) {
            throw;
        }
    }
    // The size is checked again because the bytes may arrive complete before the cancel runs.
    if (tooLarge || bytes.size() > limit) {
        throw std::runtime_error(translate(kTooLargeError).toStdString());
    }
    co_return bytes;
}

QCoro::Task<void> ExcelService::delete_(QList<qint64> ids) {
    if (ids.isEmpty()) {
        co_return;
    }
    QStringList parts;
    for (qint64 id : ids) {
        parts.append(QString::number(id));
    }
    // Ids 3 and 7 give "/printer/excel/delete/3,7".
    const QString path = QStringLiteral("/printer/excel/delete/") + parts.join(u',');
    auto request = NetworkService::instance().delete_<Json>(path);
    co_await std::move(request);
}

// ---- ExcelFileCache ----

ExcelFileCache& ExcelFileCache::instance() {
    static ExcelFileCache cache;
    return cache;
}

void ExcelFileCache::resetForTests() { instance().folder_.clear(); }

// Each 16-bit unit is xored in whole, not as two bytes, and the product wraps at 32 bits. File
// names on disk derive from this value, so a change here makes stored files unreachable by model.
quint32 ExcelFileCache::fnv1a(const QString& text) {
    quint32 hash = 0x811C9DC5u;
    for (const QChar ch : text) {
        hash ^= quint32(ch.unicode());
        hash *= 0x01000193u;
    }
    return hash;
}

// Absent parts count as empty, but their separators stay. A new name or URL gives a new key, so
// the older copy is no longer found by model. A hash of 0x1A2B gives "f_00001a2b", the form
// readKey demands.
QString ExcelFileCache::keyOf(const ExcelFileModel& model) {
    const QString joined = QStringList{model.uuid.value_or(QString()), model.idText(), model.displayName(),
                                       model.filePath.value_or(QString())}
                               .join(u'|');
    return QStringLiteral("f_%1").arg(fnv1a(joined), 8, 16, QLatin1Char('0'));
}

QString ExcelFileCache::folder() {
    if (folder_.isEmpty()) {
        QString root = FilePaths::appDataRootPath();
        if (root.isEmpty()) {
            root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        }
        const QString path = QDir(root).filePath(QStringLiteral("excel_cache"));
        // Remembered only once the folder exists, so a failed attempt is repeated at the next
        // call. An empty result makes reads miss and writes do nothing.
        if (QDir().mkpath(path)) {
            folder_ = path;
        }
    }
    return folder_;
}

QHash<QString, QString> ExcelFileCache::readIndex() {
    QHash<QString, QString> index;
    const QString dir = folder();
    if (dir.isEmpty()) {
        return index;
    }
    const auto bytes = readWholeFile(QDir(dir).filePath(QStringLiteral("index.json")), kIndexMaxBytes);
    if (!bytes) {
        return index;
    }
    const ojson json = OutsideJson::parse(*bytes, false);
    if (!json.is_object()) {
        return index;
    }
    for (auto it = json.begin(); it != json.end(); ++it) {
        index.insert(QString::fromStdString(it.key()), ExcelFieldJson::textForm(it.value()));
    }
    return index;
}

std::optional<QByteArray> ExcelFileCache::readKey(const QString& key) {
    // Keys come from the index file: only our own form may become a file name.
    static const QRegularExpression ownKey(QStringLiteral("^f_[0-9a-f]{8}$"));
    const QString dir = folder();
    if (dir.isEmpty() || !ownKey.match(key).hasMatch()) {
        return std::nullopt;
    }
    // A key whose file has gone is simply a miss.
    return readWholeFile(QDir(dir).filePath(key + QStringLiteral(".xlsx")), ExcelService::kMaxDownloadBytes);
}

std::optional<QByteArray> ExcelFileCache::read(const ExcelFileModel& model) { return readKey(keyOf(model)); }

std::optional<QByteArray> ExcelFileCache::readByFileName(const QString& fileName) {
    if (fileName.isEmpty()) {
        return std::nullopt;
    }
    // An unknown name gives an empty string, which fails the prefix test below.
    const QString key = readIndex().value(fileName);
    if (!key.startsWith(QStringLiteral("f_"))) {
        return std::nullopt;
    }
    return readKey(key);
}

std::optional<QByteArray> ExcelFileCache::readByFileId(const QString& fileId) {
    if (fileId.isEmpty()) {
        return std::nullopt;
    }
    return readByFileName(QStringLiteral("id:") + fileId);
}

void ExcelFileCache::write(const ExcelFileModel& model, const QByteArray& bytes) {
    const QString dir = folder();
    if (bytes.isEmpty() || dir.isEmpty()) {
        return;
    }
    const QString key = keyOf(model);
    // The file goes first: if it cannot be written, the index gets no entry for it.
    if (!writeWholeFile(QDir(dir).filePath(key + QStringLiteral(".xlsx")), bytes)) {
        return;
    }
    ojson index = ojson::object();
    // The stored order is kept for the entries already there.
    const auto stored = readWholeFile(QDir(dir).filePath(QStringLiteral("index.json")), kIndexMaxBytes);
    const ojson previous = stored ? OutsideJson::parse(*stored, false) : ojson();
    if (previous.is_object()) {
        for (auto it = previous.begin(); it != previous.end(); ++it) {
            index[it.key()] = LabelJson::text(ExcelFieldJson::textForm(it.value()));
        }
    }
    // A name shared by several files leads to the last one written; the "id:" entry still tells
    // them apart.
    index[model.displayName().toStdString()] = LabelJson::text(key);
    if (model.id) {
        index[(QStringLiteral("id:") + model.idText()).toStdString()] = LabelJson::text(key);
    }
    writeWholeFile(QDir(dir).filePath(QStringLiteral("index.json")), QByteArray::fromStdString(index.dump()));
}

void ExcelFileCache::writeFromPath(const ExcelFileModel& model, const QString& path) {
    if (const auto bytes = readWholeFile(path, ExcelService::kMaxDownloadBytes)) {
        write(model, *bytes);
    }
}

// A missing, zero or negative size accepts any length. With fileSize 20 and 20000 bytes, the byte
// reading is 19980 off, but 20 * 1024 = 20480 is only 480 off, so the bytes fit.
bool ExcelFileCache::fitsFileSize(const ExcelFileModel& model, qint64 length) {
    if (!model.fileSize || !(*model.fileSize > 0)) {
        return true;
    }
    const double size = *model.fileSize;
    return std::abs(double(length) - size) <= 1024 || std::abs(double(length) - size * 1024) <= 1024;
}

// ---- retries ----

QCoro::Task<bool> ExcelRetryPolicy::run(Action action, Wait wait) {
    // A call during a run returns false at once and leaves the count alone.
    if (isRunning_) {
        co_return false;
    }
    isRunning_ = true;
    // The count is not reset on entry: after three failures the loop is skipped and run returns
    // false until reset(). Two failures and then a success count 1, 2, 3 and end at 0.
    while (attempts_ < kMaxAttempts) {
        ++attempts_;
        bool ok = true;
        try {
            auto attempt = action();
            co_await std::move(attempt);
        } catch (...) {
            // Only a flag is set, since co_await is not allowed inside a handler and the wait has
            // to follow.
            ok = false;
        }
        if (ok) {
            attempts_ = 0;
            isRunning_ = false;
            co_return true;
        }
        if (attempts_ >= kMaxAttempts) {
            break;
        }
        try {
            auto waiting = wait(kDelay);
            co_await std::move(waiting);
        } catch (...) {
            // A failed wait ends the run with its used attempts still counted. The running flag
            // must fall here too, or every later run would be refused.
            isRunning_ = false;
            co_return false;
        }
    }
    isRunning_ = false;
    co_return false;
}

ExcelNetworkRecovery& ExcelNetworkRecovery::instance() {
    static ExcelNetworkRecovery recovery;
    return recovery;
}

QCoro::Task<bool> ExcelNetworkRecovery::_retry() {
    ExcelState& state = ExcelState::instance();
    if (!state.listFetchFailed() || policy_.isRunning()) {
        co_return false;
    }
    ExcelRetryPolicy::Wait wait = wait_;
    if (!wait) {
        wait = [](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            auto sleeping = QCoro::sleepFor(delay);
            co_await std::move(sleeping);
        };
    }
    // refreshRemoteFiles throws on failure, which is how the policy sees a failed attempt. The
    // captured state outlives the waits because a reset retires old states instead of destroying
    // them.
    ExcelRetryPolicy::Action action = [&state]() { return state.refreshRemoteFiles(); };
    auto running = policy_.run(action, wait);
    const bool ok = co_await std::move(running);
    // A run cut short by a failed wait, say after one attempt, does not count as exhausted.
    state.setRetryExhausted(ok ? false : policy_.attempts() >= ExcelRetryPolicy::kMaxAttempts);
    co_return ok;
}

}  // namespace qp
