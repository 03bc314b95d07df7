// Labels drawn off-screen into PNG images: the save thumbnail (one image of the whole label) and
// print pages (every item but pictures in one image at the printer's dots per millimetre, the
// pictures handed back apart so that the print path dithers and places them at print
// resolution). Items are painted by the canvas's own item painter, without selection frames,
// handles or guide lines.
//
// The image is sized to the label: (width x pixelRatio) x (height x pixelRatio) pixels, whatever
// the window's size. It is rendered in one pass once the background picture is fetched; item
// pictures, drawings and fonts are already decoded and registered when the items exist.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

#include "norvo_picture/models/image_edit_module/edit_and_filter_model.h"
#include "quillet_pro_pc/render/capture/capture_data_item.h"
#include "quillet_pro_pc/render/item_render_cache.h"

namespace qp {

// One picture of a print page, rendered apart: the item's unrotated rectangle in label
// millimetres, the picture to dither and the item's angle in radians.
struct PicturePreviewItem {
    QRectF rect;
    EditAndFilterModel imageModel;
    double radian = 0;
};

// A captured print page: everything but the pictures, as PNG or (for the print path in this
// process) as the rendered picture itself, and the pictures in item order.
struct PreviewCanvasItem {
    QByteArray image;  // PNG; empty when `rendered` holds the page
    QImage rendered;   // premultiplied ARGB, transparent outside what is painted
    QList<PicturePreviewItem> pictures;
};

class CanvasToImageWidget {
  public:
    explicit CanvasToImageWidget(CaptureDataItem captureDataItem, QImage backgroundPicture = {});

    const CaptureDataItem& captureDataItem() const { return captureDataItem_; }

    // The image's size in pixels: the label at the capture's pixel ratio.
    static QSize imageSize(const CaptureDataItem& captureDataItem);
    // Paints the label in millimetres at the painter's origin: clipped to the label (a circle
    // label to its round outline), the background when asked for and the geometry has one, then
    // the items in list order.
    void paint(QPainter& painter, ItemRenderCache* cache = nullptr) const;
    // The label rendered at the pixel ratio, transparent outside what is painted.
    QImage render(ItemRenderCache* cache = nullptr) const;

    // PNG bytes of the whole label (the save thumbnail).
    static QCoro::Task<QByteArray> captureWidget(CaptureDataItem captureDataItem);
    // One print page. The items of `captureDataItem` are changed in place to show the page
    // (serial texts and their sizes), so the caller's list holds the page's texts afterwards;
    // this happens before the first suspension, and the request is not read after it.
    static QCoro::Task<PreviewCanvasItem> captureWidgetAndPictures(CaptureDataItem& captureDataItem);
    // The same page handed on as `rendered`, without PNG coding (a debug saver still gets its PNG).
    static QCoro::Task<PreviewCanvasItem> capturePrintPage(CaptureDataItem& captureDataItem);

    // PNG encoding of a captured image.
    static QByteArray encodePng(const QImage& image);

    // Receives each print page's PNG under the name "preview_canvas" (the developer tools keep it
    // when their switch for canvas images is on). Nothing is installed by default.
    using DebugImageSaver = std::function<QCoro::Task<void>(QByteArray png, QString name)>;
    static DebugImageSaver& debugImageSaver();

  private:
    static QCoro::Task<PreviewCanvasItem> capturePage(CaptureDataItem& captureDataItem, bool encoded);

    CaptureDataItem captureDataItem_;
    QImage backgroundPicture_;
};

}  // namespace qp
