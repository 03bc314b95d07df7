// The save actions of one label tab: save, save as, and the prompt shown when the tab is closed.
// Saving captures a thumbnail, writes the template folder, stores the template record, tells the
// main window and uploads the template.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include "fluxon_component/enums/enum_table.h"
#include "quillet_pro_pc/core/main_tab/main_tab_shortcuts.h"

namespace qp {

class PatternModel;
class EditSaveTemplateState;
class CanvasSaveEditor;
class CanvasState;

// Write into the tab's own template, or a new one.
enum class SaveType { save, saveAs };
inline constexpr EnumTable<SaveType, 2> kSaveTypeTable{
    "SaveType", {{{SaveType::save, "save", 0}, {SaveType::saveAs, "saveAs", 1}}}};

class CanvasSaveUtils {
  public:
    static inline const QString kReadOnlyMessage = QStringLiteral("This template is read-only and cannot be saved.");
    // The answers of the save sheet's buttons (not translated).
    static inline const QString kSheetCancel = QStringLiteral("Cancel");
    static inline const QString kSheetSave = QStringLiteral("Save");
    static inline const QString kSheetSaveAs = QStringLiteral("SaveAs");

    // The save actions of the tab `tabID` over its save state, canvas state and editor (none: every
    // save fails with "the tab has no editor").
    CanvasSaveUtils(QString tabID, std::shared_ptr<EditSaveTemplateState> state, std::shared_ptr<CanvasState> canvas,
                    std::shared_ptr<CanvasSaveEditor> editor);
    const QString& tabID() const { return tabID_; }

    // The editor's save command (action save), or closing the tab (action backSave; `canSave` is
    // false only for a new label without visible items). The tab is closed through
    // CloseFileIntent from the request's context when it may close.
    QCoro::Task<void> save(bool canSave, SaveDataItem request, std::shared_ptr<AppTabLabelData> tab);
    QCoro::Task<void> saveAs(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab);
    // "Do not save" / "Save" / "Save As"; the close button does nothing.
    QCoro::Task<void> showSaveSheet(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab);

  private:
    QCoro::Task<void> saveNow(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab);
    QCoro::Task<std::optional<QString>> getTemplateName(SaveDataItem request, std::optional<QString> initialName);
    QCoro::Task<void> captureAsToBytes(SaveDataItem request, std::shared_ptr<AppTabLabelData> tab, SaveType saveType);
    QCoro::Task<bool> saveLocalFile(SaveDataItem request, PatternModel document, QByteArray png, SaveType saveType);
    void saveSuccess(const SaveDataItem& request, const std::shared_ptr<AppTabLabelData>& tab);
    void saveFailure();
    void back(const SaveDataItem& request, const std::shared_ptr<AppTabLabelData>& tab);

    const std::shared_ptr<EditSaveTemplateState>& state() const { return state_; }
    const std::shared_ptr<CanvasSaveEditor>& editor() const { return editor_; }

    QString tabID_;
    std::shared_ptr<EditSaveTemplateState> state_;
    std::shared_ptr<CanvasState> canvas_;
    std::shared_ptr<CanvasSaveEditor> editor_;
};

}  // namespace qp
