/*
 * Replaces pixels by their nearest palette colour and spreads the per-channel error over
 * neighbours not yet visited. The filter's core routine brings the picture to 8 bits, packs its
 * rows and awaits the engine, which travels to the worker as JSON and is rebuilt there. The engine
 * then takes one of two walks with equal results: a table-driven one for three channels and byte
 * colours, and a general one. The filter keeps the palette beside the engine, and a base kernel
 * that configure must have set before applyPalette can rebuild from it.
 */
#include "norvo_picture/dithers/color_error_diffusion.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_json.h"
#include "norvo_picture/dithers/kernel_fields.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// The weights add up to 16, which is 1 << 4, matching the divisor 4 that is paired with shifting.
// The two leading zeros put the current pixel at column 1 of the first row.
const KernelMatrix kFloydSteinberg{{0, 0, 7}, {3, 5, 1}};

// Takes 64 bits so that a byte plus a large share cannot overflow before the bounds apply: -3
// gives 0 and 300 gives 255.
inline uint8_t clampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

ColorPalette readPalette(const Json& value) { return DitherJson::readIntTable(value, "palette", "value"); }

// Compares each colour's length with that of the first. The searches index colours with one shared
// channel count and no bounds check, so an uneven palette has to be stopped here.
void checkPalette(const ColorPalette& palette) {
    if (palette.empty()) {
        throw std::invalid_argument("palette must not be empty");
    }
    const size_t n = palette.front().size();
    for (const auto& c : palette) {
        if (c.size() != n) {
            throw std::invalid_argument("palette colors must share the same channel size");
        }
    }
}

// Three-channel palettes with byte values (every palette of this system): integer distances and
// per-tap share tables over the error range -255..255. Same results as the general loop.
void diffuseThreeChannels(uint8_t* px, int width, int height, int channels, const ColorPalette& palette,
                          const std::vector<DiffusionTap>& taps, bool shift, int divisor) {
    const size_t nColours = palette.size();
    // The colours lie back to back, colour c starting at 3 * c, which spares the search one
    // pointer hop per colour. Components after the third are dropped.
    std::vector<int> flat;
    flat.reserve(nColours * 3);
    for (const auto& c : palette) flat.insert(flat.end(), c.begin(), c.begin() + 3);
    const DiffusionShareTable shares(taps, shift, divisor);
    // Written by the pixel step and read by the tap step that follows for the same pixel; the two
    // lambdas have no other channel between them.
    int e0 = 0, e1 = 0, e2 = 0;
    walkKernel(
        width, height, taps,
        [&](int x, int y) {
            uint8_t* here = px + (int64_t(y) * width + x) * channels;
            const int p0 = here[0], p1 = here[1], p2 = here[2];
            // Above the largest possible distance, 3 * 255 * 255 = 195075, so the first colour is
            // accepted whatever the pixel.
            int best = 1 << 30;
            size_t bestIndex = 0;
            for (size_t c = 0; c < nColours; ++c) {
                const int* col = flat.data() + 3 * c;
                const int d0 = p0 - col[0], d1 = p1 - col[1], d2 = p2 - col[2];
                const int d = d0 * d0 + d1 * d1 + d2 * d2;
                if (d < best) {
                    best = d;
                    bestIndex = c;
                    // No later colour can beat distance 0, and an equal one would lose the tie
                    // anyway.
                    if (d == 0) break;
                }
            }
            const int* col = flat.data() + 3 * bestIndex;
            // Only three bytes are written, so a fourth channel such as alpha passes through
            // unchanged.
            here[0] = uint8_t(col[0]);
            here[1] = uint8_t(col[1]);
            here[2] = uint8_t(col[2]);
            e0 = p0 - col[0];
            e1 = p1 - col[1];
            e2 = p2 - col[2];
            // A distance of 0 means all three errors are 0, so this pixel has nothing to hand on.
            return best != 0;
        },
        [&](size_t k, int tx, int ty) {
            uint8_t* target = px + (int64_t(ty) * width + tx) * channels;
            // The table is indexed directly with the signed error, so the errors must stay within
            // -255..255. Byte pixels and byte colours guarantee that.
            const int32_t* table = shares.tap(k);
            // The clamp applies after every tap, so what exceeds the byte range is lost instead of
            // carried on: 250 plus a share of 10 stays at 255.
            target[0] = clampByte(int64_t(target[0]) + table[e0]);
            target[1] = clampByte(int64_t(target[1]) + table[e1]);
            target[2] = clampByte(int64_t(target[2]) + table[e2]);
        });
}

// Guards the table-driven walk. A component of 300 against a pixel of 0 would give the error -300,
// outside the share tables.
bool byteColours(const ColorPalette& palette) {
    for (const auto& c : palette)
        for (int v : c)
            if (v < 0 || v > 255) return false;
    return true;
}

}  // namespace

