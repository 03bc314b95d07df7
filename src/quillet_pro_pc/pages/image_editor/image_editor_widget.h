// The crop and adjust dialog: an editor view (crop box, quarter turns, flips, colour preview) beside a
// side panel (crop ratios, rotate and mirror, three adjustment sliders, apply to all, Done).
//
//     AppNavigator::setImageEditorContent(&ImageEditorWidget::build);   // at start-up
//     auto result = co_await AppNavigator::showImageEditorDialogToResult(view, bytes);
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data_bridge/models/image_edit_module/image_crop_state.h"
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"

class QLabel;
class QSlider;
class QCheckBox;
class QAbstractButton;

namespace qp {

class ImageCropScope;
class AppButton;

namespace ImageEditorCropTypeExt {
// "Free" (translated), "1:1" … ; empty for custom.
QString title(ImageEditorCropType type);
// The type's width ÷ height: custom takes the fixed ratio when above 0, else 1; free 1.
double uAspectRatio(ImageEditorCropType type, std::optional<double> fixedRatio);
// The types the side panel offers, in order.
const std::vector<ImageEditorCropType>& cropTypes();
}  // namespace ImageEditorCropTypeExt

namespace ImageCropStateDy {
// Free: −1 (the view then crops freely); any other type its ratio.
double cropTypeAspectRatio(const ImageCropState& state);
}  // namespace ImageCropStateDy

// The result's picture with its colour adjustments applied (the bytes carry only the crop, turns and
// flips), for openers that take the picture alone. Unchanged when the adjustments change nothing.
QByteArray editedBytesWithColour(const CropImageResult& result);

// Writes `image` as a JPEG of the given quality with every component sampled 1 × 1 (4:4:4).
QByteArray encodeJpeg444(const QImage& image, int quality = 100);

// The editor view: shows the picture turned and flipped with the crop box over it. Drag inside the box
// to move it, drag a corner to resize; by keyboard the arrows move it, Shift+arrows resize it and Return
// finishes.
class CropRotateView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxOutputSide = 2000;
    static constexpr int kPreviewSide = 1200;

    CropRotateView(const QImage& picture, bool ovalMask, double initialAspectRatio, QWidget* parent = nullptr);

    bool isReady() const { return !picture_.isNull(); }
    // The current transform's angle in degrees (clockwise quarter turns as the view shows them).
    double rotationDegrees() const;
    bool isUpright() const;
    double aspectRatio() const { return aspectRatio_; }
    void setAspectRatio(double ratio);
    void rotateClockwise();
    void flip();
    void setColorMatrix(std::vector<double> matrix);
    void reset();

    // The crop box in pixels of the turned and flipped picture.
    QRect cropRect() const { return crop_; }
    void setCropRect(QRect rect);
    bool flipped() const { return flipX_; }
    // The orientation the view shows: turned, then flipped.
    QSize orientedSize() const;

    // Renders the output on a worker and emits completed (bytes and parameters); meanwhile an overlay
    // says "Changes are being applied" and the crop box does not move.
    void finish();
    bool isBusy() const { return busy_; }

  signals:
    void completed(QByteArray bytes, qp::ImageEditorCompleteParameters parameters);
    void changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refreshPreview();
    QRectF pictureArea() const;
    QRect fitRatio(QRect within, double ratio) const;
    QRect clampToPicture(QRect rect) const;

    QImage picture_;  // the decoded original
    QImage preview_;  // a display-sized copy
    QImage shown_;    // the preview turned, flipped and coloured
    bool oval_ = false;
    double initialRatio_ = -1;
    double aspectRatio_ = -1;
    int ccwTurns_ = 0;
    bool flipX_ = false;
    QRect crop_;
    std::vector<double> matrix_;
    bool busy_ = false;
    QWidget* busyOverlay_ = nullptr;
    enum class Drag { none, move, resize } drag_ = Drag::none;
    QPointF dragStart_;
    QRect dragCrop_;
    int dragCorner_ = 0;
};

// The editor area on a light grey ground.
class ImageCropMainWidget : public QWidget {
    Q_OBJECT
  public:
    explicit ImageCropMainWidget(ImageCropState& state, QWidget* parent = nullptr);
    CropRotateView* view() const { return view_; }

  private:
    CropRotateView* view_ = nullptr;
};

// The side panel, 242 wide: ratios, rotate and mirror, adjustments, apply to all, Done.
class ImageCropSide : public QWidget {
    Q_OBJECT
  public:
    explicit ImageCropSide(ImageCropState& state, QWidget* parent = nullptr);

    void onRatioTapped(ImageEditorCropType type);
    void onRotate();
    void onMirrorLeftRight();
    void onMirrorTopBottom();
    QSlider* slider(ImageAdjustmentMode mode) const;
    QLabel* valueLabel(ImageAdjustmentMode mode) const;

  signals:
    void doneRequested();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    CropRotateView* view() const;
    void refreshRatioButtons();
    // The titles follow the language in force.
    void retext();

    ImageCropState& state_;
    // Views showing a text of the string table, with the lookup of their text.
    std::vector<std::pair<QWidget*, std::function<QString()>>> texts_;
    AppButton* done_ = nullptr;
    std::vector<std::pair<ImageEditorCropType, QAbstractButton*>> ratioButtons_;
    std::vector<std::pair<QSlider*, QLabel*>> sliders_;
};

class ImageEditorWidget : public QWidget {
    Q_OBJECT
  public:
    ImageEditorWidget(const DialogContext& dialog, ImageCropConfig config, QWidget* parent = nullptr);
    ~ImageEditorWidget() override;

    // The builder installed with AppNavigator::setImageEditorContent.
    static QWidget* build(const DialogContext& dialog, const PageContext& page, ImageCropConfig config);

    ImageCropMainWidget* mainWidget() const { return main_; }
    ImageCropSide* side() const { return side_; }

  private:
    DialogContext dialog_;
    std::shared_ptr<ImageCropState> state_;
    ImageCropScope* scope_ = nullptr;
    ImageCropMainWidget* main_ = nullptr;
    ImageCropSide* side_ = nullptr;
};

}  // namespace qp
