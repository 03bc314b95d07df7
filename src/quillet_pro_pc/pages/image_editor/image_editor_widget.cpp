/*
 * Shows a picture with a crop box, lets the side panel turn, mirror, recolour and constrain it,
 * and renders the result on a worker thread. The crop box is kept in pixels of the full-size
 * picture as currently turned and mirrored, while the screen shows a reduced copy. Ratio and
 * colour choices live in the shared ImageCropState; turns, mirroring and the box live in
 * CropRotateView. Done calls finish(), whose completed signal carries the JPEG bytes and
 * parameters back to ImageEditorWidget, which closes the dialog with them.
 */
#include "quillet_pro_pc/pages/image_editor/image_editor_widget.h"

#include <jpeglib.h>
#include <qcoro/qcorotask.h>

#include <QAccessible>
#include <QCheckBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>

#include "quillet_pro_pc/core/square_loading_widget.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/image_editor/image_crop_scope.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/choice_group.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace ImageEditorCropTypeExt {

// The ratio labels are plain digits and stay untranslated; custom has no label, and it is not
// among the choices of cropTypes().
QString title(ImageEditorCropType type) {
    switch (type) {
        case ImageEditorCropType::custom:
            return {};
        case ImageEditorCropType::free:
            return translate(QStringLiteral("Free"));
        case ImageEditorCropType::proportion_1_1:
            return QStringLiteral("1:1");
        case ImageEditorCropType::proportion_4_6:
            return QStringLiteral("4:6");
        case ImageEditorCropType::proportion_6_4:
            return QStringLiteral("6:4");
        case ImageEditorCropType::proportion_3_4:
            return QStringLiteral("3:4");
        case ImageEditorCropType::proportion_4_3:
            return QStringLiteral("4:3");
    }
    return {};
}

// Width divided by height, so 4:6 gives about 0.667 and 6:4 gives 1.5. The result is always above
// zero because callers divide by it: a missing, zero or negative custom ratio becomes 1. Free also
// gives 1 here, so callers that need "no constraint" must test for free themselves.
double uAspectRatio(ImageEditorCropType type, std::optional<double> fixedRatio) {
    double ratio = 1;
    switch (type) {
        case ImageEditorCropType::custom:
            ratio = fixedRatio.value_or(1);
            break;
        case ImageEditorCropType::free:
            ratio = 1;
            break;
        case ImageEditorCropType::proportion_1_1:
            ratio = 1;
            break;
        case ImageEditorCropType::proportion_4_6:
            ratio = 4.0 / 6.0;
            break;
        case ImageEditorCropType::proportion_6_4:
            ratio = 6.0 / 4.0;
            break;
        case ImageEditorCropType::proportion_3_4:
            ratio = 3.0 / 4.0;
            break;
        case ImageEditorCropType::proportion_4_3:
            ratio = 4.0 / 3.0;
            break;
    }
    return ratio > 0 ? ratio : 1;
}

// The order is the order of the buttons in the side panel, which fills its grid from this list.
const std::vector<ImageEditorCropType>& cropTypes() {
    static const std::vector<ImageEditorCropType> types{
        ImageEditorCropType::free,           ImageEditorCropType::proportion_1_1, ImageEditorCropType::proportion_4_6,
        ImageEditorCropType::proportion_6_4, ImageEditorCropType::proportion_3_4, ImageEditorCropType::proportion_4_3};
    return types;
}

}  // namespace ImageEditorCropTypeExt

namespace ImageCropStateDy {

// Returns -1 for free, the value fitRatio() reads as unconstrained. For custom without a
// configured ratio the -1.0 passed on is turned into 1 by uAspectRatio(), so a negative result
// means free and nothing else.
double cropTypeAspectRatio(const ImageCropState& state) {
    const ImageEditorCropType type = state.cropTypeValue();
    if (type == ImageEditorCropType::free) {
        return -1;
    }
    const std::optional<double> fixed = state.config().fixedRatio;
    return ImageEditorCropTypeExt::uAspectRatio(type, fixed ? (*fixed > 0 ? *fixed : 1.0) : -1.0);
}

}  // namespace ImageCropStateDy

// Encodes in memory with full colour resolution. The picture is first brought to three bytes per
// pixel in R, G, B order, which is the layout announced to libjpeg below.
QByteArray encodeJpeg444(const QImage& image, int quality) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows this buffer itself; the pointer and size are final only after
    // jpeg_finish_compress, and the memory is then ours to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call, and the
    // quality and sampling factors after it, or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // A factor of 1 for each component stores colour at the same resolution as brightness; the
    // defaults would halve it and blur coloured edges.
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop. Rows are fetched
    // one at a time because QImage may pad them.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace {

constexpr QRgb kEditorGround = Palette::kBarGround;

