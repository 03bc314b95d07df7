/*
 * Turns a finished dither matrix into printer bytes or a preview picture, choosing by its channel
 * count.
 */
#include "norvo_picture/dithers/image_after_dither.h"

#include <stdexcept>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/utils/binary_util.h"

namespace qp {

QCoro::Task<QByteArray> ImageAfterDither::potsBytes() const {
    cv::Mat mat = m_mat;  // read before the first suspension; the task does not need `this` afterwards
    if (mat.channels() != 1) {
        // Thrown inside a coroutine, so it surfaces when the task is awaited.
        throw std::invalid_argument("Only one channel image can get pots bytes");
    }
    auto task1 = BinaryUtil::binaryPotsBytesWithMatAsync(mat);
    co_return co_await std::move(task1);
}

QCoro::Task<NpFileImage> ImageAfterDither::previewImage() const {
    // This local shares the pixels and keeps them alive if the result object goes first.
    cv::Mat mat = m_mat;
    if (mat.channels() == 1) {
        auto task2 = NpFileImageExt::fromCvMat(mat);
        co_return co_await std::move(task2);
    }
    auto task3 = NpFileImageExt::fromOriginalCvMat(mat);
    co_return co_await std::move(task3);
}

}  // namespace qp
