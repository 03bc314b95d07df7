// Printable items: one printed page as the print preview and the print job see it. An item knows the
// geometry of its printed area, its page index, the printer resolution (dots per millimetre) it is
// prepared for, its dithering algorithm and its placement on the paper, and computes on demand, then
// keeps, two results: the dithered page (what the printer receives) and its preview picture.
//
//     auto item = std::make_shared<IpLabelItem>(drawList, geometry);   // a label page at 8 dots/mm
//     item->setDpi(12);                                                 // results are made again
//     ImageAfterDither dots = co_await item->ditherResultAsync();       // rendered once, then kept
//
// Items are always held by shared pointers (a running calculation keeps its item alive).
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "data_bridge/models/image_edit_module/image_print_item_params.h"
#include "fluxon_component/async/cancelable_calculation.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "norvo_picture/dithers/dither_alg.h"
#include "norvo_picture/dithers/image_after_dither.h"
#include "norvo_picture/models/image_edit_module/edit_and_filter_model.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"
#include "quillet_pro_pc/render/capture/canvas_to_image_widget.h"

namespace qp {

// The dither of a printed page whose settings name none: a plain threshold at mid-grey.
std::shared_ptr<DitherAlg> defaultPageDither();

// The geometry of the printed area: a label's whole geometry, or that of a picture's dither settings.
struct PrintContentBaseInfo {
    enum class Kind { label, image };
    Kind kind = Kind::label;
    CanvasGeometry canvasInfoModel;

    QString toString() const;
};

class IpBaseItem : public std::enable_shared_from_this<IpBaseItem> {
  public:
    static constexpr int kDefaultDpi = 8;

    virtual ~IpBaseItem();
    IpBaseItem(const IpBaseItem&) = delete;
    IpBaseItem& operator=(const IpBaseItem&) = delete;

    const std::shared_ptr<const PrintContentBaseInfo>& baseInfo() const { return baseInfo_; }
    const CanvasGeometry& geometry() const { return baseInfo_->canvasInfoModel; }

    std::optional<int> page() const { return page_; }
    int pageIndex() const { return page_.value_or(0); }
    // A different index (absent counts as 0) clears both results first.
    void setPage(std::optional<int> page);

    int dpi() const { return dpi_; }
    // A different resolution makes both results again.
    void setDpi(int dpi);

    // The algorithm the page is dithered with (a label page: a new threshold-128 one on every read).
    virtual std::shared_ptr<DitherAlg> ditherAlg() const;
    // Another object than the effective one makes both results again.
    void setDitherAlg(std::shared_ptr<DitherAlg> alg);

    const ImagePrintItemParams& printParams() const { return printParams_; }
    void setPrintParams(ImagePrintItemParams params) { printParams_ = params; }

    // The kept result, else the running calculation's, else a new calculation.
    QCoro::Task<ImageAfterDither> ditherResultAsync();
    QCoro::Task<NpFileImage> previewImageModelAsync();
    std::optional<NpFileImage> previewImageModel() const { return previewHeld_; }
    bool isPreviewDone() const { return preview_->hasResult(); }
    bool isDitherDone() const { return dither_->hasResult(); }
    bool isPreviewing() const { return preview_->isCalculating(); }
    bool isDithering() const { return dither_->isCalculating(); }

    // A running dither is run again, a finished one forgotten; then the preview likewise.
    void reGenerateDitherResult();
    void reGeneratePreviewImage();
    void clear();
    // Lets go of everything rendered for this page, kept picture results included (a later read
    // renders it again); a print job calls it once no later task prints the page.
    virtual void releaseRenderings() { clear(); }
    void clearPreview();
    void clearDither();

    // Takes over the other item's resolution, page, placement and algorithm.
    void copyWith(const IpBaseItem& other);

    // The picture that is dithered for a page (PNG or any decodable picture).
    virtual QCoro::Task<NpFileImage> oriImageBeforeDitherAsync(int page) = 0;
    // The same picture as 8-bit grey when the item makes it in this process (what decoding
    // oriImageBeforeDitherAsync's bytes would give); none when only the bytes exist. The dither
    // calculation takes it instead of the bytes, so that nothing is encoded and decoded between.
    virtual QCoro::Task<std::optional<cv::Mat>> grayBeforeDitherAsync(int page);

