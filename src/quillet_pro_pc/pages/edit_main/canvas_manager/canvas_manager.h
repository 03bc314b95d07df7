// The canvas manager of one label tab, owned by the tab: zoom with its limits and reset, replacing the label size,
// the pop-ups that follow a click on an item kind (shape and material choosers, the text field),
// and the font checks (on opening a template, before printing or exporting, and whenever fonts are
// downloaded anywhere in the application). It keeps no view state of its own: zoom and offset
// live in the tab's CanvasState, the label size in its EditSaveTemplateState.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/services/fonts/template_font_services.h"
#include "ui_kit/overlay/floating_panel.h"

namespace qp {

class CanvasState;
class CanvasStateShareDrawManager;
class EditSaveTemplateState;
class LabelTab;

struct FontPrepareResult {
    QSet<QString> unavailableFonts;
    bool hasUnavailable() const { return !unavailableFonts.isEmpty(); }
};

// A missing font of one item: the family to use, the item and the font's key (an address or a file
// name).
struct MissingFontRecord {
    QString family;
    QString id;
    QString key;
    bool operator==(const MissingFontRecord&) const = default;
};

// Where the material chooser opens: its width and the target point (the popup's top centre).
struct MaterialAttachGeometry {
    double width = 0;
    QPointF target;
};

// A pop-up attached to a control of the editor (the shape chooser, the material and border
// lists): a floating panel inside the window (framed, kept inside it), which assistive technology
// finds in the window's tree as a dialog with its title; it takes the keyboard while shown (Tab
// stays inside), closes on Escape and on a press outside it, and gives the keyboard back to where
// it was.
class AttachedPopup : public FloatingPanel {
    Q_OBJECT
  public:
    // `topLeft` in global coordinates; the pop-up is kept inside the anchor's window.
    AttachedPopup(QWidget* anchor, QWidget* content, const QPoint& topLeft, int animationMs, AccessibleText title = {});
    int animationMs() const { return animationMs_; }

  private:
    int animationMs_;
};

class CanvasManager {
  public:
    // The manager of `tab` over its canvas state and save state; it follows font downloads
    // anywhere in the application while it lives.
    CanvasManager(std::weak_ptr<LabelTab> tab, std::shared_ptr<CanvasState> canvasState,
                  std::shared_ptr<EditSaveTemplateState> saveState);
    ~CanvasManager();
    CanvasManager(const CanvasManager&) = delete;
    CanvasManager& operator=(const CanvasManager&) = delete;

    // ---- zoom ----
    // Stores the zoom clamped into [minScale, maxScale]; the offset stays.
    void setCanvasScale(double scale);
    double initScale() const;
    double minScale() const;
    double maxScale() const;
    QPointF initPosition() const;
    bool needResetCanvas() const;
    void resetInitState();
    // The tab's label size becomes `row`, then the zoom is reset.
    void upDataCanvasInfoModel(const CanvasInfoData& row);

    // ---- pop-ups ----
    QCoro::Task<void> showSheet(EditType editType, QWidget* attachContext = nullptr);
    void showShapeAttach(QWidget* context);
    void showMaterialAttach(QWidget* context, EditType editType);
    // The anchored pop-up open now, if any.
    // The pop-up shown now (none once it is closing).
    AttachedPopup* currentPopup() const { return popup_ && !popup_->isClosing() ? popup_.data() : nullptr; }
    // The text side panel's content field, focused when a text item is chosen.
    QPointer<QWidget> textContentField;

    // The chooser contents (the panels of the property side): a shape chooser given its height
    // and a choice callback; a material chooser given the kind, height, tab and width.
    using ShapeAttachBuilder = std::function<QWidget*(double height, std::function<void(ShapeType)> onChoose)>;
    using MaterialAttachBuilder =
        std::function<QWidget*(EditType kind, double height, std::weak_ptr<LabelTab> tab, double width)>;
    static ShapeAttachBuilder& shapeAttachBuilder();
    static MaterialAttachBuilder& materialAttachBuilder();

    // The shape pop-up's top-left for an anchor at `anchorTopLeft` of width `anchorWidth`.
    static QPointF shapeAttachTarget(const QPointF& anchorTopLeft, double anchorWidth, double offsetY, bool rtl);
    // The material pop-up's width and target for an anchor (none: not laid out).
    static MaterialAttachGeometry materialAttachGeometry(std::optional<QRectF> anchor, double screenWidth,
                                                         double offsetY, bool rtl);

    // ---- fonts ----
    // The font check on opening: items with missing fonts are drawn with the default font and the
    // download is offered. None when nothing is missing, false when declined, true after the
    // download dialog.
    QCoro::Task<std::optional<bool>> checkFontDownloadedToLoaded(QWidget* context, QList<DrawAttributeItem> items);
    // The font check before printing or exporting: offers the download and lists the font files
    // still not usable (an inspection over 3 s counts as unreadable).
    static QCoro::Task<FontPrepareResult> prepareFontsForPreview(QWidget* context, QList<DrawAttributeItem> items);
    static constexpr int kInspectionTimeoutMs = FontMissingResolver::kInspectionTimeoutMs;

    static QList<MissingFontRecord> collectMissingFontItems(const QList<DrawAttributeItem>& items,
                                                            const QSet<QString>& remoteKeys,
                                                            const QSet<QString>& localKeys);
    void restoreDownloadedFontFamilies(const QSet<QString>& keys);

  private:
    const std::shared_ptr<CanvasState>& canvasState() const { return canvasState_; }
    const std::shared_ptr<EditSaveTemplateState>& editSaveTemplateState() const { return saveState_; }
    // The tab's draw manager; none once the tab is gone.
    std::shared_ptr<CanvasStateShareDrawManager> drawManager() const;
    void restoreAvailableFontFamilies(const QList<MissingFontRecord>& records, const QSet<QString>& keys);
    void openPopup(QWidget* anchor, QWidget* content, const QPoint& topLeft, AccessibleText title);

    static QCoro::Task<QSet<QString>> runFontDownloadDialog(QWidget* context, FontMissingReport report);
    static QCoro::Task<void> downloadMissingFonts(FontMissingReport report, FontDownloadController* controller);
    static QCoro::Task<QStringList> downLoadFontAndSave(QStringList addresses, QPointer<CancelToken> cancelToken,
                                                        std::function<void(QString, qint64, qint64)> onProgress);
    static QCoro::Task<std::optional<bool>> askDownload(QWidget* context, const FontMissingReport& report);

    std::weak_ptr<LabelTab> tab_;
    std::shared_ptr<CanvasState> canvasState_;
    std::shared_ptr<EditSaveTemplateState> saveState_;
    QMetaObject::Connection fontDownloads_;
    QPointer<AttachedPopup> popup_;
};

}  // namespace qp
