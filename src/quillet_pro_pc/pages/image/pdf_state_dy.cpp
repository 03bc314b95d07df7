/*
 * Wraps the PDF workspace's operations in dialogs, toasts, stored preferences and the saved
 * history, for views to call. An import hands the state three callbacks, for the limit question,
 * the history and the password prompt, and the state runs them as it goes. Opening listed files
 * asks the limit question first and passes on only the accepted positions. Coroutines that use the
 * state hold it by QPointer, because it can be destroyed while a dialog or task is awaited, and
 * test it again before touching it after a wait.
 */
#include "quillet_pro_pc/pages/image/pdf_state_dy.h"

#include <QFileDialog>
#include <QFileInfo>

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image/pdf_history.h"
#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp::PdfStateDy {

namespace {

// Starts the reload and returns at once, so an import does not wait for the label sizes. The
// refresh applies no new current size, and a failed load is only logged.
void refreshSizesWhenEmpty(PdfState& state) {
    if (state.isEmpty()) {
        QCoro::connect(ImageStateUpdater::refreshCanvasSizes(QPointer<ImageState>(&state)), &state, [] {});
    }
}

// hasCount() is read when the question comes up, not when the callback is built, so items added in
// between are taken into account. The lambda returns the task instead of awaiting it, so its
// captures are not read after it returns.
PdfState::LimitCallback limitFor(QPointer<PdfState> state, QPointer<QWidget> context) {
    return [state, context](QList<int> positions) -> QCoro::Task<QList<int>> {
        return processFileLimit(context, std::move(positions), state ? state->hasCount() : 0);
    };
}

PdfState::AddedCallback addedFor(QPointer<PdfState> state) {
    return [state] {
        if (state) {
            PdfStateHistoryManager::savePdfHistory(*state);
        }
    };
}

PdfState::PasswordCallback passwordFor(QPointer<PdfState> state, QPointer<QWidget> context) {
    return [state, context](PdfFile file) { return requestPdfPassword(state, std::move(file), context); };
}

}  // namespace