// Applies a 4 by 5 colour matrix, stored row by row as 20 numbers. A list of another length or the
// identity returns the picture merely converted to ARGB32, which spares the per-pixel work while
// no slider has an effect.
QImage applyMatrix(const QImage& source, const std::vector<double>& m) {
    QImage in = source.convertToFormat(QImage::Format_ARGB32);
    if (m.size() != 20 || m == ColorMatrixOption::identity().toList()) {
        return in;
    }
    // The matrix maps R, G, B, A (and a constant); an ARGB32 pixel lies in memory as B, G, R, A.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "ARGB32 pixels are read as B, G, R, A bytes");
    constexpr int memory[4] = {2, 1, 0, 3};
    cv::Matx<float, 4, 5> t;
    // Rows and columns are both reordered to the memory order. For the blue output, i = 0,
    // memory[0] is 2, so row 2 of the matrix is used: its blue factor m[12] goes to t(0, 0) and
    // its constant m[14] to t(0, 4).
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            t(i, j) = float(m[size_t(5 * memory[i] + memory[j])]);
        }
        t(i, 4) = float(m[size_t(5 * memory[i] + 4)]);
    }
    QImage out(in.size(), QImage::Format_ARGB32);
    // Both Mats wrap the pixels of the QImages without copying. The target already has the size
    // and type cv::transform needs, so the result lands directly in out; another size or type
    // would make OpenCV allocate its own memory and leave out unfilled.
    const cv::Mat from(in.height(), in.width(), CV_8UC4, const_cast<uchar*>(in.constBits()), size_t(in.bytesPerLine()));
    cv::Mat to(out.height(), out.width(), CV_8UC4, out.bits(), size_t(out.bytesPerLine()));
    cv::transform(from, to, cv::Mat(t));
    return out;
}

// The turn comes first and the mirroring second. The crop arithmetic in rotateClockwise() and
// flip() relies on this order, and preview and final output both go through here so that they
// agree.
QImage orient(const QImage& source, int ccwTurns, bool flipX) {
    QImage out = source;
    if (ccwTurns % 4 != 0) {
        // QTransform turns clockwise for positive angles because y grows downwards, hence the
        // minus sign for counterclockwise turns.
        out = out.transformed(QTransform().rotate(-90.0 * (ccwTurns % 4)));
    }
    if (flipX) {
        out = out.mirrored(true, false);
    }
    return out;
}

// Over the editor view while the output renders: the view's ground at half opacity, the loading dots
// and "Changes are being applied"; it takes the pointer so the crop box stays as it was finished.
class CropBusyOverlay : public QWidget {
  public:
    explicit CropBusyOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("CropBusyOverlay"));
        auto* column = new QVBoxLayout(this);
        column->addStretch();
        // Keeps room above the message for the dots, which are painted by paintEvent() and are no
        // widget of their own.
        column->addSpacing(kLoadingDotsSide);
        message_ = new QLabel(translate(QStringLiteral("Changes are being applied")), this);
        message_->setObjectName(QStringLiteral("CropBusyMessage"));
        message_->setAlignment(Qt::AlignCenter);
        message_->setStyleSheet(QStringLiteral("color: #333333; font-size: 13px;"));
        column->addWidget(message_);
        column->addStretch();
        tick_.setInterval(kLoadingDotsTick);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] {
            phase_ = (phase_ + 1) % 10;
            update();
        });
        hide();
    }
    // Raised each time so that it lies above its siblings; the timer runs only between here and
    // hideAndStop().
    void showOver(const QRect& area) {
        setGeometry(area);
        show();
        raise();
        tick_.start();
    }
    void hideAndStop() {
        tick_.stop();
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor ground = QColor::fromRgba(kEditorGround);
        ground.setAlphaF(0.5);
        painter.fillRect(rect(), ground);
        // The dots are placed from the message's laid-out position, centred across the width and
        // ending one layout spacing above the text.
        const QPointF dots(width() / 2.0 - kLoadingDotsSide / 2.0,
                           message_->geometry().top() - kLoadingDotsSide - layout()->spacing());
        paintLoadingDots(painter, dots, phase_);
    }
    // Accepting the mouse events stops them from passing on to the crop view underneath, where
    // they would move the box during rendering.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }

  private:
    QLabel* message_ = nullptr;
    QTimer tick_;
    int phase_ = 0;
};

QLabel* sectionTitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 13px; font-weight: 600;"));
    return label;
}

}  // namespace

// finish() renders turns, mirroring and crop but not the colours, which travel in the parameters;
// this bakes them in. The bytes come back untouched when the matrix has no effect, is not 20 long,
// or the picture cannot be decoded, so a needless second encoding is avoided.
QByteArray editedBytesWithColour(const CropImageResult& result) {
    const std::vector<double>& matrix = result.editorParameters.combinedColorMatrix;
    if (matrix.size() != 20 || matrix == ColorMatrixOption::identity().toList()) {
        return result.bytes;
    }
    const QImage picture = QImage::fromData(result.bytes);
    if (picture.isNull()) {
        return result.bytes;
    }
    return encodeJpeg444(applyMatrix(picture, matrix), 100);
}

// ---- CropRotateView ----

