/*
 * Feeds a colour filter from encoded bytes, through a ColorfulDitherUtil, or from a ready matrix,
 * which is resized to the paper, filtered and timed.
 */
#include "norvo_printer/dithers/colorful_base_filter.h"

#include <QElapsedTimer>

#include "norvo_printer/dithers/cv_image_utils.h"

namespace qp {

QCoro::Task<ImageAfterDither> ColorfulBaseFilter::getImageDitherResult(QByteArray imageBytes, QSizeF paperSize,
                                                                       int dotsPerMM) {
    return ditherDecoded(std::make_unique<ColorfulDitherUtil>(std::move(imageBytes)), paperSize, dotsPerMM);
}

QCoro::Task<ImageAfterDither> ColorfulBaseFilter::getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                                              int dotsPerMM) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    // cv::Mat copies share their pixels, so the clone keeps later steps from changing the caller's
    // picture.
    auto task3 = CvImageUtils::resizeToFitPaper(mat.clone(), dotsPerMM, paperSize.width(), paperSize.height());
    cv::Mat resized = co_await std::move(task3);
    auto task4 = getImageFilterResultFromOriMat(std::move(resized));
    ImageAfterDither result = co_await std::move(task4);
    logTiming(name, timer.elapsed());
    co_return result;
}

}  // namespace qp