const ColorPalette& defaultColorPalette() {
    // Built on the first call and shared by reference afterwards. The components are only 0 or
    // 255, and reversing the channel order yields the same set of colours, so it suits
    // blue-green-red pixels too.
    static const ColorPalette palette{{0, 0, 0},   {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                      {0, 0, 255}, {255, 255, 0},   {255, 0, 255}, {0, 255, 255}};
    return palette;
}

IColorErrorDiffusion IColorErrorDiffusion::fromDitherConfig(const KernelMatrix& matrix, const ColorPalette& palette,
                                                            bool preserveAlpha) {
    if (matrix.empty()) {
        throw std::invalid_argument("matrix must not be empty");
    }
    checkPalette(palette);
    IColorErrorDiffusion k;
    k.matrix = matrix;
    k.palette = palette;
    k.matrixHeight = static_cast<int>(matrix.size());
    k.matrixWidth = static_cast<int>(matrix.front().size());
    // Fixed whatever the matrix is. Read as a shift, 4 stands for sixteenths.
    k.divisor = 4;
    k.useShifting = true;
    k.paletteChannels = static_cast<int>(palette.front().size());
    const auto& first = matrix.front();
    auto it = std::find_if(first.begin(), first.end(), [](int w) { return w != 0; });
    // The current pixel sits one column before the first non-zero weight of the top row: {0, 0, 7}
    // has it at index 2, giving 1. A top row of zeros also gives 1.
    k.startingOffset = it == first.end() ? 1 : static_cast<int>(it - first.begin()) - 1;
    k.preserveAlpha = preserveAlpha;
    return k;
}

// Checks run in a fixed order, palette before matrix, so a map lacking both reports the palette. A
// returned engine has passed the palette, matrix and divisor checks.
IColorErrorDiffusion IColorErrorDiffusion::fromJson(const Json& map) {
    DitherJson::requireObject(map, "\"_diffusion\"");
    IColorErrorDiffusion k;
    KernelFields::read(map, k, &IColorErrorDiffusion::useShifting, "useShifting");
    auto p = map.find("palette");
    if (p == map.end() || p->is_null()) {
        throw std::invalid_argument("palette must not be empty");
    }
    k.palette = readPalette(*p);
    checkPalette(k.palette);
    const int colourSize = static_cast<int>(k.palette.front().size());
    k.paletteChannels = DitherJson::readIntOr(map, "paletteChannels", colourSize);
    // May be smaller than the colour size, in which case only the leading components take part. A
    // larger count would make the search read past the end of a colour, for example 4 with
    // three-component colours.
    if (k.paletteChannels < 1 || k.paletteChannels > colourSize) {
        throw std::invalid_argument("palette colors must share the same channel size");
    }
    k.preserveAlpha = DitherJson::readBoolOr(map, "preserveAlpha", true);
    if (k.matrix.empty()) {
        throw std::invalid_argument("matrix must not be empty");
    }
    validateDivisor(k.divisor, k.useShifting);
    return k;
}

// diffuseImageAsync sends the engine through this form, so any member that affects the result must
// be written here and read back in fromJson.
Json IColorErrorDiffusion::toJson() const {
    Json j;
    KernelFields::write(j, *this, &IColorErrorDiffusion::useShifting, "useShifting");
    j["palette"] = DitherJson::intTableJson(palette);
    j["paletteChannels"] = paletteChannels;
    j["preserveAlpha"] = preserveAlpha;
    return j;
}

// The caller must supply at least paletteChannels values; nothing is checked here. The palette
// must not be empty, as index 0 is the result when no colour comes closer than the starting
// distance.
size_t IColorErrorDiffusion::nearestPaletteIndex(const int* pixel) const {
    int64_t best = int64_t(1) << 30;
    size_t bestIndex = 0;
    for (size_t c = 0; c < palette.size(); ++c) {
        const int* colour = palette[c].data();
        int64_t d = 0;
        for (int k = 0; k < paletteChannels; ++k) {
            // Widened before subtracting, because palette components are plain ints and not
            // limited to bytes in this general search.
            const int64_t diff = int64_t(pixel[k]) - colour[k];
            d += diff * diff;
        }
        if (d < best) {
            best = d;
            bestIndex = c;
            if (d == 0) break;
        }
    }
    return bestIndex;
}

std::vector<int> IColorErrorDiffusion::findNearestPaletteColor(const std::vector<int>& pixel) const {
    if (pixel.size() < size_t(paletteChannels)) {
        throw std::invalid_argument("image channels must be >= palette channels");
    }
    return palette[nearestPaletteIndex(pixel.data())];
}

// Takes the buffer by value, edits it in place and returns it, so a caller that moves its bytes in
// avoids a copy. Bytes beyond width * height * channels are accepted and left alone.
std::vector<uint8_t> IColorErrorDiffusion::diffuseImage(std::vector<uint8_t> bytes, int width, int height,
                                                        int channels) const {
    if (channels < paletteChannels) {
        throw std::invalid_argument("image channels must be >= palette channels");
    }
    // The sign tests come first because the casts to size_t would turn a negative width into a
    // huge number.
    if (width < 0 || height < 0 || channels < 1 || bytes.size() < size_t(width) * size_t(height) * size_t(channels)) {
        throw std::invalid_argument("pixel bytes shorter than width * height * channels");
    }
    validateDivisor(divisor, useShifting);
    const auto taps = diffusionTaps(matrix, startingOffset);
    const int pc = paletteChannels;
    // Only the palette decides between the walks. A fourth image channel does not prevent the fast
    // one, since its step between pixels is the real channel count.
    if (pc == 3 && byteColours(palette)) {
        diffuseThreeChannels(bytes.data(), width, height, channels, palette, taps, useShifting, divisor);
        return bytes;
    }
    // Scratch space allocated once for the whole walk. As in the fast walk, error carries the
    // result of the pixel step to the tap step.
    std::vector<int> pixel(static_cast<size_t>(pc));
    std::vector<int64_t> error(static_cast<size_t>(pc));
    uint8_t* px = bytes.data();
    walkKernel(
        width, height, taps,
        [&](int x, int y) {
            uint8_t* here = px + (int64_t(y) * width + x) * channels;
            for (int k = 0; k < pc; ++k) pixel[size_t(k)] = here[k];
            const auto& colour = palette[nearestPaletteIndex(pixel.data())];
            bool any = false;
            for (int k = 0; k < pc; ++k) {
                // The stored byte is clamped but the error is measured against the unclamped
                // colour: pixel 200 matched to a component of 300 writes 255 and spreads -100.
                here[k] = clampByte(colour[size_t(k)]);
                error[size_t(k)] = int64_t(pixel[size_t(k)]) - colour[size_t(k)];
                any = any || error[size_t(k)] != 0;
            }
            return any;
        },
        [&](size_t tap, int tx, int ty) {
            uint8_t* target = px + (int64_t(ty) * width + tx) * channels;
            for (int k = 0; k < pc; ++k) {
                const int64_t share = diffusionShare(taps[tap].weight, error[size_t(k)], useShifting, divisor);
                target[k] = clampByte(int64_t(target[k]) + share);
            }
        });
    return bytes;
}

QCoro::Task<std::vector<uint8_t>> IColorErrorDiffusion::diffuseImageAsync(std::vector<uint8_t> bytes, int width,
                                                                          int height, int channels) const {
    // The worker rebuilds the engine from its stored form, sharing nothing with the caller.
    Json config = toJson();
    // The lambda is mutable so that its captured buffer can be moved into diffuseImage; from a
    // const capture the move would silently become a copy. It can therefore run only once.
    auto task1 = runOnWorker([config = std::move(config), bytes = std::move(bytes), width, height, channels]() mutable {
        return IColorErrorDiffusion::fromJson(config).diffuseImage(std::move(bytes), width, height, channels);
    });
    co_return co_await std::move(task1);
}

// --- the catalogue algorithm ------------------------------------------------------------------------

ColorBaseErrorDiffusionDither ColorBaseErrorDiffusionDither::floydSteinberg() {
    ColorBaseErrorDiffusionDither alg;
    alg.configure(kFloydSteinberg, defaultColorPalette(), true, true, QStringLiteral("Color Floyd-Steinberg"));
    return alg;
}

ColorBaseErrorDiffusionDither ColorBaseErrorDiffusionDither::custom(const ColorPalette& palette, const QString& title) {
    ColorBaseErrorDiffusionDither alg;
    alg.configure(kFloydSteinberg, palette, false, true, title);
    return alg;
}

// The engine is built first, and its checks may throw, so a bad matrix or palette leaves the
// filter's members as they were. With resetBase false an existing base kernel is kept.
void ColorBaseErrorDiffusionDither::configure(const KernelMatrix& matrix, const ColorPalette& palette,
                                              bool preserveAlpha, bool resetBase, const QString& title) {
    IColorErrorDiffusion engine = IColorErrorDiffusion::fromDitherConfig(matrix, palette, preserveAlpha);
    m_title = title;
    if (resetBase || !m_baseMatrix) {
        m_baseMatrix = matrix;
        m_baseDivisor = 4;
        m_baseUseShifting = true;
    }
    m_palette = palette;
    m_diffusion = std::move(engine);
    m_preserveAlpha = preserveAlpha;
}

void ColorBaseErrorDiffusionDither::applyPalette(const ColorPalette& palette, const QString& title) {
    if (!m_baseMatrix) {
        return;
    }
    // A copy, so that the argument does not refer to the member configure is able to assign.
    const KernelMatrix base = *m_baseMatrix;
    configure(base, palette, false, false, title);
}

// Everything is read into locals and assigned only at the end, so a failure leaves the filter
// unchanged. The base kernel is not touched: a later applyPalette starts from the earlier one, not
// from the kernel read here.
void ColorBaseErrorDiffusionDither::configFromJson(const Json& map) {
    DitherJson::requireObject(map);
    const std::string title = DitherJson::readString(map, "title");
    const bool preserve = DitherJson::readBoolOr(map, "preserveAlpha", true);
    ColorPalette palette = defaultColorPalette();
    if (auto p = map.find("palette"); p != map.end() && !p->is_null()) {
        palette = readPalette(*p);
    }
    auto d = map.find("_diffusion");
    if (d == map.end() || !d->is_object()) {
        throw DitherConfigTypeError("type error: \"_diffusion\" must be an object");
    }
    Json diffusion = *d;
    // The outer palette, or the default one, overrides whatever "_diffusion" holds, which keeps
    // m_palette and the engine's palette equal.
    diffusion["palette"] = DitherJson::intTableJson(palette);
    IColorErrorDiffusion engine = IColorErrorDiffusion::fromJson(diffusion);
    m_title = QString::fromStdString(title);
    m_preserveAlpha = preserve;
    m_diffusion = std::move(engine);
    m_palette = std::move(palette);
}

Json ColorBaseErrorDiffusionDither::toJson() const {
    Json j;
    j["title"] = m_title.toStdString();
    j["palette"] = DitherJson::intTableJson(m_palette);
    j["preserveAlpha"] = m_preserveAlpha;
    j["_diffusion"] = m_diffusion.toJson();
    return j;
}

cv::Mat ColorBaseErrorDiffusionDither::ensureColorMat(const cv::Mat& image) {
    const int ch = image.channels();
    if (ch == 1) {
        cv::Mat src = image;
        if (image.depth() != CV_8U) {
            // Dividing by 256 maps 32768 to 128, and 65535 rounds to 256 and saturates to 255.
            // Other depths are rounded and saturated without scaling.
            image.convertTo(src, CV_8U, image.depth() == CV_16U ? 1.0 / 256.0 : 1.0);
        }
        cv::Mat bgr;
        cv::cvtColor(src, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }
    if (ch == 3 || ch == 4) {
        if (image.depth() == CV_8U) {
            // Shares its pixels with the input, so callers must not write into the returned
            // matrix.
            return image;
        }
        cv::Mat out;
        image.convertTo(out, CV_MAKETYPE(CV_8U, ch), image.depth() == CV_16U ? 1.0 / 256.0 : 1.0);
        return out;
    }
    return image;
}

QCoro::Task<ImageAfterDither> ColorBaseErrorDiffusionDither::getImageFilterResultFromOriMat(cv::Mat mat) {
    // A copy held by the coroutine; no member is used after the wait, so changing the filter
    // meanwhile does not affect this run.
    const IColorErrorDiffusion engine = m_diffusion;
    cv::Mat colour = ensureColorMat(mat);
    // Reached by channel counts that ensureColorMat passes through unconverted, such as two
    // channels of 16 bits.
    if (colour.depth() != CV_8U) {
        throw std::invalid_argument("colour error diffusion needs an 8-bit picture");
    }
    const int width = colour.cols;
    const int height = colour.rows;
    const int channels = colour.channels();
    const size_t rowBytes = size_t(width) * size_t(channels);
    std::vector<uint8_t> bytes(rowBytes * size_t(height));
    // Matrix rows may be padded or belong to a larger picture, while the engine expects them
    // tightly packed, hence the copy row by row.
    for (int y = 0; y < height; ++y) {
        std::copy_n(colour.ptr<uint8_t>(y), rowBytes, bytes.data() + size_t(y) * rowBytes);
    }
    auto task2 = engine.diffuseImageAsync(std::move(bytes), width, height, channels);
    std::vector<uint8_t> out = co_await std::move(task2);
    cv::Mat result(height, width, colour.type());
    // A freshly allocated matrix has no gaps between rows, so a single copy fills it.
    std::copy(out.begin(), out.end(), result.data);
    co_return ImageAfterDither(std::move(result));
}

std::unique_ptr<ColorFloydSteinbergDither> ColorFloydSteinbergDither::fromJson(const Json& map) {
    // The constructor has already set the Floyd-Steinberg base kernel, which configFromJson leaves
    // in place.
    auto alg = std::make_unique<ColorFloydSteinbergDither>();
    alg->configFromJson(map);
    return alg;
}

}  // namespace qp
