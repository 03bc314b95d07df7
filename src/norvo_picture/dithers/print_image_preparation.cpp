/*
 * Turns picture bytes into a dithered result for a label and supplies the pixel operations used on
 * the way. The main path is renderImageForPrint: it decodes unless pixels are handed in, applies
 * the user's transformations, trims the white border, may make a quarter turn, then works out the
 * target size and dithers. Each step is awaited before the next because it takes that step's
 * pixels. The functions ending in Sync work on the calling thread, and most coroutines run them on
 * a worker. Copies of a cv::Mat share pixels, so a caller must not write into one while a task
 * reads it.
 */
#include "norvo_picture/dithers/print_image_preparation.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

#include "fluxon_component/extensions/kw_async_measure.h"
#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace {

// trunc toward zero of a real clamped to lo..hi first (NaN counts as lo).
int truncClamped(double v, int lo, int hi) {
    // Written as a negated comparison because comparisons with NaN are false. Both limits are
    // tested before the cast, since converting a double outside int's range is undefined.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int>(std::trunc(v));
}

}  // namespace

namespace PaperLayoutAnalysis {
// True when one is wider than high and the other higher than wide: label 50 x 30 gives 1.67, image
// 600 x 900 gives 0.67, and 0.67 * -0.33 is negative. A square on either side gives 0, so no turn.
bool shouldRotateImageToReduceWhitespace(const QSizeF& label, const QSizeF& image) {
    const double a = label.width() / label.height();
    const double b = image.width() / image.height();
    return (a - 1) * (b - 1) < 0;
}
}  // namespace PaperLayoutAnalysis

