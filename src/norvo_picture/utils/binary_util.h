// Packing of mono dither results into printer dot bytes, and the fixed-threshold binarisation.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <opencv2/core.hpp>

namespace qp {

class ImageAfterDither;

namespace BinaryUtil {

// Dot bytes of a one-channel matrix of any depth: rows of ceil(width / 8) bytes, top row first,
// leftmost dot in the most significant bit, a set bit for a value below 128, pad bits 0.
// A matrix with more than one channel fails with "Only one channel image can get pots bytes".
QByteArray binaryPotsBytesWithMat(const cv::Mat& mat);

// The same packing, done on the calling thread and handed back as a completed task.
QCoro::Task<QByteArray> binaryPotsBytesWithMatAsync(cv::Mat mat);

// Threshold at `threshold` (maximum 255, THRESH_BINARY) on a worker: above the threshold 255, else 0.
QCoro::Task<ImageAfterDither> binaryAsync(cv::Mat mat, int threshold);

// Cuts every row of a dot raster of `sourceWidth` dots down to its first `targetWidth` dots and packs
// the kept bits again, most significant first. Returns the bytes unchanged when targetWidth >= sourceWidth.
// Fewer than height * ceil(sourceWidth / 8) bytes fail with std::out_of_range.
QByteArray cropPotsBytesLeftJustify(int targetWidth, int height, const QByteArray& bytes, int sourceWidth);

}  // namespace BinaryUtil

}  // namespace qp
