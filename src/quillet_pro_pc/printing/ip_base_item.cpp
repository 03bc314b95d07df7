/*
 * Renders one printed page into printer dots and keeps two results made on demand, the second
 * built from the first: computeDither() gets a grey picture or encoded bytes from the subclass and
 * dithers it, and computePreview() awaits those dots and makes the preview. Changes of page,
 * resolution or algorithm drop or rerun both, and a generation counter keeps a late preview run
 * from storing an outdated picture. A label page is captured and its pictures are pasted on top,
 * while an image page hands over its stored picture. A subclass constructor must call onInit()
 * before anything else uses the calculations.
 */
#include "quillet_pro_pc/printing/ip_base_item.h"

#include <cmath>
#include <stdexcept>
#include <typeinfo>

#include "fluxon_module/canvas/draw_attributes_list.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/print_canvas.h"
#include "norvo_picture/dithers/print_image_preparation.h"
#include "norvo_picture/dithers/threshold_filters.h"
#include "norvo_picture/utils/worker.h"
#include "quillet_pro_pc/debug/app_debug_tools.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

// Two calls never give the same object, which matters because setDitherAlg() and equals() compare
// algorithms by pointer.
std::shared_ptr<DitherAlg> defaultPageDither() { return std::make_shared<StandardDither>(128); }

QString PrintContentBaseInfo::toString() const {
    return QStringLiteral("%1{canvasInfoModel: %2 x %3 mm}")
        .arg(kind == Kind::label ? QStringLiteral("PrintLabelBaseInfo") : QStringLiteral("PrintImageBaseInfo"))
        .arg(canvasInfoModel.width)
        .arg(canvasInfoModel.height);
}

// ---------------------------------------------------------------- base item

IpBaseItem::IpBaseItem(std::shared_ptr<const PrintContentBaseInfo> baseInfo, ImagePrintItemParams printParams)
    : baseInfo_(std::move(baseInfo)), printParams_(printParams) {}

IpBaseItem::~IpBaseItem() = default;

// A null algorithm or an absent resolution leaves the stored value as it was. The lambdas are only
// stored here and run later, so a constructor can call this although shared_from_this() would
// still throw there.
void IpBaseItem::onInit(std::shared_ptr<DitherAlg> ditherAlg, std::optional<int> dpi) {
    if (ditherAlg) {
        storedDitherAlg_ = std::move(ditherAlg);
    }
    if (dpi) {
        dpi_ = *dpi;
    }
    dither_ = std::make_unique<CancelableCalculation<ImageAfterDither>>([this] { return computeDither(); });
    preview_ = std::make_unique<CancelableCalculation<NpFileImage>>([this] { return computePreview(); });
    previewHeld_.reset();
    ++previewGeneration_;
}

// Replaces both calculations with ones whose first run hands out the given result, and starts them
// at once so that the item need not wait for a reader. IpImageItem calls this from its
// constructor; that works because the first run never reaches computeDither() or computePreview(),
// whose shared_from_this() needs an owning shared pointer.
void IpBaseItem::presetResults(ImageAfterDither dithered, NpFileImage preview) {
    dither_ = std::make_unique<CancelableCalculation<ImageAfterDither>>(
        [this, kept = std::make_shared<std::optional<ImageAfterDither>>(
                   std::move(dithered))]() -> QCoro::Task<ImageAfterDither> {
            // The finished result once, then the real calculation when it is made again.
            if (*kept) {
                ImageAfterDither value = std::move(**kept);
                // A moved-from value leaves the optional engaged, so without this reset the next
                // run would return the emptied result instead of dithering.
                kept->reset();
                co_return value;
            }
            co_return co_await computeDither();
        });
    preview_ = std::make_unique<CancelableCalculation<NpFileImage>>(
        [this, kept = std::make_shared<std::optional<NpFileImage>>(preview)]() -> QCoro::Task<NpFileImage> {
            if (*kept) {
                NpFileImage value = std::move(**kept);
                kept->reset();
                co_return value;
            }
            co_return co_await computePreview();
        });
    // The lambda above holds its own copy, so the original can be moved here, where
    // previewImageModel() finds it without awaiting anything.
    previewHeld_ = std::move(preview);
    ++previewGeneration_;
    startQuietly(dither_->result());
    startQuietly(preview_->result());
}

