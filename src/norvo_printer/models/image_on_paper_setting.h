#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <stdexcept>

#include "norvo_picture/dithers/dither_alg.h"

namespace qp {

// Where one dithered image sits on the paper (millimetres) and the algorithm that made its dots.
// All three are required. Equal when the offsets and sizes are equal (exact real comparison, so a
// NaN never compares equal) and the algorithm is the very same object.
struct ImageOnPaperSetting {
    ImageOnPaperSetting(QPointF offset, QSizeF size, std::shared_ptr<DitherAlg> ditherAlg)
        : offset(offset), size(size), ditherAlg(std::move(ditherAlg)) {
        if (!this->ditherAlg) throw std::invalid_argument("ImageOnPaperSetting needs a dither algorithm");
    }

    QPointF offset;
    QSizeF size;
    std::shared_ptr<DitherAlg> ditherAlg;

    // "ImageOnPaperSetting{offset: Offset(1.0, 2.0), size: Size(30.0, 20.0), ditherAlg: 标准算法}"
    QString toString() const;

    friend bool operator==(const ImageOnPaperSetting& a, const ImageOnPaperSetting& b) {
        return a.offset.x() == b.offset.x() && a.offset.y() == b.offset.y() && a.size.width() == b.size.width() &&
               a.size.height() == b.size.height() && a.ditherAlg == b.ditherAlg;
    }
};

size_t qHash(const ImageOnPaperSetting& s, size_t seed = 0);

}  // namespace qp