namespace MatExt {

// Turns count counter-clockwise, and negative counts wrap round: -1 becomes 3, one clockwise
// quarter turn. With no net turn the result shares its pixels with the input.
cv::Mat applyRotation(const cv::Mat& mat, int turns) {
    const int t = ((turns % 4) + 4) % 4;
    if (t == 0) return mat;
    cv::Mat out;
    cv::rotate(mat, out, t == 1 ? cv::ROTATE_90_COUNTERCLOCKWISE : (t == 2 ? cv::ROTATE_180 : cv::ROTATE_90_CLOCKWISE));
    return out;
}

cv::Mat applyFlip(const cv::Mat& mat, bool flipX, bool flipY) {
    if (!flipX && !flipY) return mat;
    cv::Mat out;
    // OpenCV's flip codes: 1 mirrors left to right, 0 top to bottom, -1 both.
    cv::flip(mat, out, flipX && flipY ? -1 : (flipX ? 1 : 0));
    return out;
}

// The edges are fractions of the picture: with W = 200, left 0.25 and right 0.75 give x = 50 and w
// = 100. Width and height are held to what remains after x and y, so the rectangle cannot leave
// the picture. The clone gives the result pixels of its own even when nothing is cut off.
cv::Mat applyCrop(const cv::Mat& mat, const EdgeRect& r) {
    const int W = mat.cols;
    const int H = mat.rows;
    const int x = truncClamped(W * r.left, 0, W);
    const int y = truncClamped(H * r.top, 0, H);
    const int w = truncClamped((r.right - r.left) * W, 0, W - x);
    const int h = truncClamped((r.bottom - r.top) * H, 0, H - y);
    return mat(cv::Rect(x, y, w, h)).clone();
}

// Also acts as the gate for toRGBA8Sync: a depth other than 8 or 16 bits unsigned, or a channel
// count other than 1, 3 or 4, throws here.
int to8BitType(int type) {
    switch (type) {
        case CV_8UC1:
        case CV_16UC1:
            return CV_8UC1;
        case CV_8UC3:
        case CV_16UC3:
            return CV_8UC3;
        case CV_8UC4:
        case CV_16UC4:
            return CV_8UC4;
        default:
            throw UnsupportedImageError("Unsupported MatType: " + std::to_string(type));
    }
}

cv::Mat toRGBA8Sync(const cv::Mat& mat) {
    cv::Mat m8 = mat;
    const int target = to8BitType(mat.type());
    if (mat.depth() == CV_16U) {
        // Dividing by 256 maps 32768 to 128; 65535 rounds to 256 and saturates to 255. The target
        // type differs from the source, so m8 gets new pixels and the input stays unchanged.
        mat.convertTo(m8, target, 1.0 / 256.0);
    }
    cv::Mat out;
    switch (m8.channels()) {
        case 1:
            cv::cvtColor(m8, out, cv::COLOR_GRAY2RGBA);
            break;
        case 3:
            cv::cvtColor(m8, out, cv::COLOR_BGR2RGBA);
            break;
        default:
            cv::cvtColor(m8, out, cv::COLOR_BGRA2RGBA);
            break;
    }
    return out;
}

QCoro::Task<cv::Mat> toRGBA8(cv::Mat mat) {
    // The lambda holds a header over the caller's pixels, which keeps them alive but does not copy
    // them.
    auto task = runOnWorker([src = mat]() { return toRGBA8Sync(src); });
    co_return co_await std::move(task);
}

cv::Mat applyColorMatrixSync(const cv::Mat& mat, const ColorMatrixValues& values) {
    if (values.size() != 20) {
        throw std::invalid_argument("a colour matrix has 20 values, got " + std::to_string(values.size()));
    }
    // One row for each output channel in the order R, G, B, A; the first four columns weigh the
    // input channels and the fifth is an offset in 0..255 units. The row -1, 0, 0, 0, 255 inverts
    // red: 200 becomes 55.
    cv::Mat m(4, 5, CV_64F);
    for (int i = 0; i < 20; ++i) {
        // The matrix is held in half precision: every value is rounded to it before use.
        m.at<double>(i / 5, i % 5) = double(float(cv::float16_t(float(values[size_t(i)]))));
    }
    // The matrix rows expect RGBA while OpenCV pictures here are BGR(A), hence the conversion
    // before the transform and back after it. The result has four channels whatever the input had.
    const cv::Mat rgba = toRGBA8Sync(mat);
    cv::Mat transformed, out;
    cv::transform(rgba, transformed, m);
    cv::cvtColor(transformed, out, cv::COLOR_RGBA2BGRA);
    return out;
}

QCoro::Task<cv::Mat> applyColorMatrix(cv::Mat mat, ColorMatrixValues values) {
    auto task = runOnWorker([src = mat, values = std::move(values)]() { return applyColorMatrixSync(src, values); });
    co_return co_await std::move(task);
}

cv::Mat applyTransformationsSync(const cv::Mat& mat, const ImageTransformOptions& o) {
    // The order matters: cropRect is measured on the picture after it was turned and flipped.
    // Colours come last, so only the pixels that are kept get computed.
    cv::Mat m = applyCrop(applyFlip(applyRotation(mat, o.rotationTurns), o.flipX, o.flipY), o.cropRect);
    if (o.colorMatrix) {
        m = applyColorMatrixSync(m, *o.colorMatrix);
    }
    return m;
}

QCoro::Task<cv::Mat> applyTransformations(cv::Mat mat, ImageTransformOptions options) {
    auto task =
        runOnWorker([src = mat, options = std::move(options)]() { return applyTransformationsSync(src, options); });
    co_return co_await std::move(task);
}

// The grey version only serves to find the ink; the cut is made in the original picture, which
// keeps its type and colours.
CropBorderResult cropByWhiteBorderSync(const cv::Mat& mat, const CropBorderOptions& options) {
    const cv::Mat G = toPrintableGraySync(mat);
    const int W = G.cols;
    const int H = G.rows;
    cv::Mat A = G;
    int ox = 0, oy = 0;
    const EdgeRect& s = options.searchRect;
    if (!s.isEmpty()) {
        // The search area is given in fractions of the picture. ox and oy are remembered because
        // the edges found in A count from its own corner and must be shifted back.
        ox = truncClamped(std::clamp(s.left * W, 0.0, double(W)), 0, W);
        oy = truncClamped(std::clamp(s.top * H, 0.0, double(H)), 0, H);
        const int w = truncClamped(s.width() * W, 0, W - ox);
        const int h = truncClamped(s.height() * H, 0, H - oy);
        A = G(cv::Rect(ox, oy, w, h)).clone();
    }
    const CvImageUtils::IntEdges F = CvImageUtils::getMainRectWithoutWhiteBorder(A);
    if (F.left < 0 || F.top < 0 || F.right < 0 || F.bottom < 0) {
        // Nothing but white where we looked: keep the whole picture.
        return CropBorderResult{EdgeRect::fromLTRB(0, 0, W, H), mat.clone()};
    }
    const QMarginsF& in = options.insets;
    // The insets widen the ink box, held to the picture. They may reach beyond the search area, as
    // only the picture's own edges limit them.
    const double left = std::max(F.left + ox - in.left(), 0.0);
    const double top = std::max(F.top + oy - in.top(), 0.0);
    const double right = std::min(F.right + ox + in.right(), double(W - 1));
    const double bottom = std::min(F.bottom + oy + in.bottom(), double(H - 1));
    const int x = static_cast<int>(std::floor(left));
    const int y = static_cast<int>(std::floor(top));
    // The right edge is inclusive, hence the + 1: ink in columns 10 to 19 with insets of 2 spans 8
    // to 21, which is 14 columns. The returned rectangle is in pixels with an exclusive right
    // edge, here 22.
    const int w = static_cast<int>(std::floor(right - left)) + 1;
    const int h = static_cast<int>(std::floor(bottom - top)) + 1;
    return CropBorderResult{EdgeRect::fromLTRB(x, y, x + w, y + h), mat(cv::Rect(x, y, w, h)).clone()};
}

QCoro::Task<CropBorderResult> cropByWhiteBorder(cv::Mat mat, CropBorderOptions options) {
    auto task = runOnWorker([src = mat, options]() { return cropByWhiteBorderSync(src, options); });
    co_return co_await std::move(task);
}

}  // namespace MatExt