QCoro::Task<ImageAfterDither> IpBaseItem::computeDither() {
    // Keeps the item alive for the run (a cleared run finishes in the background).
    auto self = shared_from_this();
    // Page and algorithm are read once, before the first await, so a setter called while this run
    // waits does not change them halfway.
    const int p = pageIndex();
    std::shared_ptr<DitherAlg> alg = ditherAlg();
    auto making = grayBeforeDitherAsync(p);
    std::optional<cv::Mat> gray = co_await std::move(making);
    // IpLabelItem always gives a grey picture and ends here; IpImageItem inherits the empty answer
    // of the base class and goes on to the encoded bytes.
    if (gray) {
        auto dithering = alg->getImageDitherResultFromGray(std::move(*gray), printParams_.printSizeOnPaperInMM, dpi_);
        co_return co_await std::move(dithering);
    }
    NpFileImage source = co_await oriImageBeforeDitherAsync(p);
    auto dithering = alg->getImageDitherResult(source.fileBytes, printParams_.printSizeOnPaperInMM, dpi_);
    co_return co_await std::move(dithering);
}

QCoro::Task<std::optional<cv::Mat>> IpBaseItem::grayBeforeDitherAsync(int) { co_return std::nullopt; }

QCoro::Task<NpFileImage> IpBaseItem::computePreview() {
    auto self = shared_from_this();
    // Remembers which state this run belongs to. If it starts at generation 1 and clear() raises
    // the counter to 2 during an await, the check below fails: the caller still gets this picture,
    // but previewHeld_ stays as clear() left it.
    const int generation = previewGeneration_;
    ImageAfterDither dithered = co_await ditherResultAsync();
    NpFileImage preview = co_await dithered.previewImage();
    if (generation == previewGeneration_) {
        previewHeld_ = preview;
    }
    co_return preview;
}

