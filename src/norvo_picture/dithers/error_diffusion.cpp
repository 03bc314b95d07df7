#include "norvo_picture/dithers/error_diffusion.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_json.h"
#include "norvo_picture/dithers/kernel_fields.h"
#include "norvo_picture/utils/worker.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

inline uint8_t clampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline uint8_t clampInt(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One row of pixels whose taps all stay inside the picture; N taps known at compile time (0: any).
template <int N>
void diffuseRun(uint8_t* row, int xBegin, int xEnd, int threshold, size_t nActive, const int64_t* offsets,
                const int32_t* const* shares) {
    const size_t n = N > 0 ? size_t(N) : nActive;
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

// Any kernel, any shape: every tap checked against the picture's edges near the borders.
void diffuseGeneral(uint8_t* px, int width, int height, int threshold, const std::vector<DiffusionTap>& taps,
                    bool shift, int divisor) {
    const DiffusionShareTable table(taps, shift, divisor);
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
    const int xStart = std::min(width, -minDx);        // first column whose taps all stay inside
    const int xEnd = std::max(xStart, width - maxDx);  // first column past the inside run
    for (int y = 0; y < height; ++y) {
        active.clear();
        offsets.clear();
        shares.clear();
        for (size_t k = 0; k < taps.size(); ++k) {
            if (y + taps[k].dy < height) {
                active.push_back(k);
                offsets.push_back(int64_t(taps[k].dy) * width + taps[k].dx);
                shares.push_back(table.tap(k));
            }
        }
        uint8_t* row = px + int64_t(y) * width;
        const size_t nActive = active.size();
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
        switch (nActive) {
            case 2:
                diffuseRun<2>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            case 3:
                diffuseRun<3>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            case 4:
                diffuseRun<4>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            case 6:
                diffuseRun<6>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            case 7:
                diffuseRun<7>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            case 10:
                diffuseRun<10>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            case 12:
                diffuseRun<12>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
                break;
            default:
                diffuseRun<0>(row, x, xEnd, threshold, nActive, offsets.data(), shares.data());
        }
        for (x = std::max(x, xEnd); x < width; ++x) checkedPixel(x);
    }
}

#if defined(__SSE2__)

// The usual kernel shape: the current row spreads onto its next one or two pixels, and the two rows below
// take taps within seven neighbouring columns. Such kernels (the whole catalogue among them) run through a
// loop whose only serial chain is pixel -> share -> next pixel:
//  - shares are looked up by pixel value (the threshold decides the error, so value -> share is a table);
//  - the current row's next two pixels are carried in registers;
//  - the taps of the two rows below live in one 16-byte register, row +1 in bytes 0..6 and row +2 in bytes
//    8..14, byte i standing for column x - left + i. An unsigned saturating add of the positive shares then a
//    saturating subtract of the negative ones is exactly "add, then clamp to 0..255" for each tap. Each step
//    the window slides one column: byte 0 (and 8) is final and goes back to its row, a new column comes in;
//  - rows are worked in a ring of four padded copies, so taps past the left, right or bottom edge land in
//    padding or in a row that is never written out, with no test per pixel;
//  - two rows are worked at once, the lower one kLag columns behind: by then every pixel it reads or loads
//    into its window has had all of the upper row's shares, so each target still sees its updates in the
//    order of a plain top-to-bottom, left-to-right walk, and the two serial chains overlap.
struct FastShape {
    int left = 0;           // columns the lower-row window reaches left of the pixel
    bool twoAhead = false;  // the current row has a tap two columns ahead
    bool twoBelow = false;  // a tap reaches two rows down
};

constexpr int kWindowColumns = 7;
// Columns the lower row trails: at least kWindowColumns and left + 2, and long enough that the bytes it loads
// were stored many steps before (a load spanning freshly stored bytes stalls until they reach the cache).
constexpr int kLag = 16;
constexpr int kRingPad = 16;

std::optional<FastShape> fastShape(const std::vector<DiffusionTap>& taps) {
    int minDx = 0;
    int maxDx = 0;
    FastShape shape;
    for (const auto& t : taps) {
        if (t.dy == 0) {
            if (t.dx != 1 && t.dx != 2) return std::nullopt;
            shape.twoAhead = shape.twoAhead || t.dx == 2;
        } else if (t.dy <= 2) {
            shape.twoBelow = shape.twoBelow || t.dy == 2;
            minDx = std::min(minDx, t.dx);
            maxDx = std::max(maxDx, t.dx);
        } else {
            return std::nullopt;
        }
    }
    shape.left = -minDx;
    if (maxDx + shape.left >= kWindowColumns) return std::nullopt;
    return shape;
}

inline int load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Per pixel value: the shares of the current row's two taps, and the lower rows' shares split into their
// positive and negative parts.
struct FastTables {
    std::array<int16_t, 256> ahead1{};
    std::array<int16_t, 256> ahead2{};
    std::array<uint8_t, 3 * 256> clamped{};  // clamped[v + 256] is v clamped to 0..255, v in -256..511
    alignas(16) std::array<std::array<uint8_t, 16>, 256> plus{};
    alignas(16) std::array<std::array<uint8_t, 16>, 256> minus{};

    FastTables(const std::vector<DiffusionTap>& taps, bool shift, int divisor, int threshold, int left) {
        for (int v = -256; v < 512; ++v) {
            clamped[size_t(v + 256)] = uint8_t(std::clamp(v, 0, 255));
        }
        for (int v = 0; v < 256; ++v) {
            const int err = v - (v >= threshold ? 255 : 0);
            for (const auto& t : taps) {
                const auto share = int(std::clamp<int64_t>(diffusionShare(t.weight, err, shift, divisor), -255, 255));
                if (t.dy == 0) {
                    (t.dx == 1 ? ahead1 : ahead2)[size_t(v)] = int16_t(share);
                } else {
                    const auto lane = size_t((t.dy - 1) * 8 + t.dx + left);
                    (share >= 0 ? plus : minus)[size_t(v)][lane] = uint8_t(std::abs(share));
                }
            }
        }
    }
};

// One row being worked: its pixels (each settled value replaces its pixel in place), the two rows below shifted by
// `left`, the sliding window over those and the current row's next two pixels.
struct RowCursor {
    uint8_t* row;
    uint8_t* below1;
    uint8_t* below2;
    __m128i window;
    unsigned here;
    unsigned next;
};

template <bool TwoAhead, bool TwoBelow>
class RowWalker {
  public:
    RowWalker(const FastTables& tables, int left, int width) : m_t(tables), m_left(left), m_width(width) {}

    RowCursor start(uint8_t* row, uint8_t* below1, uint8_t* below2) const {
        RowCursor c{row, below1 - m_left, below2 - m_left, {}, row[0], row[1]};
        c.window = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.below1)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.below2)));
        return c;
    }

    // Settles pixel x: its final value stays in the row (thresholded when the row is written out), its
    // shares go to the neighbours.
    __attribute__((always_inline)) void step(RowCursor& c, int x) const {
        const unsigned v = c.here;
        c.row[x] = uint8_t(v);
        // Unsigned sums (a share wraps, the sum lands in 0..767) keep the index math to one 32-bit add.
        c.here = m_t.clamped[256u + c.next + unsigned(m_t.ahead1[v])];
        c.next = TwoAhead ? m_t.clamped[256u + c.row[x + 2] + unsigned(m_t.ahead2[v])] : c.row[x + 2];

        __m128i w = c.window;
        w = _mm_adds_epu8(w, _mm_load_si128(reinterpret_cast<const __m128i*>(m_t.plus[v].data())));
        w = _mm_subs_epu8(w, _mm_load_si128(reinterpret_cast<const __m128i*>(m_t.minus[v].data())));
        c.below1[x] = uint8_t(_mm_cvtsi128_si32(w));
        if (TwoBelow) c.below2[x] = uint8_t(_mm_extract_epi16(w, 4));
        w = _mm_srli_si128(w, 1);
        w = _mm_insert_epi16(w, load16(c.below1 + x + kWindowColumns), 3);
        if (TwoBelow) w = _mm_insert_epi16(w, load16(c.below2 + x + kWindowColumns), 7);
        c.window = w;
    }

    // Writes the window's columns back once the row is done.
    void finish(RowCursor& c) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(c.below1 + m_width), c.window);
        if (TwoBelow) _mm_storel_epi64(reinterpret_cast<__m128i*>(c.below2 + m_width), _mm_srli_si128(c.window, 8));
    }

  private:
    const FastTables& m_t;
    int m_left;
    int m_width;
};

