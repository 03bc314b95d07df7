/*
 * Turns an 8-bit grey picture into pure black and white by error diffusion: each pixel becomes 0
 * or 255, and the rounding error is shared among neighbours not yet visited. A kernel, built from
 * a weight matrix or from JSON, is flattened into a list of taps, and diffuseAll walks the picture
 * row by row, changing the buffer in place. Visiting order matters, because a pixel is compared
 * with the threshold only after earlier pixels have added their shares to it. The dither class at
 * the end packs an OpenCV picture into bytes, has a worker diffuse them and wraps the result.
 */
#include "norvo_printer/dithers/error_diffusion.h"

#include "norvo_printer/dithers/dither_errors.h"
#include "norvo_printer/dithers/dither_json.h"
#include "norvo_printer/utils/worker.h"

#include <algorithm>
#include <stdexcept>

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// Rounds towards minus infinity, where C++ division truncates towards zero. For p = -7 and d = 2,
// q starts at -3 with a remainder and differing signs, so it drops to -4. That matches -7 >> 1, so
// dividing kernels round the same way as shifting ones. d must not be zero.
inline int64_t floorDiv(int64_t p, int64_t d) {
    int64_t q = p / d;
    if ((p % d != 0) && ((p < 0) != (d < 0))) {
        --q;
    }
    return q;
}

inline uint8_t clampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Rows may differ in length or be empty, since later code goes by each row's own size. A matrix
// without rows also passes here; fromJson refuses it afterwards.
KernelMatrix readMatrix(const Json& value) {
    if (!value.is_array()) {
        throw DitherConfigTypeError("type error: \"matrix\" must be a list of lists of integers");
    }
    KernelMatrix m;
    m.reserve(value.size());
    for (const auto& row : value) {
        if (!row.is_array()) {
            throw DitherConfigTypeError("type error: \"matrix\" must be a list of lists of integers");
        }
        std::vector<int> r;
        r.reserve(row.size());
        for (const auto& w : row) {
            r.push_back(DitherJson::intOf(w, "\"matrix\" weight"));
        }
        m.push_back(std::move(r));
    }
    return m;
}

