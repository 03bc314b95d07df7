// Where and how one dithered image is placed on the paper.
#pragma once

#include <QPointF>
#include <QSizeF>

#include <memory>

namespace qp {

class DitherAlg;

// Millimetres; the print pipeline reads the offset only.
struct ImageOnPaperSetting {
    QPointF offset{};
    QSizeF size{};
    std::shared_ptr<DitherAlg> ditherAlg{};
};

} // namespace qp
