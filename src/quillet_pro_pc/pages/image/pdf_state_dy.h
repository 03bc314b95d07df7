// The PDF workspace's entry points for the views: they supply the prompts, questions and messages
// around the state's operations.
//
//     PdfStateDy::enterEditModeSafe(state, this, state->selectedIndexes());   // Print in the file list
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "quillet_pro_pc/pages/image/pdf_state.h"

namespace qp::PdfStateDy {

// The open dialog (PDF files, several allowed, starting in the last folder), then the chosen files
// listed and opened.
QCoro::Task<void> pickPdfFileSafe(QPointer<PdfState> state, QWidget* context);
// Files dropped on the page.
QCoro::Task<void> addPdfFilesByPathsSafe(QPointer<PdfState> state, QWidget* context, QStringList paths);
// Files of the list opened (the stored tool preferences applied first).
QCoro::Task<void> enterEditModeSafe(QPointer<PdfState> state, QWidget* context, QList<int> positions);
// The list itself when it fits; else, after a yes/no question, its first `limit` elements or nothing.
QCoro::Task<QList<int>> processFileLimit(QWidget* context, QList<int> list, int limit);
// The password prompt of one file: an error line from the second prompt of an opening on; none
// when cancelled. The password is handed on and never kept or logged.
QCoro::Task<std::optional<QString>> requestPdfPassword(QPointer<PdfState> state, PdfFile file, QWidget* context);

// The tool menu: the switch, its stored preference and (for the trim) its message.
QCoro::Task<void> toggleAiCropSafe(QPointer<PdfState> state);
void toggleAiRotateRightSafe(PdfState& state);
void toggleAiRotateLeftSafe(PdfState& state);

// The file list's actions, with their messages.
QCoro::Task<void> removePdfFileSafe(QPointer<PdfState> state, int position);
QCoro::Task<void> removeSelectedFilesSafe(QPointer<PdfState> state);
void renamePdfFileSafe(PdfState& state, int position, const QString& displayName);

// The rename dialog's text: the shown name without a final ".pdf" (any case).
QString renameInitialText(const QString& displayName);
// The name a rename answer stores: trimmed, ".pdf" added unless it ends so (any case); none for blank.
std::optional<QString> renamedDisplayName(const QString& answer);

}  // namespace qp::PdfStateDy
