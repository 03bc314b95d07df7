// OpenCV's picture decoding and encoding, loaded when the first picture is decoded or encoded.
//
// The codec library brings in over a hundred libraries of its own (TIFF, JPEG 2000, OpenEXR, GDAL, ...),
// which cost start-up time and memory in every process that links it. The calls here are OpenCV's own,
// reached through the library loaded on first use, so the pixels are exactly those a linked call gives.
#pragma once

#include <exception>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace qp::ImageCodecs {

// cv::imdecode. Throws std::runtime_error when the codec library cannot be loaded.
cv::Mat decode(cv::InputArray bytes, int flags);

// cv::imencode. Throws std::runtime_error when the codec library cannot be loaded.
bool encode(const std::string& extension, cv::InputArray image, std::vector<uchar>& bytes,
            const std::vector<int>& params = {});

// The exception as OpenCV's own error (cv::Exception), or null when it is another one. Told by the
// type's name rather than by a catch clause for the type, which would make the application library
// need OpenCV's type information, and so OpenCV's core library, as soon as it is loaded.
const cv::Exception* openCvError(const std::exception& error);

}  // namespace qp::ImageCodecs
