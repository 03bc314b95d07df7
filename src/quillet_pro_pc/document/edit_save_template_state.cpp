/*
 * Holds the save state of one label tab and answers the questions that saving and closing ask of
 * it. onInit fills the observables from the opening argument and has to run before the label size
 * or record is read. Later changes of the label size go through setCanvasInfoModel, which keeps it
 * and the template record in step.
 */
#include "quillet_pro_pc/document/edit_save_template_state.h"

#include "fluxon_component/async/async_errors.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"

namespace qp {

EditSaveTemplateState::EditSaveTemplateState(CanvasArgItem argument) : argument_(std::move(argument)) {}

void EditSaveTemplateState::onInit() {
    if (initialised_) {
        throw StateError("EditSaveTemplateState is already initialised");
    }
    initialised_ = true;
    patternDataModel.setValue(argument_.patternData);
    canvasDataItem.setValue(argument_.canvasData());
}

QString EditSaveTemplateState::saveLocalId() const {
    return PatternDataModelArg::saveLocalId(patternDataModel.value());
}

void EditSaveTemplateState::setCanvasInfoModel(const CanvasInfoData& row) {
    canvasDataItem.setValue(canvasDataItem.value().copyWith(row));
    patternDataModel.setValue(PatternDataModelExt::upToCanvasInfoModel(patternDataModel.value(), row));
}

QSizeF EditSaveTemplateState::paperStandardSize() const {
    return QSizeF(canvasInfoModel().width, canvasInfoModel().height);
}

// False for equal sides: 50 by 50 gives 1, while 60 by 40 gives 1.5 and may be turned.
bool EditSaveTemplateState::canRotation() const { return canvasInfoModel().width / canvasInfoModel().height != 1; }

bool EditSaveTemplateState::isCircle() const { return canvasInfoModel().shapeType == CanvasShape::circle; }

bool EditSaveTemplateState::isReadOnly() const {
    const PatternModel& document = argument_.patternModel;
    // The write-side result wins whenever it is present, even if the inspection result is
    // stricter; the two are not combined.
    const std::optional<TemplateCompatResult>& result = document.writeCompat ? document.writeCompat : document.compat;
    return result && (result->level == TemplateCompatLevel::danger || result->level == TemplateCompatLevel::blocked);
}

QCoro::Task<void> EditSaveTemplateState::rotateBgImage(double angle) {
    const std::optional<QByteArray> bytes = canvasInfoModel().bgUint8List;
    if (!bytes || angle == 0) {
        co_return;
    }
    // Keeps the state alive while the worker runs, so it must be owned by a shared_ptr.
    auto self = shared_from_this();
    auto rotation = Uint8listImageExt::rotateImageDataAsync(*bytes, angle);
    const QByteArray rotated = co_await std::move(rotation);
    // The row is read again after the wait, so a name or size set meanwhile survives and only the
    // background is replaced.
    CanvasInfoData row = self->canvasInfoModel();
    row.bgUint8List = rotated;
    self->setCanvasInfoModel(row);
}

bool EditSaveTemplateState::isEffectivelyUnchangedComparedTo(const PatternModel& current) const {
    const std::optional<PatternModel>& saved = prePatternModel.value();
    if (!saved) {
        return true;
    }
    return PatternModelExt::isOnlyRealTimeDateUpdatedComparedTo(*saved, current) || saved->isNoChange(current);
}

}  // namespace qp