QCoro::Task<void> pickPdfFileSafe(QPointer<PdfState> state, QWidget* context) {
    if (!state) {
        co_return;
    }
    QPointer<QWidget> guard(context);
    refreshSizesWhenEmpty(*state);
    QList<PdfFile> candidates;
    try {
        const QStringList paths = QFileDialog::getOpenFileNames(
            context, QString(), state->lastPickDirectory().value_or(QString()), QStringLiteral("PDF (*.pdf)"));
        // The file dialog runs its own event loop, in which the state may be destroyed, so it is
        // tested before the paths are used.
        if (!state || paths.isEmpty()) {
            co_return;
        }
        for (const QString& path : paths) {
            auto bookmark = MacosSecurityBookmark::createBookmark(path);
            candidates << PdfFile::fromPath(path, co_await std::move(bookmark));
            if (state) {
                // Runs for each path, so the folder of the last one is where the next dialog
                // starts.
                state->setLastPickDirectory(QFileInfo(path).path());
            }
        }
    } catch (const std::exception& error) {
        // One failing path ends the whole import: nothing is registered, though a folder stored by
        // an earlier path stays.
        AppLogger::info(QStringLiteral("选择PDF文件失败: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!state) {
        co_return;
    }
    co_await state->registerPdfFiles(std::move(candidates), limitFor(state, guard), addedFor(state),
                                     passwordFor(state, guard));
}

QCoro::Task<void> addPdfFilesByPathsSafe(QPointer<PdfState> state, QWidget* context, QStringList paths) {
    if (!state) {
        co_return;
    }
    QPointer<QWidget> guard(context);
    refreshSizesWhenEmpty(*state);
    co_await state->addPdfFilesByPaths(std::move(paths), limitFor(state, guard), addedFor(state),
                                       passwordFor(state, guard));
}

QCoro::Task<void> enterEditModeSafe(QPointer<PdfState> state, QWidget* context, QList<int> positions) {
    if (!state || positions.isEmpty()) {
        co_return;
    }
    QPointer<QWidget> guard(context);
    // With positions {0, 2, 5} and a limit of 2, a yes leaves {0, 2}, so the given order decides
    // which files are opened.
    auto limiting = processFileLimit(context, positions, state->hasCount());
    const QList<int> accepted = co_await std::move(limiting);
    if (!state || accepted.isEmpty()) {
        co_return;
    }
    // Set before the opening so that the new pages are made with these tools. The stored turn
    // replaces the current one even when it is none, while a missing trim preference leaves the
    // switch as it is.
    state->applyRotateOptionsValue(PdfStorage::rotateOptions());
    if (const std::optional<bool> ai = PdfStorage::aiBorder()) {
        state->applyOnlyAiCrop(*ai);
    }
    co_await state->prepareEditSessionForPdfFiles(accepted, passwordFor(state, guard), [](const PdfFile& file) {
        AppToast::error(translateWithArgs(QStringLiteral("The %s does not exist"), {file.displayName}));
    });
}

QCoro::Task<QList<int>> processFileLimit(QWidget* context, QList<int> list, int limit) {
    // A list of exactly `limit` elements passes without a question. Five files against a limit of
    // 3 give the first three on yes and an empty list on no, which enterEditModeSafe takes as
    // nothing to open. The limit must not be negative, since mid() would then return the whole
    // list.
    if (list.size() <= limit) {
        co_return list;
    }
    const QVariantList args{limit};
    const QString question = translateWithArgs(
        QStringLiteral("You can also import up to %s PDF files, and any excess will not be added!"), args);
    auto asking = PDialog::showCancelConfirmDialog(context, question);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) {
        co_return QList<int>{};
    }
    co_return list.mid(0, limit);
}

QCoro::Task<std::optional<QString>> requestPdfPassword(QPointer<PdfState> state, PdfFile file, QWidget* context) {
    if (!state) {
        co_return std::nullopt;
    }
    // The mark set below stays when a password is returned, so a further call with the mark still
    // set means the earlier password did not open the file, and the prompt shows the error line.
    // Cancelling removes the mark, and the next opening starts without that line.
    const bool promptedBefore = state->isPdfPasswordDialogOpen(file.id);
    if (!promptedBefore) {
        state->openPdfPasswordDialog(file.id);
    }
    std::optional<QString> error;
    if (promptedBefore) {
        error = translate(QStringLiteral("Wrong password, please re-enter"));
    }
    auto prompting = PDialog::showPasswordDialog(context, error, file.displayName);
    std::optional<QString> password = co_await std::move(prompting);
    // An empty answer counts as cancelling.
    if (password && !password->isEmpty()) {
        co_return password;
    }
    if (state) {
        state->closePdfPasswordDialog(file.id);
        state->hideLoading();
    }
    co_return std::nullopt;
}

QCoro::Task<void> toggleAiCropSafe(QPointer<PdfState> state) {
    if (!state) {
        co_return;
    }
    co_await state->toggleAiCrop();
    if (!state) {
        co_return;
    }
    // Read back from the state rather than flipped here, because the toggle changes nothing when
    // there are no items.
    const bool on = state->isAiCropValue();
    PdfStorage::setAiBorder(on);
    AppToast::success(on ? translate(QStringLiteral("Ai去白边")) : translate(QStringLiteral("Turn off Ai")));
}

void toggleAiRotateRightSafe(PdfState& state) {
    state.toggleAiRotateRight();
    // Stores what the state holds after the toggle, which is none when the direction was switched
    // off.
    PdfStorage::setRotateOptions(state.rotateOptionsValue());
}

void toggleAiRotateLeftSafe(PdfState& state) {
    state.toggleAiRotateLeft();
    PdfStorage::setRotateOptions(state.rotateOptionsValue());
}

QCoro::Task<void> removePdfFileSafe(QPointer<PdfState> state, int position) {
    if (!state || !state->isValidPdfIndex(position)) {
        AppToast::error(translate(QStringLiteral("Delete Failed")));
        co_return;
    }
    std::optional<QString> removedPath;
    // The callback has to run before removePdfFile returns, since the path is tested right after.
    // If it never ran, neither the history nor a message follows.
    state->removePdfFile(position, [&](const PdfFile& file) { removedPath = file.path; });
    if (removedPath) {
        co_await PdfStateHistoryManager::deletePdfHistory(*removedPath);
        AppToast::success(translate(QStringLiteral("Delete Success")));
    }
}

QCoro::Task<void> removeSelectedFilesSafe(QPointer<PdfState> state) {
    if (!state) {
        co_return;
    }
    if (!state->hasSelectedFiles()) {
        AppToast::warning(translate(QStringLiteral("请先选择要删除的文件")));
        co_return;
    }
    state->removeSelectedFiles([&](const QList<PdfFile>& removed) {
        for (const PdfFile& file : removed) {
            // The deletions are started without waiting for them, with the state as their context.
            QCoro::connect(PdfStateHistoryManager::deletePdfHistory(file.path), state.data(), [] {});
        }
    });
}

void renamePdfFileSafe(PdfState& state, int position, const QString& displayName) {
    if (!state.isValidPdfIndex(position)) {
        AppToast::error(translate(QStringLiteral("Edit Failed")));
        return;
    }
    state.renamePdfFile(position, displayName);
    // Has to follow the rename, so that the saved history holds the new name.
    PdfStateHistoryManager::savePdfHistory(state);
    AppToast::success(translate(QStringLiteral("Edit Success")));
}

QString renameInitialText(const QString& displayName) {
    if (displayName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // Drops the four characters of the ending once: "Label.PDF" becomes "Label", and
        // "a.pdf.pdf" becomes "a.pdf".
        return displayName.left(displayName.size() - 4);
    }
    return displayName;
}

std::optional<QString> renamedDisplayName(const QString& answer) {
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // An existing ending keeps its case, so "A.PDF" stays as it is, while " invoice " becomes
    // "invoice.pdf".
    if (trimmed.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        return trimmed;
    }
    return trimmed + QStringLiteral(".pdf");
}

}  // namespace qp::PdfStateDy
