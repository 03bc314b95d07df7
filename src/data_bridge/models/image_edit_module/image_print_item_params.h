// Where a picture lies on the paper, in millimetres.
#pragma once

#include <QHashFunctions>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace qp {

struct ImagePrintItemParams {
    QSizeF printSizeOnPaperInMM;
    QPointF printOffsetOnPaperInMM;
    int circleFlag = 0;  // 1 on a circular label; carried along, not read back

    // The offset replaced; the size the given one or a copy of the current one; the flag kept.
    ImagePrintItemParams copyWith(const QPointF& offset,
                                  std::optional<QSizeF> printSizeOnPaperInMM = std::nullopt) const {
        return ImagePrintItemParams{printSizeOnPaperInMM ? *printSizeOnPaperInMM : QSizeF(this->printSizeOnPaperInMM),
                                    offset, circleFlag};
    }

    QString toString() const {
        return QStringLiteral(
                   "ImagePrintItemParams{printSizeOnPaperInMM: Size(%1, %2), printOffsetOnPaperInMM: Offset(%3, %4)}")
            .arg(printSizeOnPaperInMM.width())
            .arg(printSizeOnPaperInMM.height())
            .arg(printOffsetOnPaperInMM.x())
            .arg(printOffsetOnPaperInMM.y());
    }

    // Size and offset compared exactly; the circle flag takes part in neither equality nor hash.
    bool operator==(const ImagePrintItemParams& o) const {
        return printSizeOnPaperInMM.width() == o.printSizeOnPaperInMM.width() &&
               printSizeOnPaperInMM.height() == o.printSizeOnPaperInMM.height() &&
               printOffsetOnPaperInMM.x() == o.printOffsetOnPaperInMM.x() &&
               printOffsetOnPaperInMM.y() == o.printOffsetOnPaperInMM.y();
    }
};

inline size_t qHash(const ImagePrintItemParams& p, size_t seed = 0) {
    // +0.0 for -0.0 so that equal values hash equally.
    auto h = [](double v) { return v == 0 ? 0.0 : v; };
    return qHashMulti(seed, h(p.printSizeOnPaperInMM.width()), h(p.printSizeOnPaperInMM.height()),
                      h(p.printOffsetOnPaperInMM.x()), h(p.printOffsetOnPaperInMM.y()));
}

}  // namespace qp