Json matrixJson(const KernelMatrix& matrix) {
    Json rows = Json::array();
    for (const auto& row : matrix) {
        Json r = Json::array();
        for (int w : row) {
            r.push_back(w);
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// Share of an error for one tap, looked up: every error lies in -255..255, so each tap's shares are
// computed once per picture (exactly as the share rule says) and the pixel loop only adds and clamps.
struct ShareTable {
    std::vector<int32_t> values;  // taps x 511
    // Points at the entry for error 0 in the middle of tap k's 511 entries, so the result is
    // indexed directly with a signed error: [-255] is the tap's first entry and [255] its last.
    const int32_t* tap(size_t k) const { return values.data() + k * 511 + 255; }
};

// With shift set, divisor is a bit count, otherwise a real divisor; both ways round down. Weight 7
// with a shift of 4 gives 700 >> 4 = 43 for error 100, but -700 >> 4 = -44 for error -100. The
// divisor must have passed validateDivisor.
ShareTable makeShares(const std::vector<DiffusionTap>& taps, bool shift, int divisor) {
    ShareTable t;
    t.values.resize(taps.size() * 511);
    for (size_t k = 0; k < taps.size(); ++k) {
        for (int e = -255; e <= 255; ++e) {
            const int64_t product = taps[k].weight * e;
            int64_t share = shift ? (product >> divisor) : floorDiv(product, divisor);
            // Shares beyond +-511 clamp every target the same way; keep them in 32 bits.
            share = std::clamp<int64_t>(share, -1024, 1024);
            t.values[k * 511 + size_t(e + 255)] = static_cast<int32_t>(share);
        }
    }
    return t;
}

// Plain int is enough here, as table shares stay within +-1024; diffuse uses the 64-bit clampByte
// for its untabled shares.
inline uint8_t clampInt(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One row of pixels whose taps all stay inside the picture; N taps known at compile time (0: any).
template <int N>
void diffuseRun(uint8_t* row, int xBegin, int xEnd, int threshold, size_t nActive, const int64_t* offsets,
                const int32_t* const* shares) {
    // A non-zero N makes the inner loop's length a constant the compiler can unroll. N must then
    // equal nActive, which the switch in diffuseAll ensures.
    const size_t n = N > 0 ? size_t(N) : nActive;
    // Runs strictly left to right: the value read at x already holds the shares of pixels to its
    // left and in the rows above. offsets[k] and shares[k] describe the same tap.
    for (int x = xBegin; x < xEnd; ++x) {
        uint8_t* here = row + x;
        const int old = *here;
        const int now = old >= threshold ? 255 : 0;
        *here = static_cast<uint8_t>(now);
        const int err = old - now;  // a zero error adds zero shares: no branch needed
        for (size_t k = 0; k < n; ++k) {
            uint8_t* target = here + offsets[k];
            *target = clampInt(int(*target) + shares[k][err]);
        }
    }
}

void diffuseAll(uint8_t* px, int width, int height, int threshold, const std::vector<DiffusionTap>& taps,
                bool shift, int divisor) {
    // A matrix holding only zeros gives no taps, and the work shrinks to a plain threshold.
    if (taps.empty()) {
        for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) {
            px[i] = px[i] >= threshold ? 255 : 0;
        }
        return;
    }
    const ShareTable table = makeShares(taps, shift, divisor);
    // Both start at 0, so a kernel that reaches to one side only leaves the other side without a
    // margin.
    int minDx = 0;
    int maxDx = 0;
    for (const auto& t : taps) {
        minDx = std::min(minDx, t.dx);
        maxDx = std::max(maxDx, t.dx);
    }
    std::vector<size_t> active;
    std::vector<int64_t> offsets;
    std::vector<const int32_t*> shares;
    active.reserve(taps.size());
    // Splits the row so that only the margins pay for column checks. With taps from -2 to 2 and
    // width 10, xStart is 2 and xEnd is 8: columns 2 to 7 run unchecked. With width 3, both are 2
    // and the unchecked run is empty.
    const int xStart = std::min(width, -minDx);       // first column whose taps all stay inside
    const int xEnd = std::max(xStart, width - maxDx);  // first column past the inside run
    for (int y = 0; y < height; ++y) {
        active.clear();
        offsets.clear();
        shares.clear();
        // Drops taps that would land below the picture, so neither pixel routine has to check
        // rows. On the last row only taps with dy 0 remain. The offsets are relative to the
        // current pixel, in bytes of a packed buffer.
        for (size_t k = 0; k < taps.size(); ++k) {
            if (y + taps[k].dy < height) {
                active.push_back(k);
                offsets.push_back(int64_t(taps[k].dy) * width + taps[k].dx);
                shares.push_back(table.tap(k));
            }
        }
        uint8_t* row = px + int64_t(y) * width;
        const size_t nActive = active.size();
        // Same step as diffuseRun for the margin columns, where a tap may fall off the left or
        // right edge. Such a share is lost, not moved to another neighbour.
        auto checkedPixel = [&](int x) {
            const int old = row[x];
            const int now = old >= threshold ? 255 : 0;
            row[x] = static_cast<uint8_t>(now);
            const int err = old - now;
            if (err == 0) return;
            for (size_t i = 0; i < nActive; ++i) {
                const int tx = x + taps[active[i]].dx;
                if (tx < 0 || tx >= width) continue;
                uint8_t* target = row + x + offsets[i];
                *target = clampInt(int(*target) + shares[i][err]);
            }
        };
        int x = 0;
        for (; x < xStart; ++x) checkedPixel(x);
        // The cases cover the tap counts of the catalogue kernels on full rows, such as 4 for
        // Floyd-Steinberg and 12 for Stucki, and the shorter counts 7 and 2 near the bottom. Other
        // counts, such as Atkinson's 5 on the second-last row, take the general loop.
        switch (nActive) {
            case 2: diffuseRun<2>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            case 3: diffuseRun<3>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            case 4: diffuseRun<4>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            case 6: diffuseRun<6>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            case 7: diffuseRun<7>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            case 10: diffuseRun<10>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            case 12: diffuseRun<12>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data()); break;
            default: diffuseRun<0>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
        }
        // x still equals xStart, because diffuseRun received it by value; the tail therefore
        // resumes at xEnd.
        for (x = std::max(x, xEnd); x < width; ++x) checkedPixel(x);
    }
}

}  // namespace

// A shift count must lie in 0..30, whereas a real divisor may be anything but zero, negative
// values included.
void validateDivisor(int divisor, bool shifting) {
    if (shifting ? (divisor < 0 || divisor > 30) : divisor == 0) {
        throw std::invalid_argument("invalid diffusion divisor: " + std::to_string(divisor));
    }
}

// Skips zero weights and makes positions relative to the current pixel. For {{0, 0, 7}, {3, 5, 1}}
// and offset 1, weight 7 lands at dx 1, dy 0, and weights 3, 5 and 1 land at dx -1, 0 and 1 in the
// row below.
std::vector<DiffusionTap> diffusionTaps(const KernelMatrix& matrix, int startingOffset) {
    std::vector<DiffusionTap> taps;
    for (size_t i = 0; i < matrix.size(); ++i) {
        for (size_t j = 0; j < matrix[i].size(); ++j) {
            if (matrix[i][j] != 0) {
                taps.push_back({static_cast<int>(j) - startingOffset, static_cast<int>(i), matrix[i][j]});
            }
        }
    }
    return taps;
}

IErrorDiffusion IErrorDiffusion::fromDitherConfig(const KernelMatrix& matrix, int divisor, bool userShifting) {
    if (matrix.empty()) {
        throw std::invalid_argument("matrix must not be empty");
    }
    const auto& first = matrix.front();
    auto it = std::find_if(first.begin(), first.end(), [](int w) { return w != 0; });
    if (it == first.end()) {
        throw std::invalid_argument("the first matrix row must hold a non-zero weight");
    }
    validateDivisor(divisor, userShifting);
    IErrorDiffusion k;
    k.matrix = matrix;
    k.divisor = divisor;
    k.matrixHeight = static_cast<int>(matrix.size());
    k.matrixWidth = static_cast<int>(first.size());
    // Places the first non-zero weight one pixel to the right of the current one. In {0, 0, 0, 8,
    // 4} it sits in column 3, so the offset is 2 and the 8 gets dx = 3 - 2 = 1.
    k.startingOffset = static_cast<int>(it - first.begin()) - 1;
    k.userShifting = userShifting;
    return k;
}

// Takes the stored offset and dimensions as they are instead of deriving them from the matrix as
// fromDitherConfig does.
IErrorDiffusion IErrorDiffusion::fromJson(const Json& map) {
    DitherJson::requireObject(map, "\"_iErrorDiffusion\"");
    IErrorDiffusion k;
    auto m = map.find("matrix");
    if (m == map.end()) {
        throw DitherConfigTypeError("type error: \"matrix\" must be a list of lists of integers");
    }
    k.matrix = readMatrix(*m);
    k.divisor = DitherJson::readInt(map, "divisor");
    k.matrixHeight = DitherJson::readInt(map, "matrixHeight");
    k.matrixWidth = DitherJson::readInt(map, "matrixWidth");
    k.startingOffset = DitherJson::readInt(map, "startingOffset");
    k.userShifting = DitherJson::readBool(map, "userShifting");
    if (k.matrix.empty()) {
        throw std::invalid_argument("matrix must not be empty");
    }
    validateDivisor(k.divisor, k.userShifting);
    return k;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of keys in
// the output. The key names must match those fromJson reads.
Json IErrorDiffusion::toJson() const {
    Json j;
    j["matrix"] = matrixJson(matrix);
    j["divisor"] = divisor;
    j["matrixHeight"] = matrixHeight;
    j["matrixWidth"] = matrixWidth;
    j["startingOffset"] = startingOffset;
    j["userShifting"] = userShifting;
    return j;
}

// Spreads the error of a single pixel without a table, by the same share rule as makeShares.
// Targets beyond the left, right or bottom edge are skipped; y must not be negative, as there is
// no check against the top. The divisor must already be valid.
void IErrorDiffusion::diffuse(uint8_t* pixels, int width, int height, int x, int y, int error) const {
    for (size_t i = 0; i < matrix.size(); ++i) {
        for (size_t j = 0; j < matrix[i].size(); ++j) {
            const int64_t w = matrix[i][j];
            if (w == 0) continue;
            const int64_t tx = int64_t(x) + int64_t(j) - startingOffset;
            const int64_t ty = int64_t(y) + int64_t(i);
            if (tx < 0 || tx >= width || ty >= height) continue;
            const int64_t product = w * error;
            const int64_t share = userShifting ? (product >> divisor) : floorDiv(product, divisor);
            uint8_t& target = pixels[ty * width + tx];
            target = clampByte(int64_t(target) + share);
        }
    }
}

std::vector<uint8_t> IErrorDiffusion::diffuseImage(std::vector<uint8_t> bytes, int width, int height,
                                                   int threshold) const {
    // The sign tests come first because a negative side would turn into a huge number once cast to
    // size_t. A longer buffer is accepted, and its extra bytes come back unchanged.
    if (width < 0 || height < 0 || bytes.size() < size_t(width) * size_t(height)) {
        throw std::invalid_argument("pixel bytes shorter than width * height");
    }
    validateDivisor(divisor, userShifting);
    const auto taps = diffusionTaps(matrix, startingOffset);
    diffuseAll(bytes.data(), width, height, threshold, taps, userShifting, divisor);
    return bytes;
}

QCoro::Task<std::vector<uint8_t>> IErrorDiffusion::diffuseImageAsync(std::vector<uint8_t> bytes, int width,
                                                                     int height, int threshold) const {
    IErrorDiffusion kernel = *this;  // the worker gets its own copy of the kernel
    // The lambda is mutable so that the captured bytes can be moved into diffuseImage; in a const
    // lambda the std::move would silently copy them.
    auto task1 = runOnWorker([kernel = std::move(kernel), bytes = std::move(bytes), width, height,
                                    threshold]() mutable {
        return kernel.diffuseImage(std::move(bytes), width, height, threshold);
    });
    co_return co_await std::move(task1);
}

// --- catalogue kernels -----------------------------------------------------------------------------

IErrorDiffusion BaseErrorDiffusionDither::stuckiKernel() {
    // The weights add up to 42, the divisor, so apart from rounding and clamping the whole error
    // is passed on.
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}, 42, false);
}
IErrorDiffusion BaseErrorDiffusionDither::sierraLiteKernel() {
    // With shifting on, the 2 is a bit count: the weights add up to 4, which is 1 << 2.
    return IErrorDiffusion::fromDitherConfig({{0, 0, 2}, {1, 1, 0}}, 2, true);
}
IErrorDiffusion BaseErrorDiffusionDither::sierra3DKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}, 5, true);
}
IErrorDiffusion BaseErrorDiffusionDither::sierra2DKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 4, 3}, {1, 2, 3, 2, 1}}, 4, true);
}
IErrorDiffusion BaseErrorDiffusionDither::jarvisJudiceNinkeKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}, 48, false);
}
IErrorDiffusion BaseErrorDiffusionDither::floydSteinbergKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 7}, {3, 5, 1}}, 4, true);
}
IErrorDiffusion BaseErrorDiffusionDither::burksKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}}, 5, true);
}
IErrorDiffusion BaseErrorDiffusionDither::atkinsonKernel() {
    // The weights add up to 6 but are divided by 1 << 3 = 8, so only about three quarters of an
    // error is passed on: error 100 gives six shares of 12, 72 in all.
    return IErrorDiffusion::fromDitherConfig({{0, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}}, 3, true);
}

