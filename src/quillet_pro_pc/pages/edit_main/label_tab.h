// One open label tab: its document state (items, selection, undo history, zoom), its save state,
// its draw and canvas managers and its save actions. The main tabs' holder creates it with the
// tab's record and hands it by reference to the editor page, whose panels, shortcuts and print
// action take it from there; nothing finds a tab by its id.
#pragma once

#include <QString>
#include <memory>

#include "quillet_pro_pc/document/edit_save_template_state.h"

namespace qp {

class CanvasState;
class CanvasStateShareDrawManager;
class CanvasManager;
class CanvasSaveUtils;
class CanvasSaveEditor;

class LabelTab : public std::enable_shared_from_this<LabelTab> {
  public:
    // A tab opened with `argument`; its save state takes the argument's record and label size, its
    // draw manager the document (loaded into the canvas by the editor page).
    static std::shared_ptr<LabelTab> create(QString id, CanvasArgItem argument);
    ~LabelTab();
    LabelTab(const LabelTab&) = delete;
    LabelTab& operator=(const LabelTab&) = delete;

    const QString& id() const { return id_; }
    const CanvasArgItem& argument() const { return saveState_->argument(); }

    const std::shared_ptr<CanvasState>& canvasState() const { return canvasState_; }
    const std::shared_ptr<EditSaveTemplateState>& saveState() const { return saveState_; }
    const std::shared_ptr<CanvasStateShareDrawManager>& drawManager() const { return drawManager_; }
    const std::shared_ptr<CanvasManager>& canvasManager() const { return canvasManager_; }
    const std::shared_ptr<CanvasSaveUtils>& saveUtils() const { return saveUtils_; }

  private:
    explicit LabelTab(QString id);

    QString id_;
    std::shared_ptr<CanvasState> canvasState_;
    std::shared_ptr<EditSaveTemplateState> saveState_;
    std::shared_ptr<CanvasStateShareDrawManager> drawManager_;
    std::shared_ptr<CanvasManager> canvasManager_;
    std::shared_ptr<CanvasSaveUtils> saveUtils_;
};

}  // namespace qp
