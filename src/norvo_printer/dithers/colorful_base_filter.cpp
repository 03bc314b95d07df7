#include "norvo_printer/dithers/colorful_base_filter.h"

#include "norvo_printer/dithers/cv_image_utils.h"

#include <QElapsedTimer>

namespace qp {

QCoro::Task<ImageAfterDither> ColorfulBaseFilter::getImageDitherResult(QByteArray imageBytes, QSizeF paperSize,
                                                                       int dotsPerMM) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    ColorfulDitherUtil util(std::move(imageBytes));
    cv::Mat resized = co_await util.resizeImage(paperSize, dotsPerMM);
    ImageAfterDither result = co_await getImageFilterResultFromOriMat(std::move(resized));
    logTiming(name, timer.elapsed());
    co_return result;
}

QCoro::Task<ImageAfterDither> ColorfulBaseFilter::getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                                              int dotsPerMM) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    cv::Mat resized =
        co_await CvImageUtils::resizeToFitPaper(mat.clone(), dotsPerMM, paperSize.width(), paperSize.height());
    ImageAfterDither result = co_await getImageFilterResultFromOriMat(std::move(resized));
    logTiming(name, timer.elapsed());
    co_return result;
}

}  // namespace qp