template <bool TwoAhead, bool TwoBelow>
void diffuseRows(uint8_t* px, int width, int height, int threshold, const std::vector<DiffusionTap>& taps, bool shift,
                 int divisor, int left) {
    const FastTables tables(taps, shift, divisor, threshold, left);
    const RowWalker<TwoAhead, TwoBelow> walker(tables, left, width);

    const size_t stride = size_t(width) + 2 * kRingPad;
    std::vector<uint8_t> ring(4 * stride);
    auto slot = [&](int y) { return ring.data() + size_t(y % 4) * stride + kRingPad; };
    auto store = [&](int y) {
        const uint8_t* settled = slot(y);
        uint8_t* out = px + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            out[x] = settled[x] >= threshold ? 255 : 0;
        }
    };
    int loaded = 0;  // rows copied into the ring so far
    for (int y = 0; y < height;) {
        // Rows y .. y + 3 may be touched by this pass; a row enters the ring once, before anything reaches it.
        for (; loaded < std::min(height, y + 4); ++loaded) {
            std::memcpy(slot(loaded), px + size_t(loaded) * size_t(width), size_t(width));
        }
        RowCursor upper = walker.start(slot(y), slot(y + 1), slot(y + 2));
        if (y + 1 == height || width <= kLag) {
            // One row alone: the last odd row, or rows too short to overlap.
            for (int x = 0; x < width; ++x) walker.step(upper, x);
            walker.finish(upper);
            store(y);
            y += 1;
            continue;
        }
        for (int x = 0; x < kLag; ++x) walker.step(upper, x);
        RowCursor lower = walker.start(slot(y + 1), slot(y + 2), slot(y + 3));
        for (int x = kLag; x < width; ++x) {
            walker.step(upper, x);
            walker.step(lower, x - kLag);
        }
        walker.finish(upper);
        for (int x = width - kLag; x < width; ++x) walker.step(lower, x);
        walker.finish(lower);
        store(y);
        store(y + 1);
        y += 2;
    }
}