// Runs a task that nobody awaits. The lambda captures nothing and takes the task as a parameter,
// so the task lives in the coroutine frame and outlasts this call; a failure ends in the empty
// handler because no caller is left to receive it.
void IpBaseItem::startQuietly(QCoro::Task<ImageAfterDither> task) {
    [](QCoro::Task<ImageAfterDither> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

void IpBaseItem::startQuietly(QCoro::Task<NpFileImage> task) {
    [](QCoro::Task<NpFileImage> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

QCoro::Task<ImageAfterDither> IpBaseItem::ditherResultAsync() { return dither_->result(); }
QCoro::Task<NpFileImage> IpBaseItem::previewImageModelAsync() { return preview_->result(); }

void IpBaseItem::setPage(std::optional<int> page) {
    // An absent page and page 0 are the same index, so going from none to 0 changes page() but
    // keeps the results. Going from 0 to 1 drops both, and nothing is rendered until a result is
    // asked for.
    if (page.value_or(0) != pageIndex()) {
        clear();
    }
    page_ = page;
}

void IpBaseItem::setDpi(int dpi) {
    if (dpi == dpi_) {
        return;
    }
    dpi_ = dpi;
    reGenerateDitherResult();
    reGeneratePreviewImage();
}

std::shared_ptr<DitherAlg> IpBaseItem::ditherAlg() const {
    return storedDitherAlg_ ? storedDitherAlg_ : defaultPageDither();
}

// A null argument removes the stored algorithm, so the base ditherAlg() falls back to a new
// default one. An algorithm with equal settings in a separate object also counts as a change.
void IpBaseItem::setDitherAlg(std::shared_ptr<DitherAlg> alg) {
    if (alg && alg == ditherAlg()) {
        return;
    }
    storedDitherAlg_ = std::move(alg);
    reGenerateDitherResult();
    reGeneratePreviewImage();
}

// The dither is reset before the preview because computePreview() awaits ditherResultAsync(); in
// the other order a restarted preview could pick up the outdated dots.
void IpBaseItem::reGenerateDitherResult() {
    if (dither_->isCalculating()) {
        startQuietly(dither_->reExecute());
    } else {
        dither_->clear();
    }
    reGeneratePreviewImage();
}

void IpBaseItem::reGeneratePreviewImage() {
    // Raised before the rerun starts, so that the new run records the new number and the run it
    // replaces can no longer store its picture.
    ++previewGeneration_;
    previewHeld_.reset();
    if (preview_->isCalculating()) {
        startQuietly(preview_->reExecute());
    } else {
        preview_->clear();
    }
}

void IpBaseItem::clear() {
    clearPreview();
    clearDither();
}

// Unlike reGeneratePreviewImage(), this asks for no new run when one is in progress. A run that
// still finishes finds the generation changed and leaves previewHeld_ empty.
void IpBaseItem::clearPreview() {
    ++previewGeneration_;
    previewHeld_.reset();
    preview_->clear();
}

void IpBaseItem::clearDither() { dither_->clear(); }

// The setters skip equal values, so matching items keep their results. Copying from a label item
// always resets them, since its ditherAlg() gives a new object on each read.
void IpBaseItem::copyWith(const IpBaseItem& other) {
    setDpi(other.dpi());
    setPage(other.page());
    printParams_ = other.printParams_;
    setDitherAlg(other.ditherAlg());
}

bool IpBaseItem::equals(const IpBaseItem& other) const {
    if (this == &other) {
        return true;
    }
    // Base info and algorithm are compared by address, not by content, and an absent page equals
    // page 0. The typeid test keeps different subclasses apart.
    return typeid(*this) == typeid(other) && baseInfo_ == other.baseInfo_ && pageIndex() == other.pageIndex() &&
           dpi_ == other.dpi_ && printParams_ == other.printParams_ && ditherAlg() == other.ditherAlg();
}

QString IpBaseItem::toString() const {
    return QStringLiteral("IpBaseItem{baseInfo: %1, page: %2, dpi: %3, printParams: %4}")
        .arg(baseInfo_->toString())
        .arg(page_ ? QString::number(*page_) : QStringLiteral("null"))
        .arg(dpi_)
        .arg(printParams_.toString());
}

// ---------------------------------------------------------------- label page

IpLabelItem::IpLabelItem(DrawList drawList, CanvasGeometry geometry)
    : IpBaseItem(std::make_shared<const PrintContentBaseInfo>(
                     PrintContentBaseInfo{PrintContentBaseInfo::Kind::label, geometry}),
                 ImagePrintItemParams{QSizeF(geometry.width, geometry.height), QPointF(0, 0), 0}),
      drawList_(drawList ? std::move(drawList) : std::make_shared<QList<DrawAttributeItem>>()) {
    // No algorithm is stored, since ditherAlg() is overridden, and the resolution stays at 8. A
    // null list has become an empty one above, so the methods below can dereference drawList_
    // unchecked.
    onInit();
}

// One function object serves the whole process: assigning to the returned reference changes the
// capture for all label items.
IpLabelItem::Capture& IpLabelItem::capture() {
    static Capture fn = [](CaptureDataItem request) -> QCoro::Task<PreviewCanvasItem> {
        auto capturing = CanvasToImageWidget::capturePrintPage(request);
        co_return co_await std::move(capturing);
    };
    return fn;
}

bool IpLabelItem::isDynamic() const { return DrawAttributesList::isHasDynamic(*drawList_); }

std::shared_ptr<DitherAlg> IpLabelItem::ditherAlg() const { return defaultPageDither(); }

bool IpLabelItem::equals(const IpBaseItem& other) const {
    if (this == &other) {
        return true;
    }
    const auto* label = dynamic_cast<const IpLabelItem*>(&other);
    return label && label->drawList_ == drawList_ && IpBaseItem::equals(other);
}

QString IpLabelItem::toString() const {
    return QStringLiteral("IpLabelItem{items: %1, %2}").arg(drawList_->size()).arg(IpBaseItem::toString());
}

// clear() alone keeps the dithered pictures, so that another page at the same resolution can reuse
// them; here they go too.
void IpLabelItem::releaseRenderings() {
    clear();
    pictureResults_.reset();
    pictureResultsDpi_.reset();
}

QCoro::Task<NpFileImage> IpLabelItem::oriImageBeforeDitherAsync(int page) {
    auto self = shared_from_this();
    auto rendering = renderPage(page);
    cv::Mat canvas = co_await std::move(rendering);
    auto encoding = NpFileImageExt::fromCvMat(std::move(canvas));
    NpFileImage png = co_await std::move(encoding);
    auto saving = CanvasDebugImageSaver::saveIfEnabled(png.fileBytes, QStringLiteral("label_canvas"));
    co_await std::move(saving);
    co_return png;
}

QCoro::Task<std::optional<cv::Mat>> IpLabelItem::grayBeforeDitherAsync(int page) {
    auto self = shared_from_this();
    auto rendering = renderPage(page);
    cv::Mat canvas = co_await std::move(rendering);
    // The PNG is made only for the debug copy, so the encoding is skipped when the switch is off.
    // The canvas is passed without a move because it is still returned below.
    if (AppDebugTools::value(AppDebugTools::kSaveCanvasDebugImage)) {
        auto encoding = NpFileImageExt::fromCvMat(canvas);
        NpFileImage png = co_await std::move(encoding);
        auto saving = CanvasDebugImageSaver::saveIfEnabled(png.fileBytes, QStringLiteral("label_canvas"));
        co_await std::move(saving);
    }
    co_return std::optional<cv::Mat>(std::move(canvas));
}

// Builds the page in layers: the captured label first, then each picture, dithered on its own, at
// its place on top.
QCoro::Task<cv::Mat> IpLabelItem::renderPage(int page) {
    auto self = shared_from_this();
    // Resolution and geometry are copied before the first await, so canvas size, dithering and
    // positions agree even if setDpi() is called meanwhile.
    const int dots = dpi();
    const CanvasGeometry labelGeometry = geometry();
    CaptureDataItem request = CaptureDataItem::print(*drawList_, labelGeometry, page, dots);
    auto capturing = capture()(std::move(request));
    PreviewCanvasItem captured = co_await std::move(capturing);

    // Millimetres times dots per millimetre, rounded up so that a partial dot still gets a column:
    // 40.3 mm at 8 gives 322.4, so 323 dots.
    PrintCanvas canvas(int(std::ceil(labelGeometry.width * dots)), int(std::ceil(labelGeometry.height * dots)));
    if (!captured.rendered.isNull()) {
        // The grey its PNG would decode to, without the coding.
        auto converting = runOnWorker([picture = std::move(captured.rendered)]() {
            // ARGB32 lies in memory as B, G, R, A on little-endian machines, which is the order
            // the matrix expects. The matrix first borrows the image's rows, with their real
            // stride, and the clone gives it pixels of its own.
            const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
            cv::Mat bgra = cv::Mat(straight.height(), straight.width(), CV_8UC4,
                                   const_cast<uchar*>(straight.constBits()), size_t(straight.bytesPerLine()))
                               .clone();
            return CvImageUtils::grayOfBgraSync(bgra);
        });
        cv::Mat page0 = co_await std::move(converting);
        auto pasting = canvas.addBinaryImageAsync(page0, 0, 0);
        co_await std::move(pasting);
    } else if (!captured.image.isEmpty()) {
        auto decoding = CvImageUtils::decodeImage(captured.image);
        cv::Mat page0 = co_await std::move(decoding);
        auto pasting = canvas.addBinaryImageAsync(page0, 0, 0);
        co_await std::move(pasting);
    }

    std::vector<cv::Mat> results;
    if (dots == kPanelDpi) {
        for (const PicturePreviewItem& picture : captured.pictures) {
            if (!picture.imageModel.afterDitherImageModel) {
                throw std::runtime_error("A picture of the label has no dithered image");
            }
            auto decoding = CvImageUtils::decodeImage(picture.imageModel.afterDitherImageModel->fileBytes);
            results.push_back(co_await std::move(decoding));
        }
    } else if (pictureResults_ && pictureResultsDpi_ == dots && !captured.pictures.empty()) {
        // Kept results are matched by resolution alone, not by page or picture content. At 12 dots
        // this branch is not reached and the kept results stay untouched.
        results = *pictureResults_;
    } else {
        for (const PicturePreviewItem& picture : captured.pictures) {
            if (!picture.imageModel.ditherAlg) {
                throw std::runtime_error("A picture of the label has no dithering algorithm");
            }
            std::shared_ptr<DitherAlg> own = DitherAlgAlg::copyWith(*picture.imageModel.ditherAlg);
            auto dithering =
                own->getImageDitherResult(picture.imageModel.editedImageModel.fileBytes, picture.rect.size(), dots);
            ImageAfterDither dithered = co_await std::move(dithering);
            results.push_back(dithered.mat());
        }
        // Stored only after the whole loop has succeeded, so a failing picture leaves the earlier
        // results and their resolution paired.
        pictureResults_ = results;
        pictureResultsDpi_ = dots;
    }
    // Kept results may come from a capture with another number of pictures, so both lengths bound
    // the loop. Positions round up like the canvas size: a left edge of 2.3 mm at 8 gives 18.4, so
    // column 19.
    for (size_t i = 0; i < results.size() && i < size_t(captured.pictures.size()); ++i) {
        const QRectF& r = captured.pictures[qsizetype(i)].rect;
        auto pasting =
            canvas.addBinaryImageAsync(results[i], int(std::ceil(r.left() * dots)), int(std::ceil(r.top() * dots)),
                                       captured.pictures[qsizetype(i)].radian);
        co_await std::move(pasting);
    }
    co_return canvas.resultMat();
}

// ---------------------------------------------------------------- image page

IpImageItem::IpImageItem(Source source)
    : IpBaseItem(std::make_shared<const PrintContentBaseInfo>(
                     PrintContentBaseInfo{PrintContentBaseInfo::Kind::image, source.geometry}),
                 source.printParams),
      image_(std::move(source.image)) {
    // A stored algorithm object, so that the item's algorithm stays the same object between reads.
    onInit(source.ditherAlg ? std::move(source.ditherAlg) : defaultPageDither(), source.dpi);
    // Both results are needed; one alone is ignored and the page is calculated on demand. This
    // must follow onInit(), which would otherwise replace the preset calculations.
    if (source.ditherResult && source.previewImage) {
        presetResults(std::move(*source.ditherResult), std::move(*source.previewImage));
    }
}

std::shared_ptr<DitherAlg> IpImageItem::ditherAlg() const { return IpBaseItem::ditherAlg(); }

// The page number plays no part, since the item holds a single picture.
QCoro::Task<NpFileImage> IpImageItem::oriImageBeforeDitherAsync(int) { co_return NpFileImage(image_); }

bool IpImageItem::equals(const IpBaseItem& other) const { return IpBaseItem::equals(other); }

}  // namespace qp
