/*
 * Runs a picture through a dithering algorithm and moves the algorithm's parameters between its
 * fields, the slider records and the stored JSON. The picture entry points prepare a matrix
 * resized to the paper, await getImageFilterResultFromOriMat, which the derived class supplies,
 * and trace the time taken. The parameter methods walk paramFields(), so one table entry decides
 * how a field is shown, scaled, clamped and stored. DitherAlgUtil holds the picture bytes and
 * keeps the first decoded matrix for later reads.
 */
#include "norvo_picture/dithers/dither_alg.h"

#include <QElapsedTimer>
#include <algorithm>
#include <opencv2/imgcodecs.hpp>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/dither_json.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

void DitherAlg::logTiming(const QString& title, qint64 elapsedMs) {
    NPLogger::trace(QStringLiteral("cv_") + title + QStringLiteral("耗时: ") + QString::number(elapsedMs) +
                    QStringLiteral("ms"));
}

// The coroutine takes `util` by value, so the object stays in its frame while the tasks that point
// back to it are suspended.
QCoro::Task<ImageAfterDither> DitherAlg::ditherDecoded(std::unique_ptr<DitherAlgUtil> util, QSizeF paperSize,
                                                       int dotsPerMM) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    auto task1 = util->resizeImage(paperSize, dotsPerMM);
    cv::Mat resized = co_await std::move(task1);
    // This call goes through `this` after a suspension, which is why the algorithm must still be
    // alive here and not just when the task was created.
    auto task2 = getImageFilterResultFromOriMat(std::move(resized));
    ImageAfterDither result = co_await std::move(task2);
    logTiming(name, timer.elapsed());
    co_return result;
}

QCoro::Task<ImageAfterDither> DitherAlg::getImageDitherResult(QByteArray imageBytes, QSizeF paperSize, int dotsPerMM) {
    return ditherDecoded(std::make_unique<DitherAlgUtil>(std::move(imageBytes)), paperSize, dotsPerMM);
}

// The matrix goes straight into the cache of DitherAlgUtil, so decode() never runs, and with it
// the conversion to 8 bits; the caller has to pass 8-bit grey already.
QCoro::Task<ImageAfterDither> DitherAlg::getImageDitherResultFromGray(cv::Mat gray, QSizeF paperSize, int dotsPerMM) {
    return ditherDecoded(std::make_unique<DitherAlgUtil>(std::move(gray)), paperSize, dotsPerMM);
}

QCoro::Task<ImageAfterDither> DitherAlg::getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize, int dotsPerMM) {
    const QString name = title();
    QElapsedTimer timer;
    timer.start();
    // The caller's pixels are only read (on the worker, not copied on the calling thread); the
    // filter gets pixels of its own.
    auto task3 = runOnWorker([src = mat, paperSize, dotsPerMM]() {
        // Capturing `mat` copies the matrix header and shares the pixels, so the caller must not
        // write to them until this work has finished.
        cv::Mat gray = MatExt::toPrintableGraySync(src);
        cv::Mat fitted = CvImageUtils::resizeToFitPaperSync(gray, dotsPerMM, paperSize.width(), paperSize.height());
        return MatExt::ownPixels(std::move(fitted), src);
    });
    cv::Mat prepared = co_await std::move(task3);
    auto task4 = getImageFilterResultFromOriMat(std::move(prepared));
    ImageAfterDither result = co_await std::move(task4);
    logTiming(name, timer.elapsed());
    co_return result;
}

namespace {
// Rounds first and clamps second: with a range of 1 to 9, 9.6 becomes 10 and then 9, and NaN
// becomes 0 and then 1. std::clamp requires minValue not to exceed maxValue.
int roundedInRange(const DitherParamField& f, double value) {
    return std::clamp(DitherJson::roundToInt(value), DitherJson::truncToInt(f.minValue),
                      DitherJson::truncToInt(f.maxValue));
}
double realInRange(const DitherParamField& f, double value) { return std::clamp(value, f.minValue, f.maxValue); }
}  // namespace

// minValue, maxValue and defaultValue go out as the table has them because they are already slider
// numbers; only the field's own value needs the scale.
DitherParamsList DitherAlg::getAlgParams() const {
    DitherParamsList out;
    for (const DitherParamField& f : paramFields()) {
        if (f.shown != DitherParamField::Shown::slider) {
            continue;
        }
        double value = std::visit([this](auto m) { return static_cast<double>(this->*m); }, f.member);
        if (f.scale) {
            value = f.scale->toSlider(value);
        }
        out.push_back(DitherParamFace::make(QString::fromUtf8(f.name), QString::fromLatin1(f.key), f.minValue,
                                            f.maxValue, f.defaultValue, value, f.step));
    }
    return out;
}

// A field without a record in `params` keeps its present value, so a partial list changes just the
// parameters it names.
void DitherAlg::setParams(const DitherParamsList& params) {
    for (const DitherParamField& f : paramFields()) {
        if (f.shown == DitherParamField::Shown::storedOnly) {
            continue;
        }
        const DitherParams* p = DitherParamFace::find(params, QString::fromLatin1(f.key));
        if (!p) {
            continue;
        }
        const double v = p->currentValue;
        const bool clamped = f.stored == DitherParamField::Stored::inRange;
        if (const auto* m = std::get_if<int DitherAlg::*>(&f.member)) {
            // The two paths differ for fractions: 3.9 is stored as 4 by a clamped field (if its
            // range allows) and as 3 by the others.
            this->** m = clamped ? roundedInRange(f, v) : DitherJson::truncToInt(v);
        } else {
            // The scale is tested first because the field holds the stored number, not the one the
            // slider shows.
            this->*std::get<double DitherAlg::*>(f.member) = f.scale   ? f.scale->fromSlider(v)
                                                             : clamped ? realInRange(f, v)
                                                                       : v;
        }
    }
}

