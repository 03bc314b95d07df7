// The draw manager of one label tab, owned by the tab: every change to the tab's items goes through
// it. It holds no items itself; it reads and writes the tab's CanvasState (items, selection, undo
// history, zoom) and reads the tab's EditSaveTemplateState (label size, how the tab was entered).
//
// Every item change passes the one funnel upDataBasic, so locked items are only ever selected,
// deselected, removed or unlocked, and history records follow one rule: while two or more items
// are selected the funnel records nothing and the operation writes one record at its end.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/text/text_style.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "fluxon_module/canvas/find_tab_context.h"
#include "quillet_pro_pc/document/pattern_model.h"

class QWidget;

namespace qp {

class CanvasManager;
class DitherAlg;
class EditSaveTemplateState;
struct CanvasArgItem;

// The alignments of the selection.
enum class MenuActionType {
    alignmentLeft,
    alignmentCenterH,
    alignmentRight,
    alignmentTop,
    alignmentCenterV,
    alignmentBottom
};

enum class ItemLayerMovePosition { moveUp, moveDown, moveToTop, moveToBottom };

enum class FontStyleType { bold, underLine, italic };

// Announced on the application's event bus: the canvas was tapped / a material was placed.
struct EventBusEditEvent {};
struct EventBusAddMaterialEvent {};

// Corner radii remembered per key for shapes (no editor operation stores entries; it is emptied
// whenever a document is loaded or the label is cleared).
class ShapeRadiusRestoreCache {
  public:
    void clear() { radii_.clear(); }
    bool isEmpty() const { return radii_.empty(); }
    std::map<QString, double>& radii() { return radii_; }

  private:
    std::map<QString, double> radii_;
};

// The fields one call of the edit funnel changes (absent: unchanged), and whether it may record.
struct DrawBasicChanges {
    std::optional<bool> addRecord = std::nullopt;
    std::optional<bool> isShow = std::nullopt;
    std::optional<bool> selected = std::nullopt;
    std::optional<bool> locked = std::nullopt;
    std::optional<EditType> editType = std::nullopt;
    std::optional<ScaleMode> scaleMode = std::nullopt;
    std::optional<QPointF> origin = std::nullopt;
    std::optional<double> angle = std::nullopt;
    std::optional<QSizeF> size = std::nullopt;
    std::optional<QColor> color = std::nullopt;
    std::optional<bool> reverseWrite = std::nullopt;
    std::optional<VEKTextItem> textItem = std::nullopt;
    std::optional<VEKCodeItem> codeItem = std::nullopt;
    std::optional<VEKDateItem> dateItem = std::nullopt;
    std::optional<VEKShapeItem> shapeItem = std::nullopt;
    std::optional<VEKPictureItem> pictureItem = std::nullopt;
    std::optional<VEKSerialNumberItem> serialNumberItem = std::nullopt;
    bool deferRadiusNormalization = false;
};

class CanvasStateShareDrawManager {
  public:
    // The manager of the tab `tabID` over its canvas state and save state; `patternModel` is the
    // document the tab was opened with.
    CanvasStateShareDrawManager(QString tabID, std::shared_ptr<CanvasState> canvasState,
                                std::shared_ptr<EditSaveTemplateState> saveState,
                                std::optional<PatternModel> patternModel);
    // The tab's canvas manager (set by the tab once both exist).
    void setCanvasManager(std::weak_ptr<CanvasManager> canvasManager) { canvasManager_ = std::move(canvasManager); }

    // The keyboard modifiers held now; Control plays Command here. Tests replace it.
    static std::function<Qt::KeyboardModifiers()>& keyboardModifiers();

    const QString& tabID() const { return tabID_; }
    // The document the tab was opened with (read only by patternModel()).
    const std::optional<PatternModel>& openedPatternModel() const { return patternModel_; }