CropRotateView::CropRotateView(const QImage& picture, bool ovalMask, double initialAspectRatio, QWidget* parent)
    : QWidget(parent), picture_(picture), oval_(ovalMask), initialRatio_(initialAspectRatio) {
    setObjectName(QStringLiteral("CropRotateView"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 200);
    AccessibleDescriptor::of(this)
        .role(QAccessible::Canvas)
        .name([] { return translate(QStringLiteral("Image Editor")); })
        .action(QAccessibleActionInterface::pressAction(), [this] { finish(); });
    if (!picture_.isNull()) {
        // The screen works on this reduced copy so that each slider step stays quick; the full
        // picture is kept for finish(). Smaller pictures are used as they are and not enlarged.
        preview_ = picture_.width() > kPreviewSide || picture_.height() > kPreviewSide
                       ? picture_.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture_;
    }
    // Set before reset(), which already draws the preview through this matrix.
    matrix_ = ColorMatrixOption::identity().toList();
    busyOverlay_ = new CropBusyOverlay(this);
    reset();
}

// The size the crop box is measured against: an odd number of quarter turns swaps the sides, so an
// 800 x 600 picture counts as 600 x 800.
QSize CropRotateView::orientedSize() const { return ccwTurns_ % 2 ? picture_.size().transposed() : picture_.size(); }

double CropRotateView::rotationDegrees() const { return -90.0 * ccwTurns_; }

// True for zero or two quarter turns. No turn gives 0 + 90 = 90, and two give -180 + 90 = -90,
// wrapped to 270; one and three turns give 0 and 180 and count as sideways.
bool CropRotateView::isUpright() const {
    double angle = std::fmod(rotationDegrees() + 90.0, 360.0);
    if (angle < 0) angle += 360.0;
    return std::abs(angle - 90.0) < 1e-6 || std::abs(angle - 270.0) < 1e-6;
}

// Limits the size first and the position second, since the furthest allowed position depends on
// the final width and height. In an 800 x 600 picture a box 200 wide at left 700 keeps its width
// and moves to left 600.
QRect CropRotateView::clampToPicture(QRect rect) const {
    const QSize size = orientedSize();
    rect.setWidth(std::clamp(rect.width(), 1, std::max(1, size.width())));
    rect.setHeight(std::clamp(rect.height(), 1, std::max(1, size.height())));
    rect.moveLeft(std::clamp(rect.left(), 0, size.width() - rect.width()));
    rect.moveTop(std::clamp(rect.top(), 0, size.height() - rect.height()));
    return rect;
}

// Gives the largest centred box of the ratio inside the given one. A negative ratio means free and
// returns the whole area; zero stands for the picture's own ratio.
QRect CropRotateView::fitRatio(QRect within, double ratio) const {
    if (ratio < 0) {
        return within;
    }
    if (ratio == 0) {
        const QSize size = orientedSize();
        ratio = size.height() > 0 ? double(size.width()) / size.height() : 1.0;
    }
    int w = within.width();
    int h = int(std::lround(w / ratio));
    // Full width is tried first, then full height. For 800 x 600 and 4:6 the height would be 1200,
    // so it becomes 600 and the width 400, with the box starting at left 200.
    if (h > within.height()) {
        h = within.height();
        w = int(std::lround(h * ratio));
    }
    QRect out(0, 0, std::max(1, w), std::max(1, h));
    out.moveCenter(within.center());
    return clampToPicture(out);
}

// The box starts again from the whole picture instead of being trimmed from the current one, so
// switching between ratios does not shrink it step by step.
void CropRotateView::setAspectRatio(double ratio) {
    aspectRatio_ = ratio;
    if (!isReady()) return;
    crop_ = fitRatio(QRect(QPoint(0, 0), orientedSize()), ratio);
    update();
    emit changed();
}

// Mouse and keyboard changes both end here, which keeps the box inside the picture and announces
// the change. It applies no ratio; callers pass a box already shaped for it.
void CropRotateView::setCropRect(QRect rect) {
    crop_ = clampToPicture(rect);
    update();
    emit changed();
}

void CropRotateView::rotateClockwise() {
    if (!isReady()) return;
    // Read before the turn count changes, because the mapping needs the height of the picture as
    // it was. In 800 x 600, a box at (100, 50) sized 200 x 100 goes to left 600 - 50 - 100 = 450,
    // top 100, sized 100 x 200.
    const int h = orientedSize().height();
    // A clockwise turn maps (x, y) of the shown picture to (h − y, x).
    crop_ = QRect(h - crop_.top() - crop_.height(), crop_.left(), crop_.height(), crop_.width());
    // Mirroring is applied after the turn, so on a mirrored picture a clockwise turn on screen
    // needs one more counterclockwise turn underneath, and otherwise one fewer. The modulo steps
    // keep the count in 0 to 3: from 0, -1 becomes 3.
    ccwTurns_ = ((flipX_ ? ccwTurns_ + 1 : ccwTurns_ - 1) % 4 + 4) % 4;
    crop_ = clampToPicture(crop_);
    refreshPreview();
}

void CropRotateView::flip() {
    if (!isReady()) return;
    // Keeps the box over the same part of the picture: in a width of 800, a box at left 100 and
    // 200 wide moves to 500.
    crop_.moveLeft(orientedSize().width() - crop_.left() - crop_.width());
    flipX_ = !flipX_;
    refreshPreview();
}

// Changes what is shown and what finish() reports, while turns, mirroring and the crop box are
// left alone.
void CropRotateView::setColorMatrix(std::vector<double> matrix) {
    matrix_ = std::move(matrix);
    refreshPreview();
}

// Returns to the unturned picture and the largest box of the starting ratio; an oval mask forces
// 1:1. The colour matrix is kept, since it belongs to the sliders.
void CropRotateView::reset() {
    ccwTurns_ = 0;
    flipX_ = false;
    aspectRatio_ = oval_ ? 1.0 : initialRatio_;
    crop_ = isReady() ? fitRatio(QRect(QPoint(0, 0), orientedSize()), aspectRatio_) : QRect();
    refreshPreview();
}

// Rebuilds the shown image from the reduced copy each time, so repeated turns and colour changes
// do not add up rounding losses.
void CropRotateView::refreshPreview() {
    shown_ = preview_.isNull() ? QImage() : applyMatrix(orient(preview_, ccwTurns_, flipX_), matrix_);
    update();
    emit changed();
}

// The rectangle in widget coordinates where the picture is drawn, fitted and centred inside a
// margin of 16. With a widget of 832 x 632 and a picture of 1600 x 1200 the room is 800 x 600 and
// the scale 0.5. Painting and mouse handling share it, so the handles sit where they are drawn.
QRectF CropRotateView::pictureArea() const {
    const QSize size = orientedSize();
    if (size.isEmpty()) return {};
    const QRectF box = QRectF(rect()).adjusted(16, 16, -16, -16);
    const double scale = std::min(box.width() / size.width(), box.height() / size.height());
    QRectF area(0, 0, size.width() * scale, size.height() * scale);
    area.moveCenter(box.center());
    return area;
}

void CropRotateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    busyOverlay_->setGeometry(rect());
    update();
}