nlohmann::ordered_json DitherAlg::toJson() const {
    // Starting from an explicit object makes an empty table give {} and not null, which
    // fromModelJson would reject as a config.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    if (const char* title = storedTitle()) {
        j["title"] = title;
    }
    for (const DitherParamField& f : paramFields()) {
        // The member's type picks the JSON kind: an int is written as an integer and a double as a
        // real, even 1.0. The strict readers in readConfig depend on that difference.
        std::visit([&](auto m) { j[f.keyInStore()] = this->*m; }, f.member);
    }
    return j;
}

// Fields are assigned one by one in table order, so when a reader throws, the fields before the
// bad one already hold their new values.
void DitherAlg::readConfig(const nlohmann::ordered_json& config) {
    using namespace DitherJson;
    using Stored = DitherParamField::Stored;
    for (const DitherParamField& f : paramFields()) {
        const char* key = f.keyInStore();
        // The table gives the default on the slider's scale while the config and the field use the
        // stored one, so it is converted before it can stand in for a missing value.
        const double fallback = f.scale ? f.scale->fromSlider(f.defaultValue) : f.defaultValue;
        if (const auto* m = std::get_if<int DitherAlg::*>(&f.member)) {
            switch (f.stored) {
                case Stored::required:
                    this->** m = readInt(config, key);
                    break;
                case Stored::defaultWhenAbsent:
                    this->** m = readIntOr(config, key, truncToInt(fallback));
                    break;
                case Stored::inRange:
                    this->** m = roundedInRange(f, readNumberOr(config, key, fallback));
                    break;
                case Stored::anyNumber:
                    this->** m = roundToInt(readNumberOr(config, key, fallback));
                    break;
            }
        } else {
            double& field = this->*std::get<double DitherAlg::*>(f.member);
            switch (f.stored) {
                case Stored::required:
                    field = readReal(config, key);
                    break;
                case Stored::defaultWhenAbsent:
                    field = readRealOr(config, key, fallback);
                    break;
                case Stored::inRange:
                    field = realInRange(f, readNumberOr(config, key, fallback));
                    break;
                case Stored::anyNumber:
                    field = readNumberOr(config, key, fallback);
                    break;
            }
        }
    }
}

// The worker's lambda uses `this`, so the object must outlive the task. The returned matrix shares
// its pixels with the cached one.
QCoro::Task<cv::Mat> DitherAlgUtil::npCvMat() {
    if (!m_decoded) {
        auto task5 = runOnWorker([this, bytes = m_oriImageBytes]() { return decode(bytes); });
        cv::Mat decoded = co_await std::move(task5);
        // Another call may have filled the cache while this one was suspended; the first result is
        // kept so that later callers share one matrix.
        if (!m_decoded) {
            m_decoded = std::move(decoded);
        }
    }
    co_return *m_decoded;
}

QCoro::Task<cv::Mat> DitherAlgUtil::resizeImage(QSizeF paperSize, int dotsPerMM) {
    auto task6 = npCvMat();
    cv::Mat mat = co_await std::move(task6);
    auto task7 = CvImageUtils::resizeToFitPaper(mat, dotsPerMM, paperSize.width(), paperSize.height());
    co_return co_await std::move(task7);
}

cv::Mat DitherAlgUtil::decode(const QByteArray& bytes) const {
    cv::Mat gray = CvImageUtils::decodeImageSync(bytes);
    if (gray.depth() == CV_8U) {
        return gray;
    }
    // A deeper grey picture (16-bit PNG) keeps its tones in 8 bits.
    cv::Mat out;
    // Dividing by 256 maps 32768 to 128; 65535 gives 255.996, which rounds to 256 and is saturated
    // to 255. Other depths are not scaled, only rounded and saturated to 0..255.
    gray.convertTo(out, CV_8U, gray.depth() == CV_16U ? 1.0 / 256.0 : 1.0);
    return out;
}

// npCvMat reaches this through the virtual call, so caching and resizing work the same way on the
// unconverted matrix.
cv::Mat ColorfulDitherUtil::decode(const QByteArray& bytes) const {
    return CvImageUtils::imdecodeChecked(bytes, cv::IMREAD_UNCHANGED);
}

namespace DitherParamFace {

DitherParams make(const QString& name, const QString& key, double minValue, double maxValue, double defaultValue,
                  double currentValue, std::optional<double> step) {
    // The parameters have minValue before maxValue, but the struct declares maxValue first and is
    // filled by position. Both are doubles, so a swap here would compile silently.
    return DitherParams{name, key, maxValue, minValue, defaultValue, currentValue, step};
}

// The pointer refers into `params` and is valid only while that list exists and is not modified.
const DitherParams* find(const DitherParamsList& params, const QString& key) {
    for (const auto& p : params) {
        if (p.key == key) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace DitherParamFace

}  // namespace qp
