// Where and how one dithered image is placed on the paper.
#pragma once

#include "norvo_printer/dithers/dither_alg.h"

#include <QPointF>
#include <QSizeF>

#include <memory>
#include <stdexcept>

namespace qp {

// Millimetres; the print pipeline reads the offset only.
struct ImageOnPaperSetting {
    ImageOnPaperSetting(QPointF offset, QSizeF size, std::shared_ptr<DitherAlg> ditherAlg)
        : offset(offset), size(size), ditherAlg(std::move(ditherAlg))
    {
        if (!this->ditherAlg)
            throw std::invalid_argument("ImageOnPaperSetting needs a dither algorithm");
    }
    QPointF offset;
    QSizeF size;
    std::shared_ptr<DitherAlg> ditherAlg;
};

} // namespace qp
