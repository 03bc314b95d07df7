// Classic error diffusion: one kernel engine and the eight catalogue kernels.
#pragma once

#include <cstdint>
#include <vector>

#include "norvo_picture/dithers/dither_alg.h"

namespace qp {

using KernelMatrix = std::vector<std::vector<int>>;

// An immutable diffusion kernel. Row 0 is the current pixel's row; `startingOffset` is the kernel
// column over the current pixel. With `userShifting` a share is (w * error) >> divisor, otherwise
// (w * error) / divisor as a real number; every update is clamped to 0..255 and truncated.
struct IErrorDiffusion {
    KernelMatrix matrix;
    int divisor = 1;
    int matrixHeight = 0;
    int matrixWidth = 0;
    int startingOffset = 0;
    bool userShifting = false;

    // Fails with "matrix must not be empty"; row 0 must hold a non-zero weight.
    static IErrorDiffusion fromDitherConfig(const KernelMatrix& matrix, int divisor, bool userShifting);
    // Every key required with exactly its JSON kind.
    static IErrorDiffusion fromJson(const nlohmann::ordered_json& map);
    nlohmann::ordered_json toJson() const;

    // Dithers a copy of the 8-bit bytes (row-major) in place order: rows top to bottom, left to right.
    std::vector<uint8_t> diffuseImage(std::vector<uint8_t> bytes, int width, int height, int threshold) const;
    // The same on a worker.
    QCoro::Task<std::vector<uint8_t>> diffuseImageAsync(std::vector<uint8_t> bytes, int width, int height,
                                                        int threshold) const;
    // Spreads `error` of pixel (x, y) onto its not yet visited neighbours.
    void diffuse(uint8_t* pixels, int width, int height, int x, int y, int error) const;

    bool operator==(const IErrorDiffusion&) const = default;
};

// The share of `error` that a tap of weight `weight` receives: (weight * error) >> divisor when shifting,
// otherwise weight * error / divisor rounded toward minus infinity.
int64_t diffusionShare(int64_t weight, int64_t error, bool shifting, int divisor);

// Rejects kernel settings that cannot run (shift counts outside 0..30, a zero divisor).
void validateDivisor(int divisor, bool shifting);

// The catalogue algorithm owning a kernel, a threshold and a stored title.
class BaseErrorDiffusionDither : public DitherAlg {
  public:
    BaseErrorDiffusionDither(IErrorDiffusion diffusion, QString title, int threshold = 128)
        : m_diffusion(std::move(diffusion)), m_title(std::move(title)), threshold(threshold) {}

    // Presets of the eight kernels.
    static IErrorDiffusion stuckiKernel();
    static IErrorDiffusion sierraLiteKernel();
    static IErrorDiffusion sierra3DKernel();
    static IErrorDiffusion sierra2DKernel();
    static IErrorDiffusion jarvisJudiceNinkeKernel();
    static IErrorDiffusion floydSteinbergKernel();
    static IErrorDiffusion burksKernel();
    static IErrorDiffusion atkinsonKernel();

    QString title() const override { return m_title; }
    std::span<const DitherParamField> paramFields() const override;
    // {"title", "threshold", "_iErrorDiffusion"}.
    nlohmann::ordered_json toJson() const override;
    // Replaces title, threshold and the whole kernel; every key required.
    void configFromJson(const nlohmann::ordered_json& map);
    void readConfig(const nlohmann::ordered_json& config) override { configFromJson(config); }

    QCoro::Task<ImageAfterDither> getImageFilterResultFromOriMat(cv::Mat mat) override;

    const IErrorDiffusion& diffusion() const { return m_diffusion; }

  private:
    IErrorDiffusion m_diffusion;
    QString m_title;

  public:
    int threshold = 128;
};

#define QP_ERROR_DIFFUSION_CLASS(Class, kernel, titleText)                                                   \
    class Class : public BaseErrorDiffusionDither {                                                          \
      public:                                                                                                \
        Class() : BaseErrorDiffusionDither(BaseErrorDiffusionDither::kernel(), QStringLiteral(titleText)) {} \
        static std::unique_ptr<Class> fromJson(const nlohmann::ordered_json& map) {                          \
            auto alg = std::make_unique<Class>();                                                            \
            alg->configFromJson(map);                                                                        \
            return alg;                                                                                      \
        }                                                                                                    \
    };

QP_ERROR_DIFFUSION_CLASS(StuckiDither, stuckiKernel, "Stucki")
QP_ERROR_DIFFUSION_CLASS(SierraLiteDither, sierraLiteKernel, "SierraLite")
QP_ERROR_DIFFUSION_CLASS(Sierra3dDither, sierra3DKernel, "Sierra3D")
QP_ERROR_DIFFUSION_CLASS(Sierra2dDither, sierra2DKernel, "Sierra2D")
QP_ERROR_DIFFUSION_CLASS(JarvisJudiceNinkeDither, jarvisJudiceNinkeKernel, "JarvisJudiceNinke")
QP_ERROR_DIFFUSION_CLASS(FloydSteinbergDither, floydSteinbergKernel, "FLoyd-Steinberg")
QP_ERROR_DIFFUSION_CLASS(BurksDither, burksKernel, "Burks")
QP_ERROR_DIFFUSION_CLASS(AtkinsonDither, atkinsonKernel, "Atkinson")

#undef QP_ERROR_DIFFUSION_CLASS

// One tap of a kernel: offset from the current pixel and weight.
struct DiffusionTap {
    int dx;
    int dy;
    int64_t weight;
};

// Non-zero taps of a kernel, in kernel order (rows, then columns).
std::vector<DiffusionTap> diffusionTaps(const KernelMatrix& matrix, int startingOffset);

// Each tap's share of every error a byte pixel can leave (-255..255), computed once per picture with
// diffusionShare, so that the pixel loop only adds and clamps. Shares beyond +-1024 clamp every
// target the same way and are kept at that size.
class DiffusionShareTable {
  public:
    DiffusionShareTable(const std::vector<DiffusionTap>& taps, bool shifting, int divisor);
    // Tap k's shares, indexed by the error (-255..255).
    const int32_t* tap(size_t k) const { return m_values.data() + k * 511 + 255; }

  private:
    std::vector<int32_t> m_values;  // taps x 511
};

// The walk of the diffusion engines: pixels top to bottom, left to right. `settle(x, y)` gives the
// pixel its final value and returns whether that left an error; then `spread(k, tx, ty)` hands tap k's
// share of the error to pixel (tx, ty), for every tap that lands inside the picture.
template <class Settle, class Spread>
void walkKernel(int width, int height, const std::vector<DiffusionTap>& taps, Settle&& settle, Spread&& spread) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!settle(x, y)) continue;
            for (size_t k = 0; k < taps.size(); ++k) {
                const int tx = x + taps[k].dx;
                const int ty = y + taps[k].dy;
                if (tx < 0 || tx >= width || ty >= height) continue;
                spread(k, tx, ty);
            }
        }
    }
}

}  // namespace qp