void CropRotateView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(kEditorGround));
    if (shown_.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = pictureArea();
    painter.drawImage(area, shown_);
    // Converts picture pixels to widget units. It comes from the full-size picture, not from
    // shown_, because the crop box is kept in full-size pixels.
    const double scale = area.width() / orientedSize().width();
    const QRectF box(area.left() + crop_.left() * scale, area.top() + crop_.top() * scale, crop_.width() * scale,
                     crop_.height() * scale);
    // Subtracting the crop shape from the picture's area leaves the part to darken, so the inside
    // of the box or oval stays clear.
    QPainterPath outside;
    outside.addRect(area);
    QPainterPath inside;
    oval_ ? inside.addEllipse(box) : inside.addRect(box);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    // The outline turns green with keyboard focus, showing that the arrow keys will act on the
    // box.
    painter.setPen(QPen(hasFocus() ? QColor(0, 204, 85) : QColor(Qt::white), 2));
    painter.drawRect(box);
    if (oval_) painter.drawEllipse(box);
    painter.setBrush(Qt::white);
    for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
        painter.drawRect(QRectF(corner - QPointF(5, 5), QSizeF(10, 10)));
    }
}

void CropRotateView::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const QRectF area = pictureArea();
    if (area.isEmpty()) return;
    const double scale = area.width() / orientedSize().width();
    const QRectF box(area.left() + crop_.left() * scale, area.top() + crop_.top() * scale, crop_.width() * scale,
                     crop_.height() * scale);
    const QPointF p = event->position();
    // The order matters to mouseMoveEvent(): an odd index is a right-hand corner, and an index of
    // 2 or more is a bottom one.
    const QPointF corners[4] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    drag_ = Drag::none;
    for (int i = 0; i < 4; ++i) {
        // Distances are in widget units, so a handle is equally easy to grab at any picture size.
        // The corners are tested before the inside, so a press just within a corner resizes
        // instead of moving.
        if (QLineF(p, corners[i]).length() <= 12) {
            drag_ = Drag::resize;
            dragCorner_ = i;
        }
    }
    if (drag_ == Drag::none && box.contains(p)) drag_ = Drag::move;
    // Later moves are computed from this start point and box, not from the previous move, so
    // rounding to whole pixels does not accumulate during a drag.
    dragStart_ = p;
    dragCrop_ = crop_;
}

void CropRotateView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::none) return;
    const QRectF area = pictureArea();
    const double scale = area.width() / orientedSize().width();
    // Turns the pointer's travel into picture pixels: at a scale of 0.5, 30 units on screen are 60
    // pixels.
    const QPointF d = (event->position() - dragStart_) / scale;
    const int dx = int(std::lround(d.x())), dy = int(std::lround(d.y()));
    if (drag_ == Drag::move) {
        setCropRect(dragCrop_.translated(dx, dy));
        return;
    }
    // The corner opposite the dragged one stays.
    const bool right = dragCorner_ % 2 == 1, bottom = dragCorner_ >= 2;
    const QSize size = orientedSize();
    // Left plus width is used for the far edge, since QRect::right() lies one pixel short of it.
    const int fixedX = right ? dragCrop_.left() : dragCrop_.left() + dragCrop_.width();
    const int fixedY = bottom ? dragCrop_.top() : dragCrop_.top() + dragCrop_.height();
    // With a box at left 100, 200 wide, pulling the right side by 40 gives movedX = 340 and a
    // width of 240. Pulling the left side by 40 keeps 300 in place and gives 140, a width of 160.
    const int movedX = std::clamp((right ? fixedX + dragCrop_.width() : dragCrop_.left()) + dx, 0, size.width());
    const int movedY = std::clamp((bottom ? fixedY + dragCrop_.height() : dragCrop_.top()) + dy, 0, size.height());
    int w = std::max(1, std::abs(movedX - fixedX));
    int h = std::max(1, std::abs(movedY - fixedY));
    // Under a ratio the width leads and vertical travel is ignored: 240 wide at 1.5 becomes 160
    // high.
    if (aspectRatio_ > 0) h = std::max(1, int(std::lround(w / aspectRatio_)));
    QRect next(right ? fixedX : fixedX - w, bottom ? fixedY : fixedY - h, w, h);
    setCropRect(next);
}

