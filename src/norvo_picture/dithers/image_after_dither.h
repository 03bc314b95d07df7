// The result of every dithering algorithm: one matrix in printer dots.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSizeF>
#include <opencv2/core.hpp>

#include "norvo_picture/models/image_edit_module/np_file_image.h"

namespace qp {

// One channel, 8 bits (0 printed, 255 paper) for mono results; three or four 8-bit channels in
// blue-green-red(-alpha) order for colour results. The object takes the matrix over (no copy).
class ImageAfterDither {
  public:
    ImageAfterDither() = default;
    explicit ImageAfterDither(cv::Mat mat) : m_mat(std::move(mat)) {}

    const cv::Mat& mat() const { return m_mat; }
    int width() const { return m_mat.cols; }
    int height() const { return m_mat.rows; }
    QSizeF size() const { return QSizeF(m_mat.cols, m_mat.rows); }
    bool isGrayScale() const { return m_mat.channels() == 1; }

    // A new result around a deep copy of the matrix.
    ImageAfterDither copy() const { return ImageAfterDither(m_mat.clone()); }

    // Dot bytes of a one-channel result; more channels fail with "Only one channel image can get pots bytes".
    QCoro::Task<QByteArray> potsBytes() const;

    // PNG preview: one channel with white made transparent, otherwise the matrix encoded unchanged.
    QCoro::Task<NpFileImage> previewImage() const;

  private:
    cv::Mat m_mat;
};

}  // namespace qp
