// The abstract dithering algorithm and its two entry points (encoded bytes or a decoded matrix).
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <optional>
#include <span>
#include <variant>

#include "norvo_picture/dithers/dither_params.h"
#include "norvo_picture/dithers/image_after_dither.h"

namespace qp {

class DitherAlg;
class DitherAlgUtil;

// A number the stored form holds on a scale of its own, which the slider shows on another: the
// field holds the stored number, the slider gets `toSlider` of it and gives `fromSlider` of its value.
struct DitherParamScale {
    double (*toSlider)(double stored);
    double (*fromSlider)(double sliderValue);
};

// One parameter of an algorithm, said once: its slider record, its field and its place in the stored form.
struct DitherParamField {
    // How a value is read. `required`: the stored value must be present with its JSON kind.
    // `defaultWhenAbsent`: an absent or null stored value gives the default. `inRange`: any stored
    // number (integer or real), the default when absent or null, and every slider value are clamped to
    // minValue..maxValue, integer fields rounded to the nearest whole number first. `anyNumber`: any
    // stored number, or the default (through the scale, if any) when absent or null, unclamped
    // (integer fields rounded); slider values are taken as `required` fields take them.
    enum class Stored { required, defaultWhenAbsent, inRange, anyNumber };
    // Where the parameter shows. `slider`: a slider record, set by its key. `byKey`: set by its key like
    // a slider's, but offered as no record. `storedOnly`: neither; kept in the stored form only.
    enum class Shown { slider, byKey, storedOnly };

    const char* key;
    const char* name;  // display text, UTF-8
    double minValue;
    double maxValue;
    double defaultValue;
    std::optional<double> step;  // absent: sliders step by 1
    // Integer fields take slider values truncated toward zero and are stored as JSON integers.
    std::variant<int DitherAlg::*, double DitherAlg::*> member;
    Stored stored = Stored::required;
    Shown shown = Shown::slider;
    const char* storedKey = nullptr;          // the stored form's key where it differs from the slider's
    const DitherParamScale* scale = nullptr;  // real fields only; absent: the slider shows the stored number

    const char* keyInStore() const { return storedKey ? storedKey : key; }
};

// The member of an algorithm class as a table entry.
template <typename A, typename T>
std::variant<int DitherAlg::*, double DitherAlg::*> paramMember(T A::*m) {
    return static_cast<T DitherAlg::*>(m);
}

// Every algorithm is a plain object with its parameters. A running task reads the object's parameters
// when it starts; the object must outlive the tasks it started.
class DitherAlg {
  public:
    virtual ~DitherAlg() = default;

    // Display title (written into the timing log lines).
    virtual QString title() const = 0;
    // The parameters as slider records, in display order; a new list on every call.
    virtual DitherParamsList getAlgParams() const;
    // Applies parameter values by key, the first record of a key counting; unknown keys are ignored and
    // only `inRange` fields are clamped.
    virtual void setParams(const DitherParamsList& params);
    // The "config" object of the stored form.
    virtual nlohmann::ordered_json toJson() const;
    // Sets the parameters from the "config" object of the stored form (type errors as DitherJson reads).
    virtual void readConfig(const nlohmann::ordered_json& config);
    // The algorithm's parameter table, in display and stored order; the four members above follow it.
    virtual std::span<const DitherParamField> paramFields() const { return {}; }
    // A "title" the stored form carries before the parameters (never read back); none by default.
    virtual const char* storedTitle() const { return nullptr; }

    // The core routine on a picture already at its final size.
    virtual QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) = 0;

    // Decodes the picture to grey once, resizes it to ceil(mm * dotsPerMM) dots and runs the core routine.
    virtual QCoro::Task<ImageAfterDither> getImageDitherResult(QByteArray imageBytes, QSizeF paperSize, int dotsPerMM);
    // Converts the matrix to printable grey, resizes it to the paper and runs the core routine.
    // The caller's matrix is not changed.
    virtual QCoro::Task<ImageAfterDither> getImageDitherResultFromMat(cv::Mat mat, QSizeF paperSize,
                                                                      int dotsPerMM = 12);
    // getImageDitherResult of a picture the caller already holds as 8-bit grey (what decoding its
    // bytes gives), for pictures made in this process: the same result without the coding.
    QCoro::Task<ImageAfterDither> getImageDitherResultFromGray(cv::Mat gray, QSizeF paperSize, int dotsPerMM);

  protected:
    DitherAlg() = default;
    DitherAlg(const DitherAlg&) = default;
    DitherAlg& operator=(const DitherAlg&) = default;

    // Trace line "cv_" + title + "耗时: " + ms + "ms".
    static void logTiming(const QString& title, qint64 elapsedMs);
    // The picture `util` decodes, resized to the paper, through the core routine; the time taken is traced.
    QCoro::Task<ImageAfterDither> ditherDecoded(std::unique_ptr<DitherAlgUtil> util, QSizeF paperSize, int dotsPerMM);
};

// Decodes the picture bytes once per entry-point call.
class DitherAlgUtil {
  public:
    explicit DitherAlgUtil(QByteArray oriImageBytes) : m_oriImageBytes(std::move(oriImageBytes)) {}
    // A picture already decoded (no bytes).
    explicit DitherAlgUtil(cv::Mat decoded) : m_decoded(std::move(decoded)) {}
    virtual ~DitherAlgUtil() = default;

    const QByteArray& oriImageBytes() const { return m_oriImageBytes; }

    // The decoded picture (decoded on the first read, on a worker).
    QCoro::Task<cv::Mat> npCvMat();
    // npCvMat resized to the paper in dots, or the matrix itself when it already has that size.
    QCoro::Task<cv::Mat> resizeImage(QSizeF paperSize, int dotsPerMM);

  protected:
    // 8-bit grey, fully transparent pixels white; deeper grey pictures scaled down to 8 bits.
    virtual cv::Mat decode(const QByteArray& bytes) const;

  private:
    QByteArray m_oriImageBytes;
    std::optional<cv::Mat> m_decoded;
};

// Decodes unchanged: colour, alpha and depth kept.
class ColorfulDitherUtil : public DitherAlgUtil {
  public:
    using DitherAlgUtil::DitherAlgUtil;

  protected:
    cv::Mat decode(const QByteArray& bytes) const override;
};

// Helpers for the parameter faces of the algorithms.
namespace DitherParamFace {

DitherParams make(const QString& name, const QString& key, double minValue, double maxValue, double defaultValue,
                  double currentValue, std::optional<double> step = std::nullopt);

// The first record with exactly this key, or none.
const DitherParams* find(const DitherParamsList& params, const QString& key);

}  // namespace DitherParamFace

}  // namespace qp
