/*
 * Moves the PDF file list between the page state and the history table. loadPdfHistory fills the
 * state from readPdfHistory, which resolves bookmarks, merges rows that lead to one file and
 * rewrites the rows of files that have moved. savePdfFiles writes a list back and is shared by
 * that repair and by savePdfHistory. The path ties a file to its row throughout. The functions
 * that touch the table log their exceptions instead of passing them on.
 */
#include "quillet_pro_pc/pages/image/pdf_history.h"

#include <QCoreApplication>
#include <QSet>

#include "fluxon_component/platform/uuid_v4.h"
#include "quillet_pro_pc/core/database/pdf_history_dao.h"
#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp::PdfStateHistoryManager {

namespace {
// `error` must hold an exception. Rethrowing it is how its type is reached; anything not derived
// from std::exception gets the fixed text.
QString historyErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
}  // namespace

QCoro::Task<QList<PdfFile>> readPdfHistory() {
    std::exception_ptr failure;
    try {
        auto reading = PdfHistoryDao::current().getAllPdfHistory();
        const std::vector<PdfHistoryData> rows = co_await std::move(reading);
        QList<PdfFile> files;
        QSet<QString> listed;
        QList<PdfFile> moved;
        QStringList movedFrom;
        for (const PdfHistoryData& row : rows) {
            QString path = row.path;
            std::optional<QString> bookmark = row.bookmarkData;
            bool wasMoved = false;
            // An empty bookmark counts as none, and one that does not resolve leaves the stored
            // path and bookmark as they are.
            if (bookmark && !bookmark->isEmpty()) {
                auto resolving = MacosSecurityBookmark::resolveBookmark(*bookmark);
                const std::optional<std::pair<QString, bool>> resolved = co_await std::move(resolving);
                if (resolved) {
                    // Stale and moved are tested apart: a stale bookmark is dropped even if the
                    // path is the same, while a good one that leads to a new path is kept with it.
                    if (resolved->second) {
                        AppLogger::info(QStringLiteral("[PdfHistory] Bookmark stale, updating path: ") + path +
                                        QStringLiteral(" -> ") + resolved->first);
                        bookmark.reset();
                    }
                    if (resolved->first != path) {
                        movedFrom << path;
                        wasMoved = true;
                        path = resolved->first;
                    }
                }
            }
            // Two rows that lead to one file list it once.
            if (listed.contains(path)) {
                continue;
            }
            listed.insert(path);
            // Runs after resolving and after the duplicate check, so access is asked for under the
            // path that is listed, once per file.
            auto access = MacosSecurityBookmark::startAccessing(path);
            co_await std::move(access);
            PdfFile file;
            // Ids are made anew at each load, so an id from an earlier load does not find the file
            // again.
            file.id = generateUuidV4();
            file.name = row.name;
            file.path = path;
            file.size = row.size;
            file.createdAt = row.fileCreatedAt;
            file.addedAt = row.addedAt;
            file.displayName = row.displayName;
            file.bookmarkData = bookmark;
            files << file;
            if (wasMoved) {
                moved << file;
            }
        }
        // A file found under a new path keeps one row, under that path.
        if (!moved.isEmpty()) {
            // A row for /a/x.pdf whose bookmark leads to /b/x.pdf is saved under /b/x.pdf here;
            // the loop then deletes the row of /a/x.pdf.
            co_await savePdfFiles(moved);
            for (const QString& old : movedFrom) {
                auto deleting = PdfHistoryDao::current().deletePdfHistoryByPath(old);
                co_await std::move(deleting);
            }
        }
        co_return files;
    } catch (...) {
        // Success has already returned inside the try, so the lines after this handler run on
        // failure alone. One row that throws gives up the whole list, not just that row.
        failure = std::current_exception();
    }
    AppLogger::info(QStringLiteral("加载PDF历史记录失败: ") + historyErrorText(failure));
    co_return QList<PdfFile>{};
}

QCoro::Task<void> loadPdfHistory(QPointer<PdfState> state) {
    if (!state) {
        co_return;
    }
    state->showLoading();
    QList<PdfFile> files = co_await readPdfHistory();
    // The state may have been destroyed during the wait, so the pointer is tested again before it
    // is used.
    if (!state) {
        co_return;
    }
    state->pdfFiles().setValue(std::move(files));
    // The selection holds positions in the old list, which mean nothing in the new one.
    state->clearSelection();
    state->hideLoading();
}

QCoro::Task<void> savePdfFiles(QList<PdfFile> files) {
    std::exception_ptr failure;
    try {
        // One second apart in list order, so that the next load lists them in the same order.
        QDateTime stamp = QDateTime::currentDateTime();
        QSet<QString> seen;
        std::vector<PdfHistoryCompanion> rows;
        for (const PdfFile& file : files) {
            // A skipped duplicate uses up no second: files A, A, B saved at 10:00:00 give A
            // 10:00:00 and B 09:59:59.
            if (seen.contains(file.path)) {
                continue;
            }
            seen.insert(file.path);
            PdfHistoryCompanion row;
            row.path = file.path;
            row.name = file.name;
            row.displayName = file.displayName;
            row.size = file.size;
            row.fileCreatedAt = file.createdAt;
            row.addedAt = file.addedAt;
            row.lastAccessedAt = stamp;
            stamp = stamp.addSecs(-1);
            row.bookmarkData = file.bookmarkData;
            rows.push_back(std::move(row));
        }
        auto writing = PdfHistoryDao::current().batchInsertOrUpdatePdfHistory(std::move(rows));
        co_await std::move(writing);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogger::info(QStringLiteral("保存PDF历史记录失败: ") + historyErrorText(failure));
}

void savePdfHistory(const PdfState& state) {
    // The task takes its own copy of the list, and the application is the context, so the state
    // may change or go away while the rows are written.
    QCoro::connect(savePdfFiles(state.pdfFileList()), QCoreApplication::instance(), [] {});
}

QCoro::Task<void> deletePdfHistory(QString path) {
    std::exception_ptr failure;
    try {
        auto deleting = PdfHistoryDao::current().deletePdfHistoryByPath(path);
        co_await std::move(deleting);
        // Reached once the row is deleted; if the delete throws, access to the file is left as it
        // was.
        auto stopping = MacosSecurityBookmark::stopAccessing(path);
        co_await std::move(stopping);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogger::info(QStringLiteral("删除PDF历史记录失败: ") + historyErrorText(failure));
}

}  // namespace qp::PdfStateHistoryManager
