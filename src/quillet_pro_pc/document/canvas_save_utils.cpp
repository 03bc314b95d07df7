/*
 * Runs a label tab's save, from the question put to the user to the stored template. Both saveNow
 * and saveAs see to the name and end in captureAsToBytes, which settles the canvas, draws the
 * thumbnail and hands it with the document to saveLocalFile. That step writes the files, then the
 * record, and only then changes the tab state that later closing checks compare against. The steps
 * share EditSaveTemplateState, so a name entered in one is read from there by the next. Closing
 * goes through back, and a failed write leaves the tab open.
 */
#include "quillet_pro_pc/document/canvas_save_utils.h"

#include <qcoro/qcorotimer.h>

#include <QList>

#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "quillet_pro_pc/core/network/api_service_callback_util.h"
#include "quillet_pro_pc/document/canvas_save_editor.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"
#include "quillet_pro_pc/document/excel/excel_state_link.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/save_pattern_utils.h"
#include "quillet_pro_pc/document/template_file_manager.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/focus/focus_actions.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp {

namespace {

// The builder captures its strings by value because it runs later, when the dialog makes its
// buttons. Only the label is translated; `answer` is not, so showSaveSheet can compare it with the
// kSheet constants in any language.
DialogButtonBuilder sheetButton(const QString& label, const QString& answer, bool primary, const char* name) {
    return [label, answer, primary, name](const DialogContext& dc, const PageContext&) -> QWidget* {
        auto pop = [dc, answer] { dc.pop(answer); };
        AppButton* button =
            primary ? AppButton::primary(pop, translate(label)) : AppButton::grey(pop, translate(label));
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
}

}  // namespace

// ---- save actions -------------------------------------------------------------------------------

CanvasSaveUtils::CanvasSaveUtils(QString tabID, std::shared_ptr<EditSaveTemplateState> state,
                                 std::shared_ptr<CanvasState> canvas, std::shared_ptr<CanvasSaveEditor> editor)
    : tabID_(std::move(tabID)), state_(std::move(state)), canvas_(std::move(canvas)), editor_(std::move(editor)) {}

QCoro::Task<void> CanvasSaveUtils::save(bool canSave, SaveDataItem request, std::shared_ptr<AppTabLabelData> tab) {
    const auto tabState = state();
    if (tabState->isReadOnly()) {
        AppToast::warning(translate(kReadOnlyMessage));
        co_return;
    }
    // With nothing to save, an explicit save command ends here silently, while a closing request
    // closes the tab without a question.
    if (!canSave) {
        if (!request.isSave()) {
            back(request, tab);
        }
        co_return;
    }
    // An explicit save command is carried out without asking whether to save; from here down the
    // request is to close the tab.
    if (request.isSave()) {
        auto saving = saveNow(request, tab);
        co_await std::move(saving);
        co_return;
    }
    const auto tabEditor = editor();
    // Building the document is left to the branches that need the comparison. A tab without an
    // editor has no document to compare and counts as unchanged, so it can close without a
    // question.
    auto unchanged = [&] {
        return !tabEditor || tabState->isEffectivelyUnchangedComparedTo(tabEditor->patternModel());
    };
    switch (tabState->enterCanvasDrawType.value()) {
        case EnterEditType::sharePattern:
        case EnterEditType::localMinePattern:
        case EnterEditType::couldMinePattern:
            if (unchanged()) {
                back(request, tab);
            } else {
                auto sheet = showSaveSheet(request, tab);
                co_await std::move(sheet);
            }
            co_return;
        case EnterEditType::create:
        case EnterEditType::share:
            // An empty local id means the label was not stored yet. The question is then asked
            // without comparing, because isEffectivelyUnchangedComparedTo answers true while there
            // is no saved document and the tab would close with the new label lost.
            if (tabState->isFirstSave()) {
                auto question = PDialog::showSavaTemplate(request.context);
                const std::optional<bool> answer = co_await std::move(question);
                // There are three outcomes: true saves, false closes unless the request sets
                // cancelKeepsTab, and no answer leaves the tab open with nothing written.
                if (answer == true) {
                    auto saving = saveNow(request, tab);
                    co_await std::move(saving);
                } else if (answer == false && !request.cancelKeepsTab) {
                    back(request, tab);
                }
            } else if (unchanged()) {
                back(request, tab);
            } else {
                auto sheet = showSaveSheet(request, tab);
                co_await std::move(sheet);
            }
            co_return;
    }
}

// Tests read-only itself because it can be called without going through save. It asks for a name
// even when the label has one, and offers no initial text, unlike saveNow.
QCoro::Task<void> CanvasSaveUtils::saveAs(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab) {
    if (state()->isReadOnly()) {
        AppToast::warning(translate(kReadOnlyMessage));
        co_return;
    }
    auto naming = getTemplateName(request, std::nullopt);
    if (!(co_await std::move(naming))) {
        co_return;
    }
    auto saving = captureAsToBytes(request, tab, SaveType::saveAs);
    co_await std::move(saving);
}

QCoro::Task<void> CanvasSaveUtils::showSaveSheet(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab) {
    std::vector<DialogButtonBuilder> buttons{
        sheetButton(QStringLiteral("Do not save"), kSheetCancel, false, "doNotSaveButton"),
        sheetButton(QStringLiteral("Save"), kSheetSave, false, "saveButton"),
        sheetButton(QStringLiteral("Save As"), kSheetSaveAs, true, "saveAsButton"),
    };
    auto sheet = PDialog::showMessageWithButtonsDialog<QString>(
        request.context, translate(QStringLiteral("Tip")),
        translate(QStringLiteral("Do you want to save the current template?")), 540, false, std::move(buttons));
    const std::optional<QString> answer = co_await std::move(sheet);
    // kSheetCancel is the answer of the "Do not save" button. Dismissing the sheet gives no value,
    // which matches none of these branches, so nothing is written and the tab stays open.
    if (answer == kSheetSave) {
        auto saving = saveNow(request, tab);
        co_await std::move(saving);
    } else if (answer == kSheetSaveAs) {
        auto saving = saveAs(request, tab);
        co_await std::move(saving);
    } else if (answer == kSheetCancel && request.isBackSave()) {
        back(request, tab);
    }
}

// Asks for a name only while the label size has none, offering the name of the opening record.
// Once getTemplateName has stored a name, later saves go straight to the capture.
QCoro::Task<void> CanvasSaveUtils::saveNow(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab) {
    if (state()->canvasInfoModel().name.isEmpty()) {
        auto naming = getTemplateName(request, state()->argument().patternData.name);
        if (!(co_await std::move(naming))) {
            co_return;
        }
    }
    auto saving = captureAsToBytes(request, tab, SaveType::save);
    co_await std::move(saving);
}

QCoro::Task<std::optional<QString>> CanvasSaveUtils::getTemplateName(SaveDataItem request,
                                                                     std::optional<QString> initialName) {
    InputDialogOptions options;
    options.hintText = translate(QStringLiteral("Please Input Template Name"));
    options.initContent = initialName;
    auto input = PDialog::showInputDialog(request.context, translate(QStringLiteral("Rename")), options);
    const std::optional<QString> name = co_await std::move(input);
    // A dismissed dialog and an empty text both give none, which the callers take as giving up the
    // save.
    if (!name || name->isEmpty()) {
        co_return std::nullopt;
    }
    const auto tabState = state();
    // The name goes through setCanvasInfoModel so that the label size and the template record both
    // carry it before saveLocalFile builds or copies the record.
    CanvasInfoData row = tabState->canvasInfoModel();
    row.name = *name;
    tabState->setCanvasInfoModel(row);
    co_return name;
}

// Each return has to pass through saveSuccess or saveFailure, because they are what dismisses the
// loading overlay shown here.
QCoro::Task<void> CanvasSaveUtils::captureAsToBytes(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab,
                                                    SaveType saveType) {
    const auto tabState = state();
    const auto tabEditor = editor();
    // The overlay stays until the save ends; nobody waits for it to close.
    auto overlay = KWSmartDialogUtils::showLoading(std::nullopt, translate(QStringLiteral("Saving")));
    Q_UNUSED(overlay);
    if (!tabEditor) {
        AppLogger::error(QStringLiteral("保存失败: the tab has no editor"), tabID_);
        saveFailure();
        co_return;
    }
    // The thumbnail and the document show the spreadsheet's current row; its stored rows are the saved ones.
    ExcelBindingStorage::flush();
    ExcelStateLink& excel = ExcelStateLink::instance();
    // The spreadsheet state is one instance shared by the tabs, so its row is applied only when it
    // belongs to this tab; otherwise another tab's values would land on this canvas.
    if (excel.belongsTo(tabID_) && excel.hasExcel() && excel.hasBindings() && excel.hasCurrentRow()) {
        excel.applyRowToCanvas(excel.currentRow(), tabID_, *canvas_);
    }
    // Read before rotateBgImage, which resets the rotation; read after it, the two tests below
    // would not see that the label was turned.
    const bool rotated = canvas_->isCanvasRotate();
    auto rotation = tabEditor->rotateBgImage();
    co_await std::move(rotation);
    // The items and the label size are taken after the rotation, so the thumbnail is drawn from
    // the turned label and not from the former one.
    const QList<DrawAttributeItem> items = tabEditor->outputDrawList();
    const CanvasInfoData labelSize = tabState->canvasInfoModel();
    // rotateBgImage has already recorded a rotated label size, so only an unrotated one is added
    // here. The background bytes are dropped from the recorded row alone; labelSize keeps them for
    // the capture.
    if ((tabState->isShare() || tabState->isCouldMine()) && !rotated) {
        auto record = tabEditor->addCanvasInfoModel(CanvasInfoModelArg::removeBgImageBytes(labelSize));
        co_await std::move(record);
    }
    if (rotated) {
        // Lets the editor lay the turned label out before it is captured.
        auto layout = QCoro::sleepFor(std::chrono::milliseconds(200));
        co_await std::move(layout);
    }
    auto capture = tabEditor->captureWidget(items, CanvasInfoDataExt::geometry(labelSize), tabEditor->initScale());
    const QByteArray png = co_await std::move(capture);
    const PatternModel document = tabEditor->patternModel();
    auto writing = saveLocalFile(request, document, png, saveType);
    if (co_await std::move(writing)) {
        saveSuccess(request, tab);
    } else {
        saveFailure();
    }
}

// Gives false when the files or the record could not be stored. A failed upload still counts as a
// successful save, since the template is on disk by then.
QCoro::Task<bool> CanvasSaveUtils::saveLocalFile(SaveDataItem request, PatternModel document, QByteArray png,
                                                 SaveType saveType) {
    const auto tabState = state();
    const QString now = KWDateTime::kwTimestampStringMicroseconds();
    // A save writes under the tab's own id. A save as takes the current time in microseconds as a
    // new id, so the template it started from keeps its folder.
    const QString localId = saveType == SaveType::save ? tabState->saveLocalId() : now;
    auto writing = TemplateFileManagerString::writeTemplateDataFromFinderName(localId, png, document);
    const std::optional<QStringList> paths = co_await std::move(writing);
    if (!paths) {
        co_return false;
    }
    const PatternData current = tabState->patternDataModel.value();
    PatternData record;
    // A save as starts a new record from the label size and takes only the common template id from
    // the current one. A save copies the current record and changes its paths, id and update time,
    // so the cloud id passed to putApi below is the one the template already had.
    if (saveType == SaveType::saveAs) {
        record = PatternDataInitExt::save(tabState->canvasInfoModel(), {.commonTemplateId = current.commonTemplateId,
                                                                        .lImagePath = paths->at(1),
                                                                        .lTemplatePath = paths->at(0),
                                                                        .localId = localId});
    } else {
        record = current;
        record.lImagePath = paths->at(1);
        record.lTemplatePath = paths->at(0);
        record.localId = localId;
        record.lUpdateTimestamp = now;
    }
    auto store = SavePatternUtils::storeRow(record);
    const bool ok = co_await std::move(store);
    if (!ok) {
        // The tab keeps its record and its last saved document, so closing still asks to save.
        co_return false;
    }
    // From here on the document just written is what closing compares with, and the tab works on
    // `record`. After a save as that is the new template's record, no longer the one the tab was
    // opened with.
    tabState->prePatternModel.setValue(document);
    tabState->patternDataModel.setValue(record);
    tabState->isSavePattern.setValue(true);
    if (MainTabBloc* bloc = AppNavigator::mainTabBloc(request.context)) {
        bloc->add(UpdateLabelTabData{tabID_, record, std::make_shared<const PatternModel>(document)});
    }
    // An upload error is shown as a toast and goes no further. When the upload gives a record
    // back, it replaces the tab's; otherwise the locally stored one stays.
    try {
        auto upload = SavePatternUtils::putApi(record, record.cloudId);
        if (const std::optional<PatternData> uploaded = co_await std::move(upload)) {
            tabState->patternDataModel.setValue(*uploaded);
        }
    } catch (...) {
        ApiServiceCallbackUtil::showErrorToast(std::current_exception());
    }
    co_return true;
}

void CanvasSaveUtils::saveSuccess(const SaveDataItem& request, const std::shared_ptr<AppTabLabelData>& tab) {
    if (request.isBackSave()) {
        back(request, tab);
    }
    KWSmartDialogUtils::dismissLoading();
    FocusActions::unfocus();
    AppToast::success(translate(QStringLiteral("Save Successful")));
}

// Does not call back, even for a closing request, so the tab and its edits remain for another try.
void CanvasSaveUtils::saveFailure() {
    KWSmartDialogUtils::dismissLoading();
    FocusActions::unfocus();
    AppToast::error(translate(QStringLiteral("Save Failed")));
}

void CanvasSaveUtils::back(const SaveDataItem& request, const std::shared_ptr<AppTabLabelData>& tab) {
    // The intent is sent from the request's context, so a request without one closes nothing.
    if (request.context) {
        Actions::invoke(request.context, CloseFileIntent{tab});
    }
}

}  // namespace qp