    const std::shared_ptr<CanvasState>& canvasState() const { return canvasState_; }
    const std::shared_ptr<EditSaveTemplateState>& saveState() const { return saveState_; }
    // The tab's canvas manager; none once the tab is gone.
    std::shared_ptr<CanvasManager> canvasManager() const { return canvasManager_.lock(); }
    // Screen distances of this tab in canvas units (its zoom and label size now).
    FindTabContext findTabContext(QObject* context = nullptr) const;

    // ---- derived lists (list order) ----
    DrawItemList allDrawList() const;
    DrawItemList allShowDrawList() const;
    DrawItemList showDrawList() const;
    // showDrawList with shapes normalised for writing.
    DrawItemList outputDrawList() const;
    DrawItemList allSelectedList() const;
    DrawItemList selectedList() const;
    std::optional<DrawAttributeItem> currentItem() const;
    bool hasSelected() const;
    bool isSingleSelected() const;
    bool isMultipleSelected() const;
    std::optional<DrawAttributeItem> activeItem() const;
    bool allLocked() const;
    bool hasSelectedText() const;

    // ---- loading, the funnel, selection, history (selection and the edit funnel) ----
    void initArgItem(const CanvasArgItem& argItem);
    void resetHistoryBaseline();

    using Basic = DrawBasicChanges;
    // The edit funnel: the target is checkedItem, else the current item; none without one.
    std::optional<DrawAttributeItem> upDataBasic(const std::optional<DrawAttributeItem>& checkedItem, Basic basic = {});

    // A tap on an item or on empty space.
    void checkItemOrOutSide(const std::optional<DrawAttributeItem>& item);
    void chooseAllItem();
    void unCheckList();
    void resetState();
    void upDataMultiple();
    // The selected items, or only `item`.
    void remove(const std::optional<DrawAttributeItem>& item = std::nullopt);
    void clearDraw();
    void undo();
    void restore();
    bool canUndo() const;
    bool canRedo() const;
    bool canSave() const;
    bool canClean() const;
    // The document to save now.
    PatternModel patternModel() const;

    // ---- adding items ----
    QCoro::Task<void> bottomBarAction(std::function<void()> done, QWidget* context, EditType kind);
    void putDrawText();
    void putDrawDate();
    void putDrawSerialNumber();
    void putDrawBarCode(EditType kind);
    void putPicture(const EditAndFilterModel& imageEditModel);
    DrawAttributeItem initCodeItem(std::optional<CodeEncodingType> encoding, EditType kind,
                                   std::optional<QString> codeValue = std::nullopt);
    void putDrawShape(ShapeType shapeType);
    QCoro::Task<void> putMaterial(VEKMaterialItem materialItem);
    DrawAttributeItem putExcelBindingText(const QString& columnName);
    void copy(const std::optional<DrawAttributeItem>& curItem = std::nullopt);

    // ---- geometry ----
    void move(const QPointF& offset, bool addRecord = true, const std::function<void()>& callback = {});
    QCoro::Task<void> dragZoom(QPointF offset, bool addRecord = false);
    QCoro::Task<void> zoomSize(bool addRecord, QPointF offset);
    void updatePositionOrSize(std::optional<double> x = std::nullopt, std::optional<double> y = std::nullopt,
                              std::optional<double> width = std::nullopt, std::optional<double> height = std::nullopt);
    void rotate();
    void upDataAlignment(MenuActionType action);
    void upDataLayerIndex(ItemLayerMovePosition position);
    QCoro::Task<void> rotateBgImage();
    QPointF canvasToScreen() const;
    QRectF selectItemRect() const;

