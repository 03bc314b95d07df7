// Decoding, grey conversion, resizing and encoding helpers of the dithering pipeline.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <opencv2/core.hpp>
#include <stdexcept>

#include "norvo_picture/dithers/cv_decode_limits.h"
#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

// Picture bytes that cannot be decoded or that exceed the decoding limit.
class ImageDecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A matrix kind that a conversion does not support ("Unsupported image channels: 2").
class UnsupportedImageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

namespace CvImageUtils {

// Refuses, with ImageDecodeError, bytes whose picture size cannot be read from their header before
// decoding (formats not read by EncodedImageHeaderReader, cut or malformed headers), an empty size,
// a side beyond kMaxDecodedSide, more than kMaxDecodedPixels pixels, or more than kMaxDecodedBytes
// of decoded matrix.
void checkDecodeSize(const QByteArray& bytes);

// OpenCV imdecode with the size check; an undecodable picture, and any OpenCV error while
// decoding, fail with ImageDecodeError. IMREAD_GRAYSCALE always gives one channel and IMREAD_COLOR
// three, also for the formats whose decoders keep their own channel count (PFM, Radiance HDR).
cv::Mat imdecodeChecked(const QByteArray& bytes, int flags);

// Grey picture of encoded bytes, always one channel: four channels brought to 8 bits with fully
// transparent pixels white, then grey; one channel as decoded (any depth); 8-bit colour converted
// to grey; any other kind decoded again in grey mode.
cv::Mat decodeImageSync(const QByteArray& bytes);
QCoro::Task<cv::Mat> decodeImage(QByteArray bytes);
// The grey decodeImageSync gives for a four-channel picture: an 8-bit BGRA matrix (straight alpha)
// with fully transparent pixels made white, then grey. Changes `bgra`.
cv::Mat grayOfBgraSync(cv::Mat& bgra);

// The target size ceil(widthMm * dotsPerMM) x ceil(heightMm * dotsPerMM).
cv::Size paperSizeInDots(double dotsPerMM, double widthMm, double heightMm);

// The picture at the paper size in dots (bilinear); the same matrix when it already has that size.
cv::Mat resizeToFitPaperSync(const cv::Mat& mat, double dotsPerMM, double widthMm, double heightMm);
QCoro::Task<cv::Mat> resizeToFitPaper(cv::Mat mat, double dotsPerMM, double widthMm, double heightMm);

// Encoded bytes of a one-channel 8-bit matrix: white made transparent (PNG) or dropped alpha (other formats).
QByteArray encodeImageSync(const cv::Mat& mat, const QString& extension);
QCoro::Task<QByteArray> encodeImage(cv::Mat mat, QString extension);

// PNG bytes of any matrix OpenCV can write as PNG, encoded unchanged.
QByteArray pngBytesSync(const cv::Mat& mat);

// The first picture a process dithers pays for OpenCV's start (its worker threads, its choice of
// kernels: about 100 ms): a small picture through the first steps of a dithering, to be run on a
// worker while something else is waited for.
void warmUpSync();

}  // namespace CvImageUtils

namespace MatExt {

// 8-bit four-channel form: CV_8UC4 itself, CV_16UC4 scaled by 1/256, others converted unscaled.
cv::Mat ensure8UC4(const cv::Mat& mat);
// The 8-bit grey of a four-channel matrix of any depth, exactly as ensure8UC4, compositeAlphaOnWhite
// and BGRA2GRAY give it, worked a band of rows at a time: besides the grey result nothing the size
// of the picture is made, and `mat` is not changed.
cv::Mat grayOfFourChannels(const cv::Mat& mat);

// Every pixel with alpha 0 gets B = G = R = 255 (alpha kept), in place; returns the same matrix.
cv::Mat& compositeAlphaOnWhite(cv::Mat& mat);

// 8-bit grey: four channels composed on white; one channel itself (8-bit) or converted unscaled;
// three channels to grey; any other count fails with "Unsupported image channels: " + count.
// Unlike the composite step, this never changes `mat` (it works on a copy where it must write).
cv::Mat toPrintableGraySync(const cv::Mat& mat);
QCoro::Task<cv::Mat> toPrintableGray(cv::Mat mat);

// `result` itself, or a copy of it when it shares pixels with `source`: a step that may write into
// its input gets pixels of its own, and `source` stays as it is for whoever else reads it.
cv::Mat ownPixels(cv::Mat result, const cv::Mat& source);

}  // namespace MatExt

namespace NpFileImageExt {

// PNG record of a one-channel 8-bit matrix, white transparent.
QCoro::Task<NpFileImage> fromCvMat(cv::Mat mat);
// PNG record of any matrix OpenCV can write as PNG, encoded unchanged.
QCoro::Task<NpFileImage> fromOriginalCvMat(cv::Mat mat);

}  // namespace NpFileImageExt

}  // namespace qp