namespace CvImageUtils {

// Turns clockwise, unlike MatExt::applyRotation, which counts counter-clockwise. rotate0 returns a
// header over the same pixels, not a copy.
cv::Mat rotateImageSync(const cv::Mat& mat, PrintRotateType type) {
    cv::Mat out;
    switch (type) {
        case PrintRotateType::rotate0:
            return mat;
        case PrintRotateType::rotate90:
            cv::rotate(mat, out, cv::ROTATE_90_CLOCKWISE);
            break;
        case PrintRotateType::rotate180:
            cv::rotate(mat, out, cv::ROTATE_180);
            break;
        case PrintRotateType::rotate270:
            cv::rotate(mat, out, cv::ROTATE_90_COUNTERCLOCKWISE);
            break;
    }
    return out;
}

QCoro::Task<cv::Mat> rotateImage(cv::Mat mat, PrintRotateType type) {
    if (type == PrintRotateType::rotate0) {
        co_return mat;
    }
    auto task = runOnWorker([src = mat, type]() { return rotateImageSync(src, type); });
    co_return co_await std::move(task);
}

// Finds the first and last row and column holding ink, where even 254 counts as ink. The edges are
// inclusive: a single dark pixel at column 3, row 7 gives left = right = 3 and top = bottom = 7.
// Without ink the edges keep their initial values, and cropByWhiteBorderSync takes a negative edge
// as nothing found.
IntEdges getMainRectWithoutWhiteBorder(const cv::Mat& g) {
    // The scans read one byte per pixel, so another type would be misread.
    CV_Assert(g.empty() || g.type() == CV_8UC1);
    const int W = g.cols;
    const int H = g.rows;
    auto rowHasInk = [&](int y) {
        const uchar* r = g.ptr<uchar>(y);
        for (int x = 0; x < W; ++x)
            if (r[x] != 255) return true;
        return false;
    };
    auto colHasInk = [&](int x) {
        for (int y = 0; y < H; ++y)
            if (g.ptr<uchar>(y)[x] != 255) return true;
        return false;
    };
    IntEdges e;
    for (int y = 0; y < H; ++y)
        if (rowHasInk(y)) {
            e.top = y;
            break;
        }
    for (int x = 0; x < W; ++x)
        if (colHasInk(x)) {
            e.left = x;
            break;
        }
    for (int y = H - 1; y >= 0; --y)
        if (rowHasInk(y)) {
            e.bottom = y;
            break;
        }
    for (int x = W - 1; x >= 0; --x)
        if (colHasInk(x)) {
            e.right = x;
            break;
        }
    return e;
}

QCoro::Task<IntEdges> getMainRectWithoutWhiteBorderAsync(cv::Mat gray) {
    // Scans on the calling thread; despite the coroutine form no worker is involved.
    co_return getMainRectWithoutWhiteBorder(gray);
}

// Uses the same rule as the edge search, pure 255 only. A picture without pixels counts as blank.
bool isImageBlankSync(const cv::Mat& g) {
    CV_Assert(g.empty() || g.type() == CV_8UC1);
    for (int y = 0; y < g.rows; ++y) {
        const uchar* r = g.ptr<uchar>(y);
        for (int x = 0; x < g.cols; ++x)
            if (r[x] != 255) return false;
    }
    return true;
}

QCoro::Task<bool> isImageBlank(cv::Mat gray) { co_return isImageBlankSync(gray); }

}  // namespace CvImageUtils