void CropRotateView::mouseReleaseEvent(QMouseEvent*) { drag_ = Drag::none; }

void CropRotateView::keyPressEvent(QKeyEvent* event) {
    if (busy_) {
        // The crop box stays as it was finished.
        event->accept();
        return;
    }
    // One hundredth of the longer side, at least one pixel, so an 800 x 600 picture moves by 8 per
    // key press whatever its size on screen.
    const int step = std::max(1, std::max(orientedSize().width(), orientedSize().height()) / 100);
    int dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        case Qt::Key_Down:
            dy = step;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            finish();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // With Shift the arrows resize from the lower right and the top left corner stays. Under a
    // ratio, up and down are converted to a change of width: at 1.5, Down with a step of 8 adds 12
    // to the width, taking 300 x 200 to 312 x 208.
    if (event->modifiers() & Qt::ShiftModifier) {
        int w = crop_.width() + dx + (aspectRatio_ > 0 ? int(std::lround(dy * aspectRatio_)) : 0);
        int h = aspectRatio_ > 0 ? int(std::lround(w / aspectRatio_)) : crop_.height() + dy;
        setCropRect(QRect(crop_.topLeft(), QSize(std::max(1, w), std::max(1, h))));
    } else {
        setCropRect(crop_.translated(dx, dy));
    }
}

