// One fuzz input for picture decoding from outside bytes: the grey decode of the dithering
// pipeline, the colour decode of the line-art filters and the size reading of the image page. A
// decode may fail with ImageDecodeError only; a grey result has one channel, a colour result three,
// and neither exceeds the decoding limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/imgcodecs.hpp>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/print_image_preparation.h"

namespace qp::fuzz {

// Returns false when a decoded picture broke one of the rules above.
inline bool decodePicture(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto withinLimit = [](const cv::Mat& m) {
        return m.rows > 0 && m.cols > 0 && qint64(m.rows) * qint64(m.cols) <= CvImageUtils::kMaxDecodedPixels;
    };
    try {
        const cv::Mat grey = CvImageUtils::decodeImageSync(bytes);
        if (grey.channels() != 1 || !withinLimit(grey)) {
            return false;
        }
    } catch (const ImageDecodeError&) {
    }
    try {
        const cv::Mat colour = CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_COLOR);
        if (colour.type() != CV_8UC3 || !withinLimit(colour)) {
            return false;
        }
    } catch (const ImageDecodeError&) {
    }
    try {
        const QSize size = PrinterImageUtil::getImageSizeSync(bytes);
        if (size.isEmpty() || qint64(size.width()) * size.height() > CvImageUtils::kMaxDecodedPixels) {
            return false;
        }
    } catch (const ImageDecodeError&) {
    }
    return true;
}

}  // namespace qp::fuzz
