/*
 * Dithers a PDF page for print, decides when an earlier result may be kept, and cuts a label sheet
 * page into one PNG per label. A page item holds its last result next to the isAi and rotation
 * values it was made with, as the result itself stores only the base settings. A caller asks
 * getReusableResult() first, runs resolveDitherToResult() when that gives null, and stores the
 * outcome with withResult(), which returns a new item. Label cutting is a separate path: decode to
 * grey, detect the rectangles, cut them out.
 */
#include "quillet_pro_pc/pages/image/pdf_page_item.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {
constexpr double kPdfCropInset = 6;
// Pixels of the decoded page kept on each side of a detected label, as far as the page reaches.
constexpr double kPdfLabelMargin = 20;
}  // namespace

// ---------------------------------------------------------------- settings

bool PdfDitherSettings::needsRebuild(const PdfDitherSettings& other) const {
    // Both extra values are handed to the renderer, so a change in either calls for a new dither
    // even when the base settings agree.
    return DitherSettings::needsRebuild(other) || isAi != other.isAi || rotateOptions != other.rotateOptions;
}

// No value means the renderer gets no border crop at all, which is how isAi switches it off.
std::optional<CropBorderOptions> PdfDitherSettings::cropBorderOptions() const {
    if (!isAi) {
        return std::nullopt;
    }
    CropBorderOptions options;
    options.insets = QMarginsF(kPdfCropInset, kPdfCropInset, kPdfCropInset, kPdfCropInset);
    options.searchRect = EdgeRect{};
    return options;
}

bool PdfDitherSettings::operator==(const PdfDitherSettings& other) const {
    return DitherSettings::operator==(other) && isAi == other.isAi && rotateOptions == other.rotateOptions;
}

QString PdfDitherSettings::toString() const {
    return QStringLiteral("PdfSettings:\nbase:") + DitherSettings::toString() +
           "\nisAi: " + (isAi ? QStringLiteral("true") : QStringLiteral("false")) +
           "\nrotateOptions: " + (rotateOptions ? qp::toString(*rotateOptions) : QStringLiteral("null")) + "\n";
}

namespace PdfDitherSettingsDy {
// Stored choices win; with nothing stored, isAi is on and the rotation is 90 degrees
// counter-clockwise.
PdfDitherSettings defaultSettings(const CanvasGeometry& geometry) {
    const std::optional<RotateOptions> rotate = PdfStorage::rotateOptions();
    return PdfDitherSettings(PictureDitherSettingsDy::defaultSettings(geometry), PdfStorage::aiBorder().value_or(true),
                             rotate.value_or(RotateOptions::counterClockwise90));
}
}  // namespace PdfDitherSettingsDy

QCoro::Task<ImageDitherResultPtr> resolvePdfDitherResult(PdfDitherSettings settings, NpFileImage picture,
                                                         std::optional<CropTransformTemplate> cropTemplate,
                                                         DecodedPictureUse use) {
    // The renderer reads the algorithm while it runs: a private copy, held by this frame.
    std::shared_ptr<DitherAlg> alg = DitherAlgAlg::copyWith(*settings.ditherAlg);
    std::optional<ImageTransformOptions> transform;
    if (cropTemplate) {
        transform = cropTemplate->transformOptions();
    }
    // The cache is keyed by the file bytes. On a miss decoded stays null, and the decoded picture
    // that comes back with the layout is inserted below; on a hit nothing is inserted again.
    DecodedPicture decoded = use.cache ? use.cache->find(picture.fileBytes) : nullptr;
    const bool known = decoded != nullptr;
    auto render = NpFileImageExt::renderImageForPrint(picture, *alg, settings.dotsPerMM, settings.imageBoxFit,
                                                      settings.labelSize(), settings.cropBorderOptions(), transform,
                                                      settings.rotateOptions, decoded);
    ImageLayoutResult layout = co_await std::move(render);
    if (use.cache && !known) {
        // picture is still needed here as the key, so it may be moved into the result only at the
        // end.
        use.cache->insert(picture.fileBytes, std::move(layout.decoded), use.onShow);
    }
    auto previewTask = layout.image.previewImage();
    NpFileImage preview = co_await std::move(previewTask);
    // The cast cuts the settings down to their base part: isAi and the rotation are lost here,
    // which is why the page item records them in lastResultPdfSettings.
    co_return std::make_shared<const ImageDitherResult>(ImageDitherResult{static_cast<DitherSettings>(settings),
                                                                          std::move(picture), std::move(layout.image),
                                                                          std::move(preview), std::move(cropTemplate)});
}

