// Preparation of a picture for print: decode, transform (turns, flips, crop, colour matrix), white
// border trim, a quarter turn to match the label, fit and dither; with the small matrix and image
// helpers the other print paths share.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QMarginsF>
#include <QSize>
#include <QSizeF>
#include <opencv2/core.hpp>
#include <optional>

#include "fluxon_component/enums/image_box_fit.h"
#include "fluxon_component/enums/rotate_options.h"
#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/decoded_picture.h"
#include "norvo_picture/dithers/dither_alg.h"
#include "norvo_picture/dithers/image_after_dither.h"
#include "norvo_picture/enums/print_rotate_type.h"
#include "norvo_picture/models/image_edit_module/crop_transform_template.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

// Automatic white-border trimming: the margin kept around the content (pixels) and the part of the
// picture searched (fractions; an empty rectangle searches the whole picture).
struct CropBorderOptions {
    QMarginsF insets{6, 6, 6, 6};
    EdgeRect searchRect;
};

struct CropBorderResult {
    EdgeRect cropRectInOri;  // pixels; left/top inclusive, right/bottom exclusive
    cv::Mat cropped;         // a deep copy of that region, of the picture's own type

    QString toString() const {
        return QStringLiteral("CropBorderResult{cropRectInOri: ") + cropRectInOri.toString() + "}";
    }
    bool operator==(const CropBorderResult& other) const { return cropRectInOri == other.cropRectInOri; }
};

struct ImageLayoutResult {
    ImageAfterDither image;
    // The picture as decoded for it (the one handed in, or what its bytes decoded to).
    DecodedPicture decoded;
};

namespace PaperLayoutAnalysis {
// True when exactly one of label and picture is strictly wider than tall and the other strictly
// taller than wide.
bool shouldRotateImageToReduceWhitespace(const QSizeF& labelSize, const QSizeF& imageSize);
}  // namespace PaperLayoutAnalysis

namespace MatExt {

// Quarter turns t = turns mod 4 (non-negative): 1 counter-clockwise, 2 half, 3 clockwise; 0 the matrix itself.
cv::Mat applyRotation(const cv::Mat& mat, int turns);
// Both: flip code -1; flipX only: 1 (left-right); flipY only: 0 (top-bottom); neither: the matrix itself.
cv::Mat applyFlip(const cv::Mat& mat, bool flipX, bool flipY);
// A deep copy of the fraction rectangle, clamped to the picture (it may become empty).
cv::Mat applyCrop(const cv::Mat& mat, const EdgeRect& rect);
// Values rounded to half precision, applied in R, G, B, A order; the result is 8-bit BGRA.
cv::Mat applyColorMatrixSync(const cv::Mat& mat, const ColorMatrixValues& values);
QCoro::Task<cv::Mat> applyColorMatrix(cv::Mat mat, ColorMatrixValues values);
// Rotation, flip, crop, then the colour matrix when present.
cv::Mat applyTransformationsSync(const cv::Mat& mat, const ImageTransformOptions& options);
QCoro::Task<cv::Mat> applyTransformations(cv::Mat mat, ImageTransformOptions options);

// The non-white area (grown by the insets, limited to the picture) and a copy of it. A search that
// finds no content gives the whole picture.
CropBorderResult cropByWhiteBorderSync(const cv::Mat& mat, const CropBorderOptions& options);
QCoro::Task<CropBorderResult> cropByWhiteBorder(cv::Mat mat, CropBorderOptions options);

// 8-bit RGBA of a 1-, 3- or 4-channel 8- or 16-bit matrix (16-bit scaled by 1/256); other types fail
// with "Unsupported MatType: " + type.
cv::Mat toRGBA8Sync(const cv::Mat& mat);
QCoro::Task<cv::Mat> toRGBA8(cv::Mat mat);
// The 8-bit type with the same channel count for the six supported types.
int to8BitType(int type);

}  // namespace MatExt

namespace CvImageUtils {

// rotate0 the matrix itself; rotate90 a quarter turn clockwise; rotate180 a half turn; rotate270 a
// quarter turn counter-clockwise.
cv::Mat rotateImageSync(const cv::Mat& mat, PrintRotateType type);
QCoro::Task<cv::Mat> rotateImage(cv::Mat mat, PrintRotateType type);

// Inclusive edges (left, top, right, bottom) of the non-white (not 255) pixels of an 8-bit grey
// matrix; -1 on every side when there are none.
struct IntEdges {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool operator==(const IntEdges&) const = default;
};
IntEdges getMainRectWithoutWhiteBorder(const cv::Mat& gray);
QCoro::Task<IntEdges> getMainRectWithoutWhiteBorderAsync(cv::Mat gray);

// Every pixel 255 (true for a matrix without pixels).
bool isImageBlankSync(const cv::Mat& gray);
QCoro::Task<bool> isImageBlank(cv::Mat gray);

}  // namespace CvImageUtils

namespace PrinterImageUtil {
// Pixel size of encoded picture bytes, decoded with Qt's image reader; bytes it cannot decode fail
// with ImageDecodeError.
QCoro::Task<QSize> getImageSize(QByteArray bytes);
QSize getImageSizeSync(const QByteArray& bytes);
// Swaps bytes 0 and 2 of every group of four; a length that is not a multiple of 4 fails (std::out_of_range).
QByteArray bgraToRgba(const QByteArray& bytes);
// Uniform in 0 .. 2^30 - 1 from the system's secure random source.
int generatePrintImageId();
}  // namespace PrinterImageUtil

namespace NpFileImageExt {
// A png-typed record of the bytes (not re-encoded) with their decoded size.
QCoro::Task<NpFileImage> fromFileBytes(QByteArray bytes);
// Decodes unchanged, applies the colour matrix and exports the result as PNG.
QCoro::Task<NpFileImage> applyColorMatrix(NpFileImage image, ColorMatrixValues values);

// Decode, transform, trim, turn, fit and dither. `ditherAlg` must outlive the task. With `decoded`
// (the picture's pixels as decoding it gives them) nothing is decoded; the result never shares
// pixels with it.
QCoro::Task<ImageLayoutResult> renderImageForPrint(NpFileImage image, DitherAlg& ditherAlg, int dotsPerMM,
                                                   ImageBoxFit imageBoxFit, QSizeF labelSize,
                                                   std::optional<CropBorderOptions> cropBorderOptions = std::nullopt,
                                                   std::optional<ImageTransformOptions> cropOptions = std::nullopt,
                                                   std::optional<RotateOptions> rotateOptions = std::nullopt,
                                                   DecodedPicture decoded = nullptr);
}  // namespace NpFileImageExt

namespace MatExportNpFileImageExt {
// PNG of the matrix, then fromFileBytes (width and height read back from the PNG).
QCoro::Task<NpFileImage> exportMat(cv::Mat mat);
}  // namespace MatExportNpFileImageExt

namespace FromMatExt {
// PNG of the matrix with its columns and rows (the matrix encoded unchanged).
QCoro::Task<NpFileImage> toNpFileImage(cv::Mat mat);
}  // namespace FromMatExt

namespace UnitUtils {
// mm * dotsPerMM rounded, halves away from zero.
int mmToDotsWithDpi(int dotsPerMM, double mm);
}  // namespace UnitUtils

}  // namespace qp