    // ---- item properties ----
    std::optional<DrawAttributeItem> upDateDrawText(
        std::optional<QString> string = std::nullopt, std::optional<Alignment> alignment = std::nullopt,
        std::optional<TextStyle> textStyle = std::nullopt, std::optional<double> lineHeight = std::nullopt,
        std::optional<QStringList> fontPaths = std::nullopt, std::optional<VekFontRef> fontRef = std::nullopt,
        bool clearFontRef = false, std::optional<bool> reverseWrite = std::nullopt);
    void upDataTextStyle(std::optional<double> fontSize = std::nullopt,
                         std::optional<FontWeight> fontWeight = std::nullopt,
                         std::optional<FontStyle> fontStyle = std::nullopt,
                         std::optional<double> letterSpacing = std::nullopt,
                         std::optional<TextDecoration> decoration = std::nullopt);
    void upDataFontStyle(bool on, FontStyleType type);
    std::optional<DrawAttributeItem> upDateDrawDate(std::optional<LabelDateTime> ymdDateTime = std::nullopt,
                                                    std::optional<LabelDateTime> hmsDateTime = std::nullopt,
                                                    std::optional<QString> ymdFormat = std::nullopt,
                                                    std::optional<QString> hmsFormat = std::nullopt,
                                                    std::optional<bool> isRealTime = std::nullopt,
                                                    std::optional<qint64> timeOffset = std::nullopt);
    void upDateDrawSerialNumber(std::optional<QString> prefix = std::nullopt,
                                std::optional<QString> suffix = std::nullopt,
                                std::optional<QString> startNumberStr = std::nullopt,
                                std::optional<qint64> interval = std::nullopt);
    void upDataCode(std::optional<CodeEncodingType> barCodeType = std::nullopt,
                    std::optional<PTextPosition> textPosition = std::nullopt,
                    std::optional<CodeTextAlignment> textAlignment = std::nullopt);
    void upDataDrawShape(std::optional<double> strokeWidth = std::nullopt,
                         std::optional<QString> dashValues = std::nullopt,
                         std::optional<double> roundedCorner = std::nullopt);
    double paperMaxStrokeWidth(const DrawAttributeItem& item) const;
    QCoro::Task<void> upDataDitherOrParams(std::shared_ptr<const DitherAlg> ditherAlg);
    QCoro::Task<void> modifyPictureData(DrawAttributeItem item, QWidget* context);
    void changeLock(bool locked, const std::optional<DrawAttributeItem>& curItem = std::nullopt);

    // ---- fonts ----
    static TextStyle textStyleWithoutFontFamily(const TextStyle& style);
    void useDefaultFontFamilies(const QSet<QString>& itemIds);
    void refreshFontFamilies(const std::map<QString, QString>& familiesById);
    static QList<DrawAttributeItem> withoutUnusableFonts(const QList<DrawAttributeItem>& items,
                                                         const QSet<QString>& unusableFontPaths);
    QCoro::Task<void> upDataFontName(bool clearFontRef, QStringList fontPaths, std::optional<VekFontRef> fontRef);

    // Shared steps of the operations.
    void upDataMultipleBoxRect();
    void addMultipleHistory(bool addRecord = true);
    void putDrawItem(const DrawAttributeItem& item, bool addRecord = true);
    bool multipleOptions() const;
    DrawAttributeItem initDrawItem(EditType kind, ScaleMode scaleMode, const QSizeF& size,
                                   std::optional<QPointF> origin = std::nullopt,
                                   const ItemInit::Payloads& payloads = {});

    static ShapeRadiusRestoreCache& radiusRestoreCache();

  private:
    void chooseCurrentItem(const DrawAttributeItem& item);
    int selectedCount() const;
    QSizeF labelSize() const;
    bool isCommandHeld() const;
    // Text-bearing kinds: text, codes, serial numbers and dates with a text payload.
    static bool isTextBearing(const DrawAttributeItem& item);
    // The item measured again after a font change of its payload.
    static QSizeF remeasured(const DrawAttributeItem& item, const VEKTextItem& payload);

    QString tabID_;
    std::shared_ptr<CanvasState> canvasState_;
    std::shared_ptr<EditSaveTemplateState> saveState_;
    std::weak_ptr<CanvasManager> canvasManager_;
    std::optional<PatternModel> patternModel_;
};

}  // namespace qp