DitherParamsList BaseErrorDiffusionDither::getAlgParams() const {
    // setParams looks the value up under the same "threshold" key, so the two must change
    // together.
    return {DitherParamFace::make(QStringLiteral("阈值"), QStringLiteral("threshold"), 1, 255, 128, threshold)};
}

void BaseErrorDiffusionDither::setParams(const DitherParamsList& params) {
    DitherParamFace::applyInt(params, QStringLiteral("threshold"), threshold);
}

Json BaseErrorDiffusionDither::toJson() const {
    Json j;
    j["title"] = m_title.toStdString();
    j["threshold"] = threshold;
    j["_iErrorDiffusion"] = m_diffusion.toJson();
    return j;
}

// Reads everything into locals before touching a member, so a throw from any of the reads leaves
// the current settings whole.
void BaseErrorDiffusionDither::configFromJson(const Json& map) {
    DitherJson::requireObject(map);
    const std::string title = DitherJson::readString(map, "title");
    const int thr = DitherJson::readInt(map, "threshold");
    auto it = map.find("_iErrorDiffusion");
    if (it == map.end()) {
        throw DitherConfigTypeError("type error: \"_iErrorDiffusion\" must be an object");
    }
    IErrorDiffusion kernel = IErrorDiffusion::fromJson(*it);
    m_title = QString::fromStdString(title);
    threshold = thr;
    m_diffusion = std::move(kernel);
}

QCoro::Task<ImageAfterDither> BaseErrorDiffusionDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    if (mat.type() != CV_8UC1) {
        throw std::invalid_argument("error diffusion needs an 8-bit one-channel picture");
    }
    const int width = mat.cols;
    const int height = mat.rows;
    std::vector<uint8_t> bytes(size_t(width) * size_t(height));
    // Copies row by row because a cv::Mat may have padding between rows, while diffuseImage
    // expects packed ones. The caller's pixels stay untouched.
    for (int y = 0; y < height; ++y) {
        std::copy_n(mat.ptr<uint8_t>(y), width, bytes.data() + size_t(y) * size_t(width));
    }
    auto task2 = m_diffusion.diffuseImageAsync(std::move(bytes), width, height, threshold);
    std::vector<uint8_t> out = co_await std::move(task2);
    cv::Mat result(height, width, CV_8UC1);
    // A freshly allocated Mat has no gaps between rows, so one copy fills it.
    std::copy(out.begin(), out.end(), result.data);
    co_return ImageAfterDither(std::move(result));
}

}  // namespace qp