#endif

void diffuseAll(uint8_t* px, int width, int height, int threshold, const std::vector<DiffusionTap>& taps, bool shift,
                int divisor) {
    if (taps.empty()) {
        for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i) {
            px[i] = px[i] >= threshold ? 255 : 0;
        }
        return;
    }
    if (width == 0 || height == 0) {
        return;
    }
#if defined(__SSE2__)
    if (const auto shape = fastShape(taps)) {
        using Rows = void (*)(uint8_t*, int, int, int, const std::vector<DiffusionTap>&, bool, int, int);
        constexpr Rows kRows[2][2] = {{diffuseRows<false, false>, diffuseRows<false, true>},
                                      {diffuseRows<true, false>, diffuseRows<true, true>}};
        kRows[shape->twoAhead][shape->twoBelow](px, width, height, threshold, taps, shift, divisor, shape->left);
        return;
    }
#endif
    diffuseGeneral(px, width, height, threshold, taps, shift, divisor);
}

}  // namespace

int64_t diffusionShare(int64_t weight, int64_t error, bool shifting, int divisor) {
    const int64_t product = weight * error;
    if (shifting) {
        return product >> divisor;
    }
    int64_t q = product / divisor;
    if ((product % divisor != 0) && ((product < 0) != (divisor < 0))) {
        --q;
    }
    return q;
}

void validateDivisor(int divisor, bool shifting) {
    if (shifting ? (divisor < 0 || divisor > 30) : divisor == 0) {
        throw std::invalid_argument("invalid diffusion divisor: " + std::to_string(divisor));
    }
}

DiffusionShareTable::DiffusionShareTable(const std::vector<DiffusionTap>& taps, bool shifting, int divisor)
    : m_values(taps.size() * 511) {
    for (size_t k = 0; k < taps.size(); ++k) {
        for (int e = -255; e <= 255; ++e) {
            const int64_t share = diffusionShare(taps[k].weight, e, shifting, divisor);
            m_values[k * 511 + size_t(e + 255)] = static_cast<int32_t>(std::clamp<int64_t>(share, -1024, 1024));
        }
    }
}

