// What saving needs to know about one label tab: the template record, the label size, how the tab
// was opened, the document as last written and whether the tab was saved. One per tab, owned by
// the tab.
#pragma once

#include <qcoro/qcorotask.h>

#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "fluxon_component/async/observable.h"
#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/enter_edit_type.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"

namespace qp {

// The opening argument of a label tab: how it was entered, the template record and the document.
struct CanvasArgItem {
    EnterEditType enterType = EnterEditType::create;
    PatternData patternData;
    PatternModel patternModel;

    // The document's label size named after the record.
    CanvasDataItem canvasData() const { return CanvasDataItem{patternModel.canvasInfoModel(patternData.name)}; }
};

class EditSaveTemplateState : public std::enable_shared_from_this<EditSaveTemplateState> {
  public:
    static constexpr double kRulerWidth = 20;

    explicit EditSaveTemplateState(CanvasArgItem argument);
    EditSaveTemplateState(const EditSaveTemplateState&) = delete;
    EditSaveTemplateState& operator=(const EditSaveTemplateState&) = delete;

    // Takes the record and label size of the argument; a second call throws StateError.
    void onInit();

    const CanvasArgItem& argument() const { return argument_; }

    Observable<EnterEditType> enterCanvasDrawType{EnterEditType::create};
    Observable<PatternData> patternDataModel;
    Observable<CanvasDataItem> canvasDataItem;
    // The document as last written to disk; none until the first successful save.
    Observable<std::optional<PatternModel>> prePatternModel;
    Observable<bool> isSavePattern{false};

    bool isCreate() const { return enterCanvasDrawType.value() == EnterEditType::create; }
    bool isShare() const { return enterCanvasDrawType.value() == EnterEditType::sharePattern; }
    bool isLocalMine() const { return enterCanvasDrawType.value() == EnterEditType::localMinePattern; }
    bool isCouldMine() const { return enterCanvasDrawType.value() == EnterEditType::couldMinePattern; }
    bool isFirstSave() const { return patternDataModel.value().localId.isEmpty(); }
    QString saveLocalId() const;
    const CanvasInfoData& canvasInfoModel() const { return canvasDataItem.value().canvasInfoModel; }
    // The tab's label size becomes `row`; the record takes its name, shape and size (no background).
    void setCanvasInfoModel(const CanvasInfoData& row);
    QSizeF paperStandardSize() const;
    bool canRotation() const;
    bool isCircle() const;
    double rulerWidth() const { return kRulerWidth; }
    // The opening document's write-side (else inspection) level is danger or blocked.
    bool isReadOnly() const;

    // Turns the label size's background bytes by `angle` degrees on a worker (nothing without
    // bytes or for 0).
    QCoro::Task<void> rotateBgImage(double angle);
    // True before the first save, when only live dates changed, or when nothing changed.
    bool isEffectivelyUnchangedComparedTo(const PatternModel& current) const;

  private:
    CanvasArgItem argument_;
    bool initialised_ = false;
};

}  // namespace qp