namespace PrinterImageUtil {

QSize getImageSizeSync(const QByteArray& bytes) {
    // Qt decodes here, within its own allocation limit; a size it announces is held to ours too.
    {
        QBuffer announced;
        announced.setData(bytes);
        announced.open(QIODevice::ReadOnly);
        const QSize size = QImageReader(&announced).size();
        // The product is taken in 64 bits because 50000 x 50000 already exceeds an int. A format
        // that announces no size passes here and is left to the decoding below.
        if (size.isValid() && qint64(size.width()) * qint64(size.height()) > CvImageUtils::kMaxDecodedPixels) {
            throw ImageDecodeError("picture too large to decode: " + std::to_string(size.width()) + " x " +
                                   std::to_string(size.height()));
        }
    }
    // Starts again with a new buffer, since the first reader may have moved its read position. The
    // full decode makes broken pixel data fail here, which a header check alone would miss.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage frame = reader.read();
    if (frame.isNull()) {
        throw ImageDecodeError("cannot decode picture: " + reader.errorString().toStdString());
    }
    return frame.size();
}

QCoro::Task<QSize> getImageSize(QByteArray bytes) {
    auto task = runOnWorker([bytes]() { return getImageSizeSync(bytes); });
    co_return co_await std::move(task);
}

// Swaps the first and third byte of each group: 10, 20, 30, 255 becomes 30, 20, 10, 255. Empty
// input gives empty output.
QByteArray bgraToRgba(const QByteArray& in) {
    if (in.size() % 4 != 0) {
        throw std::out_of_range("BGRA bytes end in an incomplete group of four: length " + std::to_string(in.size()));
    }
    QByteArray out(in.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < in.size(); i += 4) {
        out[i] = in[i + 2];
        out[i + 1] = in[i + 1];
        out[i + 2] = in[i];
        out[i + 3] = in[i + 3];
    }
    return out;
}

// The bound keeps the id within 0 .. 2^30 - 1, so the cast to int cannot turn negative. Ids are
// random and not checked for duplicates.
int generatePrintImageId() { return static_cast<int>(QRandomGenerator::system()->bounded(1u << 30)); }

}  // namespace PrinterImageUtil

namespace NpFileImageExt {

// Keeps the bytes as they are and decodes them only to learn the size, so bytes that cannot be
// decoded fail with ImageDecodeError.
QCoro::Task<NpFileImage> fromFileBytes(QByteArray bytes) {
    auto task = PrinterImageUtil::getImageSize(bytes);
    const QSize size = co_await std::move(task);
    co_return NpFileImage{bytes, size.width(), size.height(), NpFileImageType::png};
}

QCoro::Task<NpFileImage> applyColorMatrix(NpFileImage image, ColorMatrixValues values) {
    auto task1 = runOnWorker([bytes = image.fileBytes, values = std::move(values)]() {
        // IMREAD_UNCHANGED keeps an alpha channel and 16-bit depth, both of which toRGBA8Sync can
        // take.
        return MatExt::applyColorMatrixSync(CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_UNCHANGED), values);
    });
    cv::Mat out = co_await std::move(task1);
    auto task2 = MatExportNpFileImageExt::exportMat(std::move(out));
    co_return co_await std::move(task2);
}