// ---------------------------------------------------------------- items

PDFImageContentItem PDFImageContentItem::create(NpFileImage picture, PdfFile file, const PdfDitherSettings& settings,
                                                ImageDitherResultPtr currentResult) {
    PDFImageContentItem page;
    page.item = PictureContentItem::fastItem(currentResult, currentResult, std::move(picture), settings);
    page.pdfFile = std::move(file);
    // Without a result the pair stays empty, and needsRebuild() then answers true.
    if (currentResult) {
        page.lastResultPdfSettings = std::make_pair(settings.isAi, settings.rotateOptions);
    }
    return page;
}

// Goes through everything the last result depends on: its presence, the source picture, the base
// settings, the PDF settings and the crop template. The first mismatch decides.
bool PDFImageContentItem::needsRebuild(const PdfDitherSettings& settings) const {
    const ImageDitherResultPtr& last = item.lastValidResult();
    if (!last || !lastResultPdfSettings) {
        return true;
    }
    // A batch template dithers the original page, so the picture the result was made from is the page.
    const NpFileImage& source = (cropTransformTemplate || !item.editedImage()) ? item.image() : *item.editedImage();
    if (!(source == last->image)) {
        return true;
    }
    // The settings held by the item and those stored in the result must both agree with the wanted
    // ones; one stale set is enough to rebuild.
    if (item.settings().needsRebuild(settings) || last->settings.needsRebuild(settings)) {
        return true;
    }
    if (lastResultPdfSettings->first != settings.isAi || lastResultPdfSettings->second != settings.rotateOptions) {
        return true;
    }
    // A label page is dithered without the template, as in resolveDitherToResult(), so a result
    // made with none stays valid though the page carries one. Without a label type both
    // comparisons below are the same.
    const std::optional<CropTransformTemplate> wanted = fnskuType ? std::nullopt : cropTransformTemplate;
    return cropTransformTemplate != last->cropTemplate && wanted != last->cropTemplate;
}

// A current result is returned as it stands; settings are compared only for the last valid one.
// Null tells the caller to dither.
ImageDitherResultPtr PDFImageContentItem::getReusableResult(const PdfDitherSettings& settings) const {
    if (item.currentResult()) {
        return item.currentResult();
    }
    return needsRebuild(settings) ? nullptr : item.lastValidResult();
}

QCoro::Task<ImageDitherResultPtr> PDFImageContentItem::resolveDitherToResult(const PdfDitherSettings& settings,
                                                                             DecodedPictureUse use) const {
    // This choice must match the one in needsRebuild(). If they differed, the picture check there
    // would fail for edited pages and they would be dithered again each time.
    const NpFileImage source = (cropTransformTemplate || !item.editedImage()) ? item.image() : *item.editedImage();
    const std::optional<CropTransformTemplate> cropTemplate = fnskuType ? std::nullopt : cropTransformTemplate;
    // This is a plain function that passes copies into the coroutine, so neither the page nor the
    // caller's settings need to outlive the call.
    return resolvePdfDitherResult(settings, source, cropTemplate, std::move(use));
}

PDFImageContentItem PDFImageContentItem::withResult(const PdfDitherSettings& settings,
                                                    ImageDitherResultPtr result) const {
    PDFImageContentItem copy = *this;
    copy.item = item.copyWith(settings, result, {}, result);
    // Recorded together with the result, because needsRebuild() reads the pair as a description of
    // that result.
    copy.lastResultPdfSettings = std::make_pair(settings.isAi, settings.rotateOptions);
    return copy;
}

// ---------------------------------------------------------------- label sheets