std::vector<DiffusionTap> diffusionTaps(const KernelMatrix& matrix, int startingOffset) {
    // A tap further sideways than any picture is wide never lands on a pixel. A stored offset may be
    // any int; leaving such taps out keeps the pixel arithmetic from overflowing.
    constexpr int64_t kReach = int64_t(1) << 24;
    std::vector<DiffusionTap> taps;
    for (size_t i = 0; i < matrix.size(); ++i) {
        for (size_t j = 0; j < matrix[i].size(); ++j) {
            const int64_t dx = int64_t(j) - startingOffset;
            if (matrix[i][j] != 0 && dx >= -kReach && dx <= kReach) {
                taps.push_back({static_cast<int>(dx), static_cast<int>(i), matrix[i][j]});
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
    k.startingOffset = static_cast<int>(it - first.begin()) - 1;
    k.userShifting = userShifting;
    return k;
}

IErrorDiffusion IErrorDiffusion::fromJson(const Json& map) {
    DitherJson::requireObject(map, "\"_iErrorDiffusion\"");
    IErrorDiffusion k;
    KernelFields::read(map, k, &IErrorDiffusion::userShifting, "userShifting");
    if (k.matrix.empty()) {
        throw std::invalid_argument("matrix must not be empty");
    }
    validateDivisor(k.divisor, k.userShifting);
    return k;
}

Json IErrorDiffusion::toJson() const {
    Json j;
    KernelFields::write(j, *this, &IErrorDiffusion::userShifting, "userShifting");
    return j;
}

void IErrorDiffusion::diffuse(uint8_t* pixels, int width, int height, int x, int y, int error) const {
    for (size_t i = 0; i < matrix.size(); ++i) {
        for (size_t j = 0; j < matrix[i].size(); ++j) {
            const int64_t w = matrix[i][j];
            if (w == 0) continue;
            const int64_t tx = int64_t(x) + int64_t(j) - startingOffset;
            const int64_t ty = int64_t(y) + int64_t(i);
            if (tx < 0 || tx >= width || ty >= height) continue;
            const int64_t share = diffusionShare(w, error, userShifting, divisor);
            uint8_t& target = pixels[ty * width + tx];
            target = clampByte(int64_t(target) + share);
        }
    }
}

std::vector<uint8_t> IErrorDiffusion::diffuseImage(std::vector<uint8_t> bytes, int width, int height,
                                                   int threshold) const {
    if (width < 0 || height < 0 || bytes.size() < size_t(width) * size_t(height)) {
        throw std::invalid_argument("pixel bytes shorter than width * height");
    }
    validateDivisor(divisor, userShifting);
    const auto taps = diffusionTaps(matrix, startingOffset);
    diffuseAll(bytes.data(), width, height, threshold, taps, userShifting, divisor);
    return bytes;
}

QCoro::Task<std::vector<uint8_t>> IErrorDiffusion::diffuseImageAsync(std::vector<uint8_t> bytes, int width, int height,
                                                                     int threshold) const {
    IErrorDiffusion kernel = *this;  // the worker gets its own copy of the kernel
    auto task1 =
        runOnWorker([kernel = std::move(kernel), bytes = std::move(bytes), width, height, threshold]() mutable {
            return kernel.diffuseImage(std::move(bytes), width, height, threshold);
        });
    co_return co_await std::move(task1);
}

// --- catalogue kernels -----------------------------------------------------------------------------

IErrorDiffusion BaseErrorDiffusionDither::stuckiKernel() {
    return IErrorDiffusion::fromDitherConfig({{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}, 42, false);
}
IErrorDiffusion BaseErrorDiffusionDither::sierraLiteKernel() {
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
    return IErrorDiffusion::fromDitherConfig({{0, 0, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 0}}, 3, true);
}

std::span<const DitherParamField> BaseErrorDiffusionDither::paramFields() const {
    static const DitherParamField fields[] = {
        {"threshold", "阈值", 1, 255, 128, std::nullopt, paramMember(&BaseErrorDiffusionDither::threshold)},
    };
    return fields;
}

Json BaseErrorDiffusionDither::toJson() const {
    Json j;
    j["title"] = m_title.toStdString();
    j.update(DitherAlg::toJson());
    j["_iErrorDiffusion"] = m_diffusion.toJson();
    return j;
}

void BaseErrorDiffusionDither::configFromJson(const Json& map) {
    DitherJson::requireObject(map);
    // Read into a copy, so that a stored form failing part-way leaves this algorithm as it was.
    BaseErrorDiffusionDither read = *this;
    read.m_title = QString::fromStdString(DitherJson::readString(map, "title"));
    read.DitherAlg::readConfig(map);
    auto it = map.find("_iErrorDiffusion");
    if (it == map.end()) {
        throw DitherConfigTypeError("type error: \"_iErrorDiffusion\" must be an object");
    }
    read.m_diffusion = IErrorDiffusion::fromJson(*it);
    *this = std::move(read);
}

QCoro::Task<ImageAfterDither> BaseErrorDiffusionDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    if (mat.type() != CV_8UC1) {
        throw std::invalid_argument("error diffusion needs an 8-bit one-channel picture");
    }
    // The worker dithers its own continuous copy in place and hands that copy back as the result.
    auto task2 = runOnWorker([kernel = m_diffusion, pixels = mat.clone(), threshold = threshold]() mutable {
        validateDivisor(kernel.divisor, kernel.userShifting);
        diffuseAll(pixels.data, pixels.cols, pixels.rows, threshold,
                   diffusionTaps(kernel.matrix, kernel.startingOffset), kernel.userShifting, kernel.divisor);
        return pixels;
    });
    cv::Mat result = co_await std::move(task2);
    co_return ImageAfterDither(std::move(result));
}

}  // namespace qp