// ditherAlg is held by reference across the suspensions, so it must outlive the task.
QCoro::Task<ImageLayoutResult> renderImageForPrint(NpFileImage image, DitherAlg& ditherAlg, int dotsPerMM,
                                                   ImageBoxFit imageBoxFit, QSizeF labelSize,
                                                   std::optional<CropBorderOptions> cropBorderOptions,
                                                   std::optional<ImageTransformOptions> cropOptions,
                                                   std::optional<RotateOptions> rotateOptions, DecodedPicture decoded) {
    if (!decoded) {
        auto decodeTask = runOnWorker(
            [bytes = image.fileBytes]() { return CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_UNCHANGED); });
        auto timedDecode = AsyncMeasure::kwMeasureTime(std::move(decodeTask), QStringLiteral("图片解码"));
        cv::Mat fresh = co_await std::move(timedDecode);
        decoded = DecodedPictureExt::of(std::move(fresh));
    }
    // A header over the decoded pixels, which this frame keeps alive until the last step has ended;
    // every step below reads them and makes pixels of its own.
    cv::Mat M = decoded ? *decoded : cv::Mat();
    if (cropOptions) {
        auto task = MatExt::applyTransformations(M, *cropOptions);
        auto timed = AsyncMeasure::kwMeasureTime(std::move(task), QStringLiteral("裁剪图片"));
        M = co_await std::move(timed);
    }
    // Trimming follows the transformations, so its search area and insets refer to the picture as
    // already cropped and turned.
    if (cropBorderOptions) {
        auto task = MatExt::cropByWhiteBorder(M, *cropBorderOptions);
        auto timed = AsyncMeasure::kwMeasureTime(std::move(task), QStringLiteral("裁剪白边"));
        CropBorderResult trimmed = co_await std::move(timed);
        M = trimmed.cropped;
    }
    // Judged on the size left after cropping, which may have changed a wide picture into a tall
    // one. Other RotateOptions values leave the picture as it is.
    if (rotateOptions && PaperLayoutAnalysis::shouldRotateImageToReduceWhitespace(labelSize, QSizeF(M.cols, M.rows)) &&
        (*rotateOptions == RotateOptions::clockwise90 || *rotateOptions == RotateOptions::counterClockwise90)) {
        const int code =
            *rotateOptions == RotateOptions::clockwise90 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE;
        auto task = runOnWorker([src = M, code]() {
            cv::Mat out;
            cv::rotate(src, out, code);
            return out;
        });
        auto timed = AsyncMeasure::kwMeasureTime(std::move(task), QStringLiteral("旋转图片"));
        M = co_await std::move(timed);
    }
    // Worked out only now, because a quarter turn swaps the width and height that the fit depends
    // on.
    const QSizeF target = resolveTargetSize(imageBoxFit, QSizeF(M.cols, M.rows), labelSize);
    auto task = ditherAlg.getImageDitherResultFromMat(M, target, dotsPerMM);
    auto timed = AsyncMeasure::kwMeasureTime(std::move(task), QStringLiteral("滤镜结果"));
    ImageAfterDither result = co_await std::move(timed);
    // The decoded picture goes back untransformed, so a caller can pass it in again and skip the
    // decoding.
    co_return ImageLayoutResult{std::move(result), std::move(decoded)};
}

}  // namespace NpFileImageExt

namespace MatExportNpFileImageExt {

// The PNG just made is decoded once more by fromFileBytes to get its size, so the pixel limit of
// getImageSizeSync applies to exports too.
QCoro::Task<NpFileImage> exportMat(cv::Mat mat) {
    auto encode = runOnWorker([src = mat]() { return CvImageUtils::pngBytesSync(src); });
    auto timedEncode = AsyncMeasure::kwMeasureTime(std::move(encode), QString());
    QByteArray png = co_await std::move(timedEncode);
    auto read = NpFileImageExt::fromFileBytes(std::move(png));
    auto timedRead = AsyncMeasure::kwMeasureTime(std::move(read), QStringLiteral(" 导出NpFileImage"));
    co_return co_await std::move(timedRead);
}

}  // namespace MatExportNpFileImageExt

namespace FromMatExt {
QCoro::Task<NpFileImage> toNpFileImage(cv::Mat mat) { return NpFileImageExt::fromOriginalCvMat(std::move(mat)); }
}  // namespace FromMatExt

namespace UnitUtils {
// The factor is dots per millimetre: 8 dots and 50.3 mm give 402.4, so 402. Halves round away from
// zero.
int mmToDotsWithDpi(int dotsPerMM, double mm) { return static_cast<int>(std::round(mm * dotsPerMM)); }
}  // namespace UnitUtils

}  // namespace qp