namespace PdfLabelCut {

namespace {

cv::Mat decodeGrey(const QByteArray& bytes) {
    // The page comes from the PDF helper: its size is checked before it is decoded.
    cv::Mat decoded = CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_UNCHANGED);
    // The factor brings 16-bit samples down to 8 bits: 32768 becomes 128, and 65535 gives 255.996,
    // which rounds to 256 and is capped at 255.
    if (decoded.depth() != CV_8U) {
        decoded.convertTo(decoded, CV_8U, 1.0 / 256);
    }
    cv::Mat grey;
    // OpenCV orders colour channels blue, green, red, and the unchanged read mode keeps an alpha
    // channel, so four channels are a normal case.
    switch (decoded.channels()) {
        case 1:
            grey = decoded;
            break;
        case 3:
            cv::cvtColor(decoded, grey, cv::COLOR_BGR2GRAY);
            break;
        case 4:
            cv::cvtColor(decoded, grey, cv::COLOR_BGRA2GRAY);
            break;
        default:
            throw std::runtime_error("unsupported channel count");
    }
    return grey;
}

QList<QByteArray> cutLabels(const cv::Mat& grey, const QList<EdgeRect>& rects) {
    const double width = grey.cols;
    const double height = grey.rows;
    QList<QByteArray> labels;
    for (const EdgeRect& rect : rects) {
        // The margin stops at the page edge. On a page 1000 wide, a label from 10 to 300 is cut
        // from 0 to 320, and one ending at 990 is cut at 1000.
        const double left = std::max(rect.left - kPdfLabelMargin, 0.0);
        const double top = std::max(rect.top - kPdfLabelMargin, 0.0);
        const double right = std::min(rect.right + kPdfLabelMargin, width);
        const double bottom = std::min(rect.bottom + kPdfLabelMargin, height);
        // The width comes from the unrounded edges: 30.6 to 80.4 gives x 30 and width 49. Position
        // plus size thus never passes the page edge, which OpenCV requires of a region.
        const cv::Rect region(static_cast<int>(std::trunc(left)), static_cast<int>(std::trunc(top)),
                              static_cast<int>(std::trunc(right - left)), static_cast<int>(std::trunc(bottom - top)));
        // A rectangle beyond the page ends up here: left 1100 on a page 1000 wide gives 1080 to
        // 1000, a width of -80. The exception drops the labels already cut as well.
        if (region.width <= 0 || region.height <= 0) {
            throw std::runtime_error("empty label rectangle");
        }
        // A region is only a view into the page; the clone gives the label its own pixels.
        const cv::Mat label = grey(region).clone();
        std::vector<uchar> png;
        if (!ImageCodecs::encode(".png", label, png)) {
            throw std::runtime_error("PNG encoding failed");
        }
        // The bytes are copied, since the buffer is gone after this round.
        labels.append(QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    }
    return labels;
}

}  // namespace

// Gives all labels of the page or none: an exception from any of the three steps is logged and
// becomes an empty list, so the caller cannot tell a failure from a page without labels.
QCoro::Task<QList<QByteArray>> processFnskuImage(QByteArray pageBytes, FnskuType layout) {
    QList<QByteArray> labels;
    try {
        // Decoding and cutting run on the thread pool, leaving the calling thread free while they
        // are awaited.
        QFuture<cv::Mat> decoding = QtConcurrent::run(decodeGrey, pageBytes);
        cv::Mat grey = co_await decoding;
        auto detect = FnskuUtil::getLabelRectsInPageAsync(grey, layout);
        const QList<EdgeRect> rects = co_await std::move(detect);
        // The rectangles are pixel positions in this same grey picture, so it must not be scaled
        // or turned in between. Copies of a cv::Mat share their pixels, so it must not be written
        // to while the cut runs either.
        QFuture<QList<QByteArray>> cutting = QtConcurrent::run(cutLabels, grey, rects);
        labels = co_await cutting;
    } catch (const std::exception& error) {
        AppLogger::info(QStringLiteral("Error processing FNSKU image: ") + QString::fromUtf8(error.what()));
        labels.clear();
    }
    co_return labels;
}

}  // namespace PdfLabelCut

}  // namespace qp
