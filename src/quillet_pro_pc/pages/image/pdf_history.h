// The PDF file list kept across launches in the user's pdf_history table, with the security
// bookmarks that keep files chosen in an earlier run reachable. Every operation catches its own
// failures (a debug log line; the list in memory is unchanged).
//
//     co_await PdfStateHistoryManager::loadPdfHistory(state);   // when the screen opens
//     PdfStateHistoryManager::savePdfHistory(state);            // after a file was listed or renamed
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>

#include "quillet_pro_pc/pages/image/pdf_state.h"

namespace qp::PdfStateHistoryManager {

// The loading flag is on while the rows are read; the list takes them, newest first.
QCoro::Task<void> loadPdfHistory(QPointer<PdfState> state);
// The files of the history: bookmarks resolved (a stale one dropped, the file under its new path),
// access started per file. Empty when the history cannot be read.
QCoro::Task<QList<PdfFile>> readPdfHistory();
// One row per listed path (the first file of a path wins), no password. Started without waiting.
void savePdfHistory(const PdfState& state);
QCoro::Task<void> savePdfFiles(QList<PdfFile> files);
// The row of the path removed and the access to it ended.
QCoro::Task<void> deletePdfHistory(QString path);

}  // namespace qp::PdfStateHistoryManager
