// One fuzz input for the stored form of the dithering algorithms: the bytes parsed as an outside JSON
// document and read with fromModelJson. A stored form that reads must write a form that reads back
// and writes out unchanged, and must run on a small picture, failing only with std::invalid_argument
// for parameters it cannot run with. Reading may fail with the errors the stored form names (type
// errors; std::invalid_argument for an unknown type and for kernels and palettes that cannot be built).
#pragma once

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>

#include "fluxon_component/values/outside_json.h"
#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "support/event_loop.h"

namespace qp::fuzz {

// A 12 x 9 picture with colour, a gradient and transparent pixels.
inline cv::Mat ditherFuzzPicture() {
    cv::Mat picture(9, 12, CV_8UC4);
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            picture.at<cv::Vec4b>(y, x) =
                cv::Vec4b(uchar(x * 21), uchar(y * 28), uchar((x + y) * 12), x == y ? 0 : 255);
        }
    }
    return picture;
}

// Returns false when a stored form did not survive a write and a read, or a run gave no picture.
inline bool readDitherStoredForm(const uint8_t* data, size_t size) {
    const auto document = OutsideJson::parse(std::string_view(reinterpret_cast<const char*>(data), size), false);
    if (document.is_discarded()) {
        return true;
    }
    std::unique_ptr<DitherAlg> alg;
    try {
        alg = DitherSerializableUtil::fromModelJson(document);
    } catch (const DitherConfigTypeError&) {
        return true;
    } catch (const std::invalid_argument&) {
        return true;  // an unknown type, or a kernel or palette the algorithm cannot be built with
    }
    const std::string written = DitherAlgTypeExt::toModelJson(*alg).dump();
    const auto again = DitherSerializableUtil::fromModelJson(nlohmann::ordered_json::parse(written));
    if (DitherAlgTypeExt::toModelJson(*again).dump() != written) {
        return false;
    }
    try {
        const ImageAfterDither result =
            test::await(alg->getImageDitherResultFromMat(ditherFuzzPicture(), QSizeF(1, 1), 10));
        const int channels = result.mat().channels();
        return !result.mat().empty() && result.mat().depth() == CV_8U && channels != 2 && channels <= 4;
    } catch (const std::invalid_argument&) {
        return true;
    }
}

}  // namespace qp::fuzz
