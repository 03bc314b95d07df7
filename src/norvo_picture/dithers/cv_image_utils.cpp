/*
 * Turns encoded picture bytes into one-channel grey matrices, stretches them to a paper size in
 * dots, and encodes matrices back to picture bytes. Decoding goes through the header check before
 * the codec is called, so an oversized picture is refused before its pixels are allocated. The
 * coroutines hand the synchronous functions to `runOnWorker`, directly or through one another, and
 * pass on the result. Several steps return their input when nothing has to change, so a result may
 * share pixels with its source, and code that writes into it must take its own copy first.
 */
#include "norvo_picture/dithers/cv_image_utils.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "norvo_picture/dithers/image_codecs.h"
#include "norvo_picture/dithers/image_header.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace CvImageUtils {

void checkDecodeSize(const QByteArray& bytes) {
    const auto header = EncodedImageHeaderReader::read(bytes);
    if (!header) {
        throw ImageDecodeError("cannot decode picture: not a picture format whose size can be read first");
    }
    const std::string size = std::to_string(header->width) + " x " + std::to_string(header->height);
    if (header->width <= 0 || header->height <= 0) {
        throw ImageDecodeError("cannot decode picture: " + std::string(header->format) + " of size " + size);
    }
    // Sides up to 2^20 keep the pixel count far inside 64 bits; the bytes per pixel are compared by
    // division, as the header may claim any number of channels.
    if (header->width > kMaxDecodedSide || header->height > kMaxDecodedSide) {
        throw ImageDecodeError("picture too large to decode: " + size);
    }
    const qint64 pixels = header->width * header->height;
    // Both sides are at least 1 here, so the division never meets a zero. At 16384 x 8192 the
    // quotient is 536870912 / 134217728 = 4: four bytes per pixel pass and eight are refused,
    // while half as many pixels allow eight.
    if (pixels > kMaxDecodedPixels || header->bytesPerPixel > kMaxDecodedBytes / pixels) {
        throw ImageDecodeError("picture too large to decode: " + size);
    }
}

cv::Mat imdecodeChecked(const QByteArray& bytes, int flags) {
    if (bytes.isEmpty()) {
        throw ImageDecodeError("cannot decode picture: no bytes");
    }
    checkDecodeSize(bytes);
    // Borrows the array's memory without copying it, so `bytes` must stay alive and unchanged
    // until the decode returns. The cast is there because cv::Mat takes a non-const pointer.
    const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.constData()));
    cv::Mat decoded;
    try {
        decoded = ImageCodecs::decode(raw, flags);
    } catch (const std::exception& e) {
        const cv::Exception* openCv = ImageCodecs::openCvError(e);
        // An exception that `openCvError` does not recognise goes on unchanged instead of being
        // reported as an undecodable picture.
        if (openCv == nullptr) {
            throw;
        }
        throw ImageDecodeError("cannot decode picture: " + openCv->err);
    }
    if (decoded.empty()) {
        throw ImageDecodeError("cannot decode picture");
    }
    // The PFM and Radiance HDR decoders keep their own channel count whatever the mode asks for;
    // the grey and colour modes' one and three channels are made good here.
    const int channels = decoded.channels();
    // The flags are compared whole, so IMREAD_UNCHANGED and modes combined with further flags pass
    // through with the decoder's own channel count.
    if (flags == cv::IMREAD_GRAYSCALE && channels != 1) {
        cv::Mat grey;
        cv::cvtColor(decoded, grey, channels == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
        return grey;
    }
    if (flags == cv::IMREAD_COLOR && channels != 3) {
        cv::Mat bgr;
        cv::cvtColor(decoded, bgr, channels == 4 ? cv::COLOR_BGRA2BGR : cv::COLOR_GRAY2BGR);
        return bgr;
    }
    return decoded;
}

cv::Mat decodeImageSync(const QByteArray& bytes) {
    cv::Mat m = imdecodeChecked(bytes, cv::IMREAD_UNCHANGED);
    const int ch = m.channels();
    if (ch == 4) {
        return MatExt::grayOfFourChannels(m);
    }
    if (ch == 1) {
        return m;
    }
    // Colour deeper than 8 bits, such as CV_16UC3, does not match here and has its bytes decoded a
    // second time.
    if (m.type() == CV_8UC3) {
        cv::Mat gray;
        cv::cvtColor(m, gray, cv::COLOR_BGR2GRAY);
        return gray;
    }
    // The first picture goes before the second decode starts, so the two are never held together.
    m.release();
    return imdecodeChecked(bytes, cv::IMREAD_GRAYSCALE);
}

cv::Mat grayOfBgraSync(cv::Mat& bgra) {
    // Must come before the conversion, which ignores alpha: a fully transparent black pixel would
    // otherwise become grey 0 instead of 255.
    MatExt::compositeAlphaOnWhite(bgra);
    cv::Mat gray;
    cv::cvtColor(bgra, gray, cv::COLOR_BGRA2GRAY);
    return gray;
}