// Starts the rendering and returns at once; completed is emitted later. A second call while one is
// running does nothing, so a repeated Enter or Done yields one result.
void CropRotateView::finish() {
    if (!isReady() || busy_) return;
    busy_ = true;
    static_cast<CropBusyOverlay*>(busyOverlay_)->showOver(rect());
    // Taken now, so the reported crop belongs to the rendered picture. The crop is in pixels of
    // the turned and mirrored picture, before any reduction to kMaxOutputSide, and rotateTurns
    // counts counterclockwise quarter turns.
    ImageEditorCompleteParameters parameters;
    parameters.isTransformed = true;
    parameters.cropX = crop_.left();
    parameters.cropY = crop_.top();
    parameters.cropWidth = crop_.width();
    parameters.cropHeight = crop_.height();
    parameters.rotateTurns = ccwTurns_;
    parameters.flipX = flipX_;
    parameters.flipY = false;
    parameters.matrixTuneAdjustmentsList = {matrix_};
    parameters.combinedColorMatrix = matrix_;
    // A child of the view, with the view as receiver: if the view goes away first, the callback is
    // not run.
    auto* watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, parameters] {
        // Cleared and uncovered before the signal is sent, so a receiver finds the view usable
        // again.
        busy_ = false;
        static_cast<CropBusyOverlay*>(busyOverlay_)->hideAndStop();
        watcher->deleteLater();
        emit completed(watcher->result(), parameters);
    });
    // The worker gets copies and touches no widget. The image's pixels are shared, not duplicated,
    // until one side changes them. The connection above is made first so that a quick finish is
    // not missed.
    watcher->setFuture(QtConcurrent::run([picture = picture_, turns = ccwTurns_, flipX = flipX_, crop = crop_] {
        // Turned and mirrored before cutting, because the box is measured on the turned picture;
        // scaling comes last so the box needs no conversion.
        QImage out = orient(picture, turns, flipX).copy(crop);
        if (out.width() > kMaxOutputSide || out.height() > kMaxOutputSide) {
            out = out.scaled(kMaxOutputSide, kMaxOutputSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return encodeJpeg444(out, 100);
    }));
}

// ---- ImageCropMainWidget ----

ImageCropMainWidget::ImageCropMainWidget(ImageCropState& state, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ImageCropMainWidget"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kEditorGround));
    setPalette(palette);
    const ImageCropConfig& config = state.config();
    // Starts as free. The circle mask takes precedence over a configured ratio, and a ratio of
    // zero or below becomes 1, so zero never reaches the view with its meaning of "the picture's
    // own ratio".
    double initial = -1;
    if (config.fixedCircleMask) {
        initial = 1;
    } else if (config.fixedRatio) {
        initial = *config.fixedRatio > 0 ? *config.fixedRatio : 1;
    }
    const QImage picture = QImage::fromData(config.imageBytes);
    // An undecodable picture is only logged; the dialog still opens, with an empty view.
    if (picture.isNull()) {
        AppLogger::error(QStringLiteral("The crop dialog could not decode its picture"));
    }
    view_ = new CropRotateView(picture, config.fixedCircleMask, initial, this);
    // Brings in the adjustments the state already holds; the listeners below handle later changes.
    view_->setColorMatrix(state.matrix());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    ImageCropState* watched = &state;
    // A change to one range rebuilds the whole matrix from the state, since brightness, contrast
    // and saturation are combined in a single matrix.
    for (Observable<FilterNumericRange>* range : state.numericRanges()) {
        range->listen(this, [this, watched](const FilterNumericRange&) { view_->setColorMatrix(watched->matrix()); });
    }
}

// ---- ImageCropSide ----

namespace {

class RatioButton : public QToolButton {
  public:
    RatioButton(ImageEditorCropType type, QWidget* parent) : QToolButton(parent), type_(type) {
        setFixedSize(50, 54);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setText(ImageEditorCropTypeExt::title(type));
        setAccessibleName(text());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The selected button gets a soft grey shape with a white one over it, leaving the grey
        // visible as a shadow at the lower edge.
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), 6, 6);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const double ratio = type_ == ImageEditorCropType::free ? 1 : ImageEditorCropTypeExt::uAspectRatio(type_, {});
        // The longer side is 26 and the other follows the ratio: 4:6 is drawn about 17.3 x 26 and
        // 6:4 as 26 x 17.3.
        const double w = ratio >= 1 ? 26 : 26 * ratio, h = ratio >= 1 ? 26 / ratio : 26;
        QRectF box(0, 0, w, h);
        box.moveCenter(QPointF(width() / 2.0, 17));
        p.setPen(QPen(QColor(0xB3, 0xB3, 0xB3), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
        p.setPen(hasFocus() ? QColor(0, 204, 85) : QColor(0x33, 0x33, 0x33));
        p.drawText(QRect(0, 34, width(), 20), Qt::AlignCenter, text());
    }

  private:
    ImageEditorCropType type_;
};

QString adjustmentIcon(ImageAdjustmentMode mode) {
    switch (mode) {
        case ImageAdjustmentMode::brightness:
            return QStringLiteral("brightness_6");
        case ImageAdjustmentMode::contrast:
            return QStringLiteral("tonality");
        case ImageAdjustmentMode::saturation:
            return QStringLiteral("palette");
    }
    return {};
}

// Returns a translation key, not finished text; callers pass it through translate() so the title
// follows the language.
QString adjustmentTitle(ImageAdjustmentMode mode) {
    switch (mode) {
        case ImageAdjustmentMode::brightness:
            return QStringLiteral("亮度");
        case ImageAdjustmentMode::contrast:
            return QStringLiteral("对比度");
        case ImageAdjustmentMode::saturation:
            return QStringLiteral("饱和度");
    }
    return {};
}

}  // namespace

ImageCropSide::ImageCropSide(ImageCropState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("ImageCropSide"));
    setFixedWidth(242);
    const ImageCropConfig& config = state.config();
    auto* column = new QWidget();
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(12);

    // With a configured ratio or a circle mask there is nothing to choose, so the whole section is
    // left out and ratioButtons_ stays empty.
    if (!config.fixedRatio && !config.fixedCircleMask) {
        QLabel* ratiosTitle = sectionTitle(QString());
        // Titles are created empty and registered with a function for their text. retext() fills
        // them at the end of the constructor and again on a language change, so a new translated
        // label belongs in this list too.
        texts_.emplace_back(ratiosTitle, [] { return translate(QStringLiteral("Crop Ratios")); });
        rows->addWidget(ratiosTitle);
        auto* ratios = new QWidget(column);
        ratios->setObjectName(QStringLiteral("ImageCropRatios"));
        auto* grid = new QGridLayout(ratios);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(5);
        grid->setVerticalSpacing(10);
        int i = 0;
        QList<QAbstractButton*> choices;
        for (ImageEditorCropType type : ImageEditorCropTypeExt::cropTypes()) {
            auto* button = new RatioButton(type, ratios);
            // Keeps the part after the first dot of the type's name, giving each button its own
            // object name.
            button->setObjectName(QStringLiteral("ImageCropRatio_") + toString(type).section(QLatin1Char('.'), 1));
            connect(button, &QToolButton::clicked, this, [this, type] { onRatioTapped(type); });
            ratioButtons_.emplace_back(type, button);
            choices << button;
            // Three to a row: the fifth type, index 4, goes to row 1, column 1.
            grid->addWidget(button, i / 3, i % 3);
            ++i;
        }
        rows->addWidget(ratios);
        // A choice of one: a group of radio buttons with one Tab stop.
        new ChoiceGroup(ratios, choices, [] { return translate(QStringLiteral("Crop Ratios")); });
    }

    QLabel* turnsTitle = sectionTitle(QString());
    texts_.emplace_back(turnsTitle, [] {
        return translate(QStringLiteral("旋转")) + QStringLiteral(" & ") + translate(QStringLiteral("mirror image"));
    });
    rows->addWidget(turnsTitle);
    auto* turnRow = new QHBoxLayout();
    turnRow->setSpacing(16);
    const struct {
        const char* icon;
        const char* name;
        const char* key;
        void (ImageCropSide::*action)();
    } turns[] = {{"rotate_right", "ImageCropRotate", "旋转", &ImageCropSide::onRotate},
                 {"flip", "ImageCropMirrorLeftRight", "mirror image", &ImageCropSide::onMirrorLeftRight},
                 {"flip", "ImageCropMirrorTopBottom", "mirror image", &ImageCropSide::onMirrorTopBottom}};
    for (const auto& t : turns) {
        // The two mirror buttons share an icon and a translation key, so the object name tells
        // them apart. The vertical one has its icon turned by 90 degrees and gets a different
        // arrow in its accessible name.
        const bool vertical = QLatin1String(t.name) == QLatin1String("ImageCropMirrorTopBottom");
        QPixmap icon = MaterialIcon::pixmap(QLatin1String(t.icon), 18, QColor(0x33, 0x33, 0x33));
        if (vertical) icon = icon.transformed(QTransform().rotate(90));
        auto action = t.action;
        AppButton* button = AppButton::lightIconButton(icon, [this, action] { (this->*action)(); });
        button->setObjectName(QLatin1String(t.name));
        button->setFixedHeight(30);
        // The keys are UTF-8 ("旋转" is the rotate key).
        const QString key = QString::fromUtf8(t.key);
        AccessibleDescriptor::of(button).name([key, vertical, horizontal = !vertical && key != QStringLiteral("旋转")] {
            QString text = translate(key);
            if (vertical) text += QStringLiteral(" ↕");
            if (horizontal) text += QStringLiteral(" ↔");
            return text;
        });
        turnRow->addWidget(button, 1);
    }
    rows->addLayout(turnRow);

    QLabel* adjustTitle = sectionTitle(QString());
    texts_.emplace_back(adjustTitle, [] { return translate(QStringLiteral("调整")); });
    rows->addWidget(adjustTitle);
    auto* adjustments = new QWidget();
    adjustments->setObjectName(QStringLiteral("AdjustmentContentWidget"));
    auto* adjustmentRows = new QVBoxLayout(adjustments);
    adjustmentRows->setContentsMargins(0, 0, 0, 0);
    // Sliders are stored in the order of numericRanges(), and slider() and valueLabel() index them
    // by the mode's number, so that order must match ImageAdjustmentMode.
    for (Observable<FilterNumericRange>* range : state.numericRanges()) {
        const FilterNumericRange r = range->value();
        auto* box = new QWidget();
        box->setObjectName(QStringLiteral("ParameterSlider"));
        auto* layout = new QGridLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel();
        icon->setPixmap(MaterialIcon::pixmap(adjustmentIcon(r.mode), 14, QColor(0x99, 0x99, 0x99)));
        auto* title = new QLabel();
        title->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
        const QString titleKey = adjustmentTitle(r.mode);
        texts_.emplace_back(title, [titleKey] { return translate(titleKey); });
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QStringLiteral("ImageCropSlider_") + toString(r.mode).section(QLatin1Char('.'), 1));
        // QSlider holds whole numbers, so a position counts steps. With a step of 0.1, a value of
        // 0.5 is position 5, and position 7 is handed on as 0.7. Rounding avoids landing one
        // position low when the division is slightly inexact.
        slider->setRange(0, r.divisionsI());
        slider->setValue(int(std::lround(r.uValue() / r.step)));
        AccessibleDescriptor::of(slider).name([titleKey] { return translate(titleKey); });
        auto* value = new QLabel(QString::number(r.uValue(), 'f', r.decimalNumber));
        value->setMinimumWidth(34);
        layout->addWidget(icon, 0, 0);
        layout->addWidget(title, 0, 1, 1, 2);
        layout->addWidget(slider, 1, 0, 1, 2);
        layout->addWidget(value, 1, 2);
        connect(slider, &QSlider::valueChanged, this, [this, range](int position) {
            // Read again at each change, because the copy taken during construction would be out
            // of date.
            const FilterNumericRange current = range->value();
            state_.updateRange(current.nNumericRange(position * current.step));
        });
        // The label follows the stored range, not the slider, so it shows the value the state
        // really accepted.
        range->listen(value, [value, slider](const FilterNumericRange& now) {
            value->setText(QString::number(now.uValue(), 'f', now.decimalNumber));
            slider->setAccessibleDescription(value->text());
        });
        // Sets the first description by hand so that it is there before any change.
        slider->setAccessibleDescription(value->text());
        sliders_.emplace_back(slider, value);
        adjustmentRows->addWidget(box);
    }
    rows->addWidget(adjustments);

    if (config.isShowApplyAll) {
        auto* applyAll = new QCheckBox();
        texts_.emplace_back(applyAll, [] { return translate(QStringLiteral("应用到整个文档")); });
        applyAll->setObjectName(QStringLiteral("ImageCropApplyAll"));
        applyAll->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
        applyAll->setChecked(state.isApplyingToAllValue());
        connect(applyAll, &QCheckBox::toggled, this, [this](bool on) { state_.applyIsApplyingToAll(on); });
        rows->addWidget(applyAll);
    }
    rows->addStretch(1);

    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus itself, so Tab goes straight to the controls inside it.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(column);
    done_ = AppButton::primary([this] { emit doneRequested(); }, translate(QStringLiteral("Done")));
    done_->setObjectName(QStringLiteral("ImageCropDone"));
    AppButton* done = done_;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 12, 12);
    layout->addWidget(scroll, 1);
    layout->addWidget(done);
    // The state may have no observable crop type; the direct call below sets the buttons in either
    // case.
    if (Observable<ImageEditorCropType>* type = state.cropType()) {
        type->listen(this, [this](const ImageEditorCropType&) { refreshRatioButtons(); });
    }
    refreshRatioButtons();
    // Has to come last: it goes through texts_ and ratioButtons_ and uses done_, all of which must
    // be complete.
    retext();
}

