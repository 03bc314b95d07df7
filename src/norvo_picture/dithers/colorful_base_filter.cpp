/*
 * Runs the colour filters' two entry points. Encoded bytes go to the shared decoding path with a
 * colour-keeping decoder, while a matrix is resized to the paper on the worker and then handed to
 * the filter's core routine.
 */
#include "norvo_picture/dithers/colorful_base_filter.h"

#include <QElapsedTimer>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

QCoro::Task<ImageAfterDither> ColorfulBaseFilter::getImageDitherResult(QByteArray imageBytes, QSizeF paperSize,
                                                                       int dotsPerMM) {
    return ditherDecoded(std::make_unique<ColorfulDitherUtil>(std::move(imageBytes)), paperSize, dotsPerMM);
}

QCoro::Task<ImageAfterDither> ColorfulBaseFilter::getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                                              int dotsPerMM) {
    // Taken before the first suspension, so the log carries the title this run began with.
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    // The caller's pixels are only read, on the worker; the filter gets pixels of its own.
    auto task3 = runOnWorker([src = mat, dotsPerMM, paperSize]() {
        cv::Mat fitted = CvImageUtils::resizeToFitPaperSync(src, dotsPerMM, paperSize.width(), paperSize.height());
        return MatExt::ownPixels(std::move(fitted), src);
    });
    cv::Mat resized = co_await std::move(task3);
    auto task4 = getImageFilterResultFromOriMat(std::move(resized));
    ImageAfterDither result = co_await std::move(task4);
    // The time spans both the resize and the filter, including any wait for the worker.
    logTiming(name, timer.elapsed());
    co_return result;
}

}  // namespace qp
