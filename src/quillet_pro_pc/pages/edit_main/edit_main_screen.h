// The page of one label tab. It is given the tab (its document state, managers and save state),
// loads the template document into it, lays the editor out (title bar, palette, quick bar, canvas
// with rulers, property panel) and hands the tab to every region it builds. Views below it that
// are not handed the tab take it from the nearest screen above them (LabelTabIDProvider).
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "fluxon_component/async/observable.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/find_tab_context.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/render/capture/capture_data_item.h"

class QLabel;

namespace qp {

class CanvasStateShareDrawManager;
class CanvasManager;
class CanvasState;
class CanvasSaveUtils;
class LabelTab;
class UnitBloc;

class EditMainScreen : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kReadOnlyText = QStringLiteral(
        "Read-only: this template contains features unsupported by this version. Editing, saving and printing are "
        "disabled.");

    explicit EditMainScreen(std::shared_ptr<LabelTab> tab, QWidget* parent = nullptr);
    ~EditMainScreen() override;

    LabelTab& tab() const { return *tab_; }
    const QString& tabID() const;
    const CanvasArgItem& argItem() const;
    // False until the document is loaded (a progress indicator shows until then).
    Observable<bool>& ready() { return ready_; }
    // The start-up has finished (font check and history baseline included).
    bool isStarted() const { return started_; }

    // The regions of the page, filled by the editor's panels.
    QWidget* titleBarSlot() const { return titleBar_; }
    QWidget* readOnlyBanner() const { return banner_; }
    QWidget* paletteSlot() const { return palette_; }
    QWidget* quickBarSlot() const { return quickBar_; }
    QWidget* canvasArea() const { return canvasArea_; }
    QWidget* propertyPanelSlot() const { return propertyPanel_; }

    // The builders of the regions (each given the screen); an empty region without one.
    struct Regions {
        std::function<QWidget*(EditMainScreen*)> titleBar;
        std::function<QWidget*(EditMainScreen*)> palette;
        std::function<QWidget*(EditMainScreen*)> quickBar;
        std::function<QWidget*(EditMainScreen*)> propertyPanel;
    };
    static Regions& regions();

    // Installs the tab links of the main window (reset, save check, save flow) once.
    static void installEditorLinks();

  private:
    QCoro::Task<void> initData();
    QCoro::Task<void> restoreExcelBinding();
    void buildPage();
    QWidget* buildCanvasArea();

    std::shared_ptr<LabelTab> tab_;
    Observable<bool> ready_{false};
    bool started_ = false;
    QWidget* progress_ = nullptr;
    QWidget* page_ = nullptr;
    QWidget* titleBar_ = nullptr;
    QWidget* banner_ = nullptr;
    QWidget* palette_ = nullptr;
    QWidget* quickBar_ = nullptr;
    QWidget* canvasArea_ = nullptr;
    QWidget* propertyPanel_ = nullptr;
};

// The tab of a view: the nearest EditMainScreen above it.
class LabelTabIDProvider {
  public:
    static EditMainScreen* of(const QWidget* context);
    // The tab; a view outside any editor page is a programming error (StateError).
    static LabelTab& tab(const QWidget* context);
};

// The tab's objects from a view inside its page.
namespace ContextEditStateExt {
std::shared_ptr<CanvasStateShareDrawManager> canvasStateShareDrawManager(const QWidget* context);
std::shared_ptr<CanvasState> canvasStateShare(const QWidget* context);
std::shared_ptr<CanvasManager> canvasManager(const QWidget* context);
std::shared_ptr<EditSaveTemplateState> editSaveTemplateState(const QWidget* context);
std::shared_ptr<CanvasSaveUtils> canvasSaveUtils(const QWidget* context);
FindTabContext findTabContext(const QWidget* context);
}  // namespace ContextEditStateExt

namespace CanvasStateDy {
// The selection rectangle grown by 2 screen pixels.
QRectF multipleBoxRect(const CanvasState& state);
// One item's rotated bounds, or the grown rectangle of several.
QRectF selectItemRect(const CanvasState& state);
QRectF realMultipleBoxRect(const CanvasState& state);
// The zoom in percent of the label size's initial zoom.
double canvasScalePercent(const CanvasState& state, const EditSaveTemplateState& save);
}  // namespace CanvasStateDy

}  // namespace qp