    // Same object, or the same kind over the same base info, page, resolution, placement and
    // algorithm object (so two label items are never equal: their algorithm is new on each read).
    virtual bool equals(const IpBaseItem& other) const;
    virtual QString toString() const;

  protected:
    IpBaseItem(std::shared_ptr<const PrintContentBaseInfo> baseInfo, ImagePrintItemParams printParams);
    // Stores the values given and (re)creates both calculations; nothing starts yet.
    void onInit(std::shared_ptr<DitherAlg> ditherAlg = nullptr, std::optional<int> dpi = std::nullopt);
    // Puts finished results into both calculations (pictures that were already dithered).
    void presetResults(ImageAfterDither dithered, NpFileImage preview);

    std::shared_ptr<DitherAlg> storedDitherAlg_;

  private:
    QCoro::Task<ImageAfterDither> computeDither();
    QCoro::Task<NpFileImage> computePreview();
    static void startQuietly(QCoro::Task<ImageAfterDither> task);
    static void startQuietly(QCoro::Task<NpFileImage> task);

    std::shared_ptr<const PrintContentBaseInfo> baseInfo_;
    std::optional<int> page_;
    int dpi_ = kDefaultDpi;
    ImagePrintItemParams printParams_;
    std::unique_ptr<CancelableCalculation<ImageAfterDither>> dither_;
    std::unique_ptr<CancelableCalculation<NpFileImage>> preview_;
    std::optional<NpFileImage> previewHeld_;
    int previewGeneration_ = 0;
};

using IpBaseItemPtr = std::shared_ptr<IpBaseItem>;

// A label page: the label's items for this page (shared with the editor) on its geometry.
class IpLabelItem : public IpBaseItem {
  public:
    using DrawList = std::shared_ptr<QList<DrawAttributeItem>>;
    using Capture = std::function<QCoro::Task<PreviewCanvasItem>(CaptureDataItem)>;

    IpLabelItem(DrawList drawList, CanvasGeometry geometry);

    const DrawList& drawList() const { return drawList_; }
    // Some item's content changes from page to page (serial numbers, serial codes).
    bool isDynamic() const;
    std::shared_ptr<DitherAlg> ditherAlg() const override;
    QCoro::Task<NpFileImage> oriImageBeforeDitherAsync(int page) override;
    QCoro::Task<std::optional<cv::Mat>> grayBeforeDitherAsync(int page) override;
    bool equals(const IpBaseItem& other) const override;
    QString toString() const override;
    void releaseRenderings() override;

    // The picture results kept from the last rendering at a resolution other than 12, and that
    // resolution.
    const std::optional<std::vector<cv::Mat>>& storedPictureResults() const { return pictureResults_; }
    std::optional<int> storedPictureResultsDpi() const { return pictureResultsDpi_; }

    // The off-screen capture of a print page: the editor's capture of the label view unless a
    // test replaced it.
    static Capture& capture();
    // The resolution at which the picture panel's own dithered pictures are used as they are.
    static constexpr int kPanelDpi = 12;

  private:
    // The page on its white canvas in dots (8-bit grey).
    QCoro::Task<cv::Mat> renderPage(int page);

    DrawList drawList_;
    std::optional<std::vector<cv::Mat>> pictureResults_;
    std::optional<int> pictureResultsDpi_;
};

// A picture or document page printed as an image: its source picture is dithered with its own
// algorithm (a threshold of 128 when none is given).
class IpImageItem : public IpBaseItem {
  public:
    struct Source {
        NpFileImage image;                     // the picture as edited, dithered as it is
        CanvasGeometry geometry;               // the printed area
        ImagePrintItemParams printParams;      // where the picture lies on the paper
        std::shared_ptr<DitherAlg> ditherAlg;  // none: defaultPageDither()
        int dpi = kDefaultDpi;
        // A finished result that is still valid (shown at once, not dithered again).
        std::optional<ImageAfterDither> ditherResult;
        std::optional<NpFileImage> previewImage;
    };
    explicit IpImageItem(Source source);

    std::shared_ptr<DitherAlg> ditherAlg() const override;
    QCoro::Task<NpFileImage> oriImageBeforeDitherAsync(int page) override;
    bool equals(const IpBaseItem& other) const override;

  private:
    NpFileImage image_;
};

}  // namespace qp
