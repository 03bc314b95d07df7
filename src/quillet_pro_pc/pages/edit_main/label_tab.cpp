/*
 * Builds one open label tab and wires its parts together: the canvas state and save state come
 * first, then the draw manager and canvas manager that share them, and the save actions last.
 * Saving reaches the two managers through a small adapter, which answers each request by
 * forwarding it to the draw manager, the canvas manager or the static capture and storing helpers.
 * The adapter refers to the managers weakly, so the tab stays their owner.
 */
#include "quillet_pro_pc/pages/edit_main/label_tab.h"

#include "fluxon_module/canvas/canvas_state.h"
#include "quillet_pro_pc/document/canvas_info_lists.h"
#include "quillet_pro_pc/document/canvas_save_editor.h"
#include "quillet_pro_pc/document/canvas_save_utils.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"

namespace qp {

namespace {

// What saving needs of the tab's editor, answered by its draw manager and canvas manager.
class LabelTabSaveEditor : public CanvasSaveEditor {
  public:
    LabelTabSaveEditor(std::weak_ptr<CanvasStateShareDrawManager> draw, std::weak_ptr<CanvasManager> canvas)
        : draw_(std::move(draw)), canvas_(std::move(canvas)) {}

    QList<DrawAttributeItem> outputDrawList() override { return draw()->outputDrawList(); }
    PatternModel patternModel() override { return draw()->patternModel(); }
    QCoro::Task<void> rotateBgImage() override {
        auto rotation = draw()->rotateBgImage();
        co_await std::move(rotation);
    }
    double initScale() const override { return canvas_.lock()->initScale(); }
    QCoro::Task<QByteArray> captureWidget(QList<DrawAttributeItem> items, CanvasGeometry geometry,
                                          double pixelRatio) override {
        auto capturing = CanvasToImageWidget::captureWidget(
            CaptureDataItem::save(std::move(items), std::move(geometry), pixelRatio));
        co_return co_await std::move(capturing);
    }
    QCoro::Task<std::optional<CanvasInfoData>> addCanvasInfoModel(CanvasInfoData row) override {
        auto storing = CanvasInfoSaveUtil::addCanvasInfoModel(std::move(row));
        co_return co_await std::move(storing);
    }

  private:
    // Locks afresh for each call, so the adapter never prolongs the manager's life; the tab must
    // still hold it when a save asks.
    std::shared_ptr<CanvasStateShareDrawManager> draw() const { return draw_.lock(); }

    std::weak_ptr<CanvasStateShareDrawManager> draw_;
    std::weak_ptr<CanvasManager> canvas_;
};

}  // namespace

LabelTab::LabelTab(QString id) : id_(std::move(id)) {}

std::shared_ptr<LabelTab> LabelTab::create(QString id, CanvasArgItem argument) {
    // The constructor is private, which rules out make_shared. The shared pointer has to exist
    // before the canvas manager is built, since that takes it.
    std::shared_ptr<LabelTab> tab(new LabelTab(std::move(id)));
    tab->canvasState_ = CanvasState::create();
    tab->saveState_ = std::make_shared<EditSaveTemplateState>(argument);
    tab->saveState_->onInit();
    // The save state was given the whole argument first; moving the pattern model out before that
    // would have left it a moved-from model.
    tab->drawManager_ = std::make_shared<CanvasStateShareDrawManager>(tab->id_, tab->canvasState_, tab->saveState_,
                                                                      std::move(argument.patternModel));
    tab->canvasManager_ = std::make_shared<CanvasManager>(tab, tab->canvasState_, tab->saveState_);
    tab->drawManager_->setCanvasManager(tab->canvasManager_);
    tab->saveUtils_ =
        std::make_shared<CanvasSaveUtils>(tab->id_, tab->saveState_, tab->canvasState_,
                                          std::make_shared<LabelTabSaveEditor>(tab->drawManager_, tab->canvasManager_));
    return tab;
}

// Members are destroyed after this body, so the state closes while the tab still holds its
// managers.
LabelTab::~LabelTab() { canvasState_->onClose(); }

}  // namespace qp
