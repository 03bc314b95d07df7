// Base of the colour filters: their entry points keep colour, alpha and depth.
#pragma once

#include "norvo_picture/dithers/dither_alg.h"

namespace qp {

class ColorfulBaseFilter : public DitherAlg {
  public:
    // Decodes unchanged (colour, alpha, depth kept), resizes to the paper, runs the core routine.
    QCoro::Task<ImageAfterDither> getImageDitherResult(QByteArray imageBytes, QSizeF paperSize, int dotsPerMM) override;
    // Resizes the matrix to the paper without grey conversion and runs the core routine.
    QCoro::Task<ImageAfterDither> getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                              int dotsPerMM = 12) override;
};

}  // namespace qp