QCoro::Task<cv::Mat> decodeImage(QByteArray bytes) {
    auto task1 = runOnWorker([bytes]() { return decodeImageSync(bytes); });
    co_return co_await std::move(task1);
}

cv::Size paperSizeInDots(double dotsPerMM, double widthMm, double heightMm) {
    const double w = std::ceil(widthMm * dotsPerMM);
    const double h = std::ceil(heightMm * dotsPerMM);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // It has to precede the casts, since converting an out-of-range double to int is undefined. At
    // 8 dots per mm, 40.1 mm gives 320.8 and so 321 dots.
    if (!(w >= 1 && h >= 1 && w <= 1 << 20 && h <= 1 << 20)) {
        throw std::invalid_argument("paper size in dots out of range: " + std::to_string(w) + " x " +
                                    std::to_string(h));
    }
    return cv::Size(static_cast<int>(w), static_cast<int>(h));
}

cv::Mat resizeToFitPaperSync(const cv::Mat& mat, double dotsPerMM, double widthMm, double heightMm) {
    const cv::Size target = paperSizeInDots(dotsPerMM, widthMm, heightMm);
    NPLogger::trace(QStringLiteral("目标压缩的图片大小: %1 * %2").arg(target.width).arg(target.height));
    if (mat.cols == target.width && mat.rows == target.height) {
        NPLogger::trace(QStringLiteral("图片尺寸已经符合要求，无需压缩"));
        return mat;
    }
    cv::Mat out;
    // Width and height are scaled independently, so a picture of other proportions is stretched,
    // not padded or cropped.
    cv::resize(mat, out, target, 0, 0, cv::INTER_LINEAR);
    return out;
}

QCoro::Task<cv::Mat> resizeToFitPaper(cv::Mat mat, double dotsPerMM, double widthMm, double heightMm) {
    // The capture copies only the matrix header: it keeps the pixels alive for the worker but
    // shares them, so nobody may write to them until the task is done.
    auto task2 = runOnWorker([src = mat, dotsPerMM, widthMm, heightMm]() {
        return resizeToFitPaperSync(src, dotsPerMM, widthMm, heightMm);
    });
    co_return co_await std::move(task2);
}

QByteArray encodeImageSync(const cv::Mat& mat, const QString& extension) {
    cv::Mat bgra;
    cv::cvtColor(mat, bgra, cv::COLOR_GRAY2BGRA);
    for (int y = 0; y < bgra.rows; ++y) {
        auto* p = bgra.ptr<uchar>(y);
        for (int x = 0; x < bgra.cols; ++x, p += 4) {
            // Only exact white becomes transparent; grey 254 stays fully opaque. Looking at one
            // channel is enough, as B, G and R are equal after the grey conversion.
            p[3] = p[0] == 255 ? 0 : 255;
        }
    }
    const std::string ext = extension.toStdString();
    cv::Mat toWrite = bgra;
    if (extension != QStringLiteral(".png")) {
        cv::cvtColor(bgra, toWrite, cv::COLOR_BGRA2BGR);
    }
    std::vector<uchar> buf;
    if (!ImageCodecs::encode(ext, toWrite, buf)) {
        throw std::runtime_error("cannot encode picture as " + ext);
    }
    return QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(buf.size()));
}

QCoro::Task<QByteArray> encodeImage(cv::Mat mat, QString extension) {
    auto task3 = runOnWorker([src = mat, extension]() { return encodeImageSync(src, extension); });
    co_return co_await std::move(task3);
}

QByteArray pngBytesSync(const cv::Mat& mat) {
    std::vector<uchar> buf;
    if (!ImageCodecs::encode(".png", mat, buf)) {
        throw std::runtime_error("cannot encode picture as .png");
    }
    return QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(buf.size()));
}

void warmUpSync() {
    // Four channels are chosen so that the run passes through the banded alpha path as well as the
    // grey conversion, the resize and the PNG encoder.
    const cv::Mat page(512, 512, CV_8UC4, cv::Scalar::all(255));
    const cv::Mat gray = MatExt::toPrintableGraySync(page);
    cv::Mat small;
    cv::resize(gray, small, cv::Size(200, 300), 0, 0, cv::INTER_LINEAR);
    (void)pngBytesSync(small);
}

}  // namespace CvImageUtils