void ImageCropSide::retext() {
    // Entries are labels or buttons, the check box counting as a button; a view of another kind
    // would be skipped silently.
    for (const auto& [view, text] : texts_) {
        if (auto* label = qobject_cast<QLabel*>(view)) {
            label->setText(text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
            button->setText(text());
        }
    }
    for (auto& [type, button] : ratioButtons_) {
        button->setText(ImageEditorCropTypeExt::title(type));
        button->setAccessibleName(button->text());
    }
    // The Done button takes its text through its configuration, so the rest of that is read and
    // written back unchanged.
    AppButton::Config config = done_->config();
    config.text = translate(QStringLiteral("Done"));
    done_->setConfig(config);
}

void ImageCropSide::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
}

// Looked up at each use, because the editor is mounted on the scope after this panel is built. It
// is null until then, and every caller has to allow for that.
CropRotateView* ImageCropSide::view() const {
    return qobject_cast<CropRotateView*>(ImageCropContextExt::cropRotateState(this));
}

// Makes the buttons follow the state, which decides the selection; a click alone does not.
void ImageCropSide::refreshRatioButtons() {
    for (auto& [type, button] : ratioButtons_) {
        button->setChecked(type == state_.cropTypeValue());
    }
}

QSlider* ImageCropSide::slider(ImageAdjustmentMode mode) const { return sliders_.at(size_t(mode)).first; }
QLabel* ImageCropSide::valueLabel(ImageAdjustmentMode mode) const { return sliders_.at(size_t(mode)).second; }

