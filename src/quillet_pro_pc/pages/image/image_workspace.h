// The main area of the picture and PDF workspaces: the label preview with its zoom, tool and close
// menus above the thumbnails, or, without items, a large drop zone. Every view reads the page state
// of the enclosing ImageScopeLayout and changes it only through the state's operations.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>

#include "fluxon_component/enums/image_box_fit.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "quillet_pro_pc/pages/image/image_state.h"

class QLabel;
class QScrollArea;
class QSplitter;
class QStackedLayout;

namespace qp {

class AppButton;
class AppTextButton;
class CanvasScaleWidget;

// One item drawn as the label will print: a white rectangle or circle of `size` with the picture
// fitted in by the box fit and clipped to the outline.
class CanvasImageView : public QWidget {
    Q_OBJECT
  public:
    CanvasImageView(QSize size, CanvasShape shape, ImageBoxFit boxFit, QByteArray image, QWidget* parent = nullptr);
    void setLook(QSize size, CanvasShape shape, ImageBoxFit boxFit, QByteArray image);
    QSize labelSize() const { return size_; }
    CanvasShape shape() const { return shape_; }
    // Where the picture is drawn inside the label box (before clipping).
    QRectF imageRect() const;
    // The label as drawn (for tests and thumbnails).
    QImage render() const;
    // The label size of `label` fitted into `box`, keeping its proportions (scaling up too).
    static QSize fitLabel(QSizeF label, QSizeF box);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintLabel(QPainter& painter) const;

    QSize size_;
    CanvasShape shape_;
    ImageBoxFit boxFit_;
    QByteArray bytes_;
    QImage decoded_;
};

// The click-or-drop area that starts an import: takes dropped files only while its home entry is
// the one shown and no other drop owner holds the drop guard; Space, Return or a click open the
// picker.
class FileDropZone : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kOwnerId = "workspace";
    explicit FileDropZone(QWidget* parent = nullptr);
    bool isDraggingOver() const { return draggingOver_; }
    // Whether a drop would be taken now.
    bool acceptsDrops() const;
    QString firstLine() const;
    QString secondLine() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setDraggingOver(bool value);
    void pick();

    bool draggingOver_ = false;
};

// The tools at the bottom left of the preview: the crop entry; in the PDF workspace also the
// automatic white-border trim and the two turns, and the crop entry only while no label-sheet
// layout is set.
class ToolMenu : public QWidget {
    Q_OBJECT
  public:
    explicit ToolMenu(QWidget* parent = nullptr);
    AppButton* cropButton() const { return crop_; }
    // The PDF workspace's entries (null in the picture workspace).
    AppButton* whiteBorderButton() const { return whiteBorder_; }
    AppButton* rotateLeftButton() const { return rotateLeft_; }
    AppButton* rotateRightButton() const { return rotateRight_; }
    // Opens the crop and adjust dialog on the current item's original picture and applies its answer
    // (in the PDF workspace to every page when the user asks for it).
    void openCropTool();

  private:
    void refreshPdfEntries();

    AppButton* crop_;
    QWidget* cropDivider_ = nullptr;
    AppButton* whiteBorder_ = nullptr;
    AppButton* rotateLeft_ = nullptr;
    AppButton* rotateRight_ = nullptr;
};

// "Close" at the bottom right of the preview: asks, then empties the workspace.
class CloseMenu : public QWidget {
    Q_OBJECT
  public:
    explicit CloseMenu(std::function<void()> afterClose, QWidget* parent = nullptr);
    AppButton* closeButton() const { return close_; }

  private:
    std::function<void()> afterClose_;
    AppButton* close_;
};

// The label preview: the current item on the label outline, scaled by the zoom factor about its
// centre, with the tool menu, the zoom control, the close menu and a loading animation.
class ImageCanvasView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageCanvasView(QWidget* parent = nullptr);
    CanvasImageView* paper() const { return paper_; }
    CanvasScaleWidget* zoom() const { return zoom_; }
    ToolMenu* toolMenu() const { return tools_; }
    CloseMenu* closeMenu() const { return close_; }
    QWidget* loadingView() const { return loading_; }

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    void place();

    QWidget* ground_;
    CanvasImageView* paper_;
    ToolMenu* tools_;
    CanvasScaleWidget* zoom_;
    CloseMenu* close_;
    QWidget* loading_;
};

// One thumbnail: the item on its label, framed in the accent colour while it is the current one,
// with a selection mark while it is selected or hovered. A click or Return makes it current; Space
// or a click on the mark toggles its selection.
class ImageThumbnailCell : public QWidget {
    Q_OBJECT
  public:
    explicit ImageThumbnailCell(PictureContentItem item, QWidget* parent = nullptr);
    void setItem(PictureContentItem item);
    const PictureContentItem& item() const { return item_; }
    bool isCurrent() const;
    bool isSelected() const;
    bool markShown() const;
    CanvasImageView* label() const { return label_; }
    QRect markRect() const;
    void refresh();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    ImageState& state() const;

    PictureContentItem item_;
    CanvasImageView* label_;
};

// The thumbnails: the header (select all, delete, page counter) above a scrolling grid.
class ImageThumbnailPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCellMax = 90;
    static constexpr int kSpacing = 17;
    static constexpr int kMargin = 12;
    explicit ImageThumbnailPanel(QWidget* parent = nullptr);
    AppButton* selectAllButton() const { return selectAll_; }
    AppTextButton* deleteButton() const { return delete_; }
    QLabel* pageCounter() const { return counter_; }
    const QList<ImageThumbnailCell*>& cells() const { return cells_; }
    QScrollArea* grid() const { return scroll_; }
    // Asks, then removes the selected items.
    void deleteSelected();

  protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refreshHeader();
    void refreshCells();
    void layoutCells();

    AppButton* selectAll_;
    AppTextButton* delete_;
    QLabel* counter_;
    QScrollArea* scroll_;
    QWidget* gridBody_;
    QList<ImageThumbnailCell*> cells_;
};

// The main area: the preview above the thumbnails while there are items, else the drop zone.
class ImageWorkspace : public QWidget {
    Q_OBJECT
  public:
    explicit ImageWorkspace(QWidget* parent = nullptr);
    FileDropZone* dropZone() const { return dropZone_; }
    QWidget* placeholder() const { return placeholder_; }
    ImageCanvasView* canvas() const { return canvas_; }
    ImageThumbnailPanel* thumbnails() const { return thumbnails_; }

  private:
    void refresh();

    QStackedLayout* stack_;
    QWidget* placeholder_;
    FileDropZone* dropZone_;
    QSplitter* split_;
    ImageCanvasView* canvas_;
    ImageThumbnailPanel* thumbnails_;
};

}  // namespace qp