namespace MatExt {

cv::Mat ensure8UC4(const cv::Mat& mat) {
    if (mat.type() == CV_8UC4) {
        return mat;
    }
    cv::Mat out;
    if (mat.type() == CV_16UC4) {
        // Results are rounded and saturated: 65535 / 256 = 255.996 ends as 255, and a 16-bit alpha
        // of 100 ends as 0, which later counts as fully transparent.
        mat.convertTo(out, CV_8UC4, 1.0 / 256.0);
    } else {
        mat.convertTo(out, CV_8UC4);
    }
    return out;
}

cv::Mat grayOfFourChannels(const cv::Mat& mat) {
    CV_Assert(mat.channels() == 4);
    cv::Mat gray(mat.rows, mat.cols, CV_8UC1);
    // Also keeps a width of 0 out of the division below.
    if (gray.empty()) {
        return gray;
    }
    // Bands of about 1 MiB of 8-bit four-channel pixels, reused from band to band.
    constexpr qint64 kBandBytes = qint64(1) << 20;
    // A width of 2000 takes 8000 bytes a row, giving 1048576 / 8000 = 131 rows a band. Rows wider
    // than 262144 pixels would give 0, so the lower bound of 1 keeps the loop advancing.
    const int bandRows = int(std::clamp<qint64>(kBandBytes / (qint64(mat.cols) * 4), 1, std::max(mat.rows, 1)));
    cv::Mat bgra;
    for (int top = 0; top < mat.rows; top += bandRows) {
        const cv::Range rows(top, std::min(mat.rows, top + bandRows));
        const cv::Mat band = mat.rowRange(rows);
        if (band.type() == CV_8UC4) {
            band.copyTo(bgra);  // the caller's pixels stay as they are
        } else {
            bgra = ensure8UC4(band);
        }
        compositeAlphaOnWhite(bgra);
        cv::Mat grayBand = gray.rowRange(rows);
        cv::cvtColor(bgra, grayBand, cv::COLOR_BGRA2GRAY);
        // `cvtColor` would allocate a new matrix if size or type did not fit, leaving this part of
        // `gray` unfilled; the check proves that it wrote in place.
        CV_Assert(grayBand.data == gray.ptr(rows.start));
    }
    return gray;
}

cv::Mat& compositeAlphaOnWhite(cv::Mat& mat) {
    CV_Assert(mat.type() == CV_8UC4);
    for (int y = 0; y < mat.rows; ++y) {
        auto* p = mat.ptr<uchar>(y);
        for (int x = 0; x < mat.cols; ++x, p += 4) {
            // Partly transparent pixels are not blended: black with alpha 1 stays black.
            if (p[3] == 0) {
                p[0] = p[1] = p[2] = 255;
            }
        }
    }
    return mat;
}

cv::Mat toPrintableGraySync(const cv::Mat& mat) {
    const int ch = mat.channels();
    if (ch == 4) {
        return grayOfFourChannels(mat);
    }
    if (ch == 1) {
        if (mat.depth() == CV_8U) {
            return mat;
        }
        cv::Mat out;
        mat.convertTo(out, CV_8U);
        return out;
    }
    if (ch == 3) {
        cv::Mat bgr = mat;
        if (mat.type() != CV_8UC3) {
            // The new type makes `bgr` allocate its own buffer, so `mat` is left alone. Values are
            // not scaled, and those above 255 saturate to 255.
            mat.convertTo(bgr, CV_8UC3);
        }
        cv::Mat gray;
        cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
        return gray;
    }
    throw UnsupportedImageError("Unsupported image channels: " + std::to_string(ch));
}

QCoro::Task<cv::Mat> toPrintableGray(cv::Mat mat) {
    auto task4 = runOnWorker([src = mat]() { return toPrintableGraySync(src); });
    co_return co_await std::move(task4);
}

cv::Mat ownPixels(cv::Mat result, const cv::Mat& source) {
    // `datastart` marks the beginning of the whole underlying buffer, so a view of some rows or
    // columns of `source` is recognised as sharing as well.
    if (!result.empty() && !source.empty() && result.datastart == source.datastart) {
        return result.clone();
    }
    return result;
}

}  // namespace MatExt

namespace NpFileImageExt {

QCoro::Task<NpFileImage> fromCvMat(cv::Mat mat) {
    const int w = mat.cols;
    const int h = mat.rows;
    auto task5 = CvImageUtils::encodeImage(mat, QStringLiteral(".png"));
    QByteArray png = co_await std::move(task5);
    co_return NpFileImage{png, w, h, NpFileImageType::png};
}

QCoro::Task<NpFileImage> fromOriginalCvMat(cv::Mat mat) {
    const int w = mat.cols;
    const int h = mat.rows;
    // Goes to `pngBytesSync` rather than `encodeImage`, which expects one channel and would turn
    // white transparent.
    auto task6 = runOnWorker([src = mat]() { return CvImageUtils::pngBytesSync(src); });
    QByteArray png = co_await std::move(task6);
    co_return NpFileImage{png, w, h, NpFileImageType::png};
}

}  // namespace NpFileImageExt

}  // namespace qp