void ImageCropSide::onRatioTapped(ImageEditorCropType type) {
    if (type == state_.cropTypeValue()) {
        // The click may have toggled the checkable button off, so its mark is restored, and the
        // crop box is left as the user placed it.
        refreshRatioButtons();
        return;
    }
    CropRotateView* editor = view();
    const std::optional<bool> upright = editor ? std::optional<bool>(editor->isUpright()) : std::nullopt;
    // Stored before the editor is checked, so the choice is kept even when there is no picture to
    // apply it to.
    state_.applyCropType(type);
    double ratio = ImageEditorCropTypeExt::uAspectRatio(type, state_.config().fixedRatio);
    if (!editor || !editor->isReady()) return;
    if (type == ImageEditorCropType::free) {
        ratio = -1;
    } else if (upright == false) {
        ratio = 1 / ratio;
    }
    editor->setAspectRatio(ratio);
}

void ImageCropSide::onRotate() {
    CropRotateView* editor = view();
    if (!editor || !editor->isReady()) return;
    editor->rotateClockwise();
    // The ratio is applied anew after the turn, so the box becomes the largest that fits, or the
    // whole picture when free, instead of keeping the turned box.
    const double ratio = ImageCropStateDy::cropTypeAspectRatio(state_);
    if (ratio < 0) {
        editor->setAspectRatio(-1);
    } else {
        editor->setAspectRatio(editor->isUpright() ? ratio : 1 / ratio);
    }
}

void ImageCropSide::onMirrorLeftRight() {
    if (CropRotateView* editor = view(); editor && editor->isReady()) editor->flip();
}

void ImageCropSide::onMirrorTopBottom() {
    CropRotateView* editor = view();
    if (!editor || !editor->isReady()) return;
    // A half turn followed by a left-right mirror equals a top-bottom mirror, so the view needs no
    // vertical flag. The box follows: in 800 x 600, (100, 50) sized 200 x 100 passes through (450,
    // 100) and (500, 450) and ends at (100, 450).
    editor->rotateClockwise();
    editor->rotateClockwise();
    editor->flip();
}

// ---- ImageEditorWidget ----

ImageEditorWidget::ImageEditorWidget(const DialogContext& dialog, ImageCropConfig config, QWidget* parent)
    : QWidget(parent), dialog_(dialog) {
    setObjectName(QStringLiteral("ImageEditorWidget"));
    // The session is created first and then fetched, so this widget, the scope and the panels all
    // work on the same state object.
    ImageCropSessionManager::instance().create(config);
    state_ = ImageCropSessionManager::instance().get();
    scope_ = new ImageCropScope(state_, this);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Both are children of the scope, which is how the side panel finds the state and the editor
    // by walking up its parents.
    main_ = new ImageCropMainWidget(*state_, scope_);
    side_ = new ImageCropSide(*state_, scope_);
    scope_->mountEditorView(main_->view());
    row->addWidget(main_, 1);
    row->addWidget(side_);
    // Relies on the scope's constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(scope_->layout())->addLayout(row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scope_);
    CropRotateView* view = main_->view();
    connect(side_, &ImageCropSide::doneRequested, view, [view] {
        if (view->isReady()) view->finish();
    });
    connect(view, &CropRotateView::completed, this,
            [this](const QByteArray& bytes, const ImageEditorCompleteParameters& parameters) {
                // The apply-to-all choice is read when rendering ends, and the colours are baked
                // into the bytes only if the configuration asks for it; otherwise the receiver
                // gets them as a matrix in the parameters.
                CropImageResult result{bytes, parameters, state_->isApplyingToAllValue()};
                if (state_->config().colourInBytes) {
                    result.bytes = editedBytesWithColour(result);
                }
                dialog_.pop(std::move(result));
            });
    // Focus given to the dialog's content goes to the crop view, so arrow keys and Enter work
    // without a click.
    setFocusProxy(view);
}

ImageEditorWidget::~ImageEditorWidget() {
    auto disposing = ImageCropSessionManager::instance().dispose();
    // The application object is the context because this widget is already being destroyed and
    // could not serve until the task ends.
    QCoro::connect(std::move(disposing), qApp, [] {});
}

QWidget* ImageEditorWidget::build(const DialogContext& dialog, const PageContext&, ImageCropConfig config) {
    return new ImageEditorWidget(dialog, std::move(config));
}

}  // namespace qp
