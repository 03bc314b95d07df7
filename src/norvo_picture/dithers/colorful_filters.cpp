/*
 * Implements three colour filters: one returns the picture as it is, one diffuses it onto a
 * console palette, and one blends it towards a tint with distance from a centre. The palette
 * filter keeps an index from which palette and title are derived, and rebuilds its engine when
 * that index changes. The vignette holds its end twice, as the radius used for drawing and as the
 * number shown and stored, and configureEffective keeps the two in step after every change.
 */
#include "norvo_picture/dithers/colorful_filters.h"

#include <algorithm>
#include <cmath>

#include "norvo_picture/dithers/dither_errors.h"
#include "norvo_picture/dithers/dither_json.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

namespace {
using Json = nlohmann::ordered_json;
const KernelMatrix kFloydSteinberg{{0, 0, 7}, {3, 5, 1}};

// Keeps lookups inside the four-entry tables: -1 becomes 0 and 7 becomes 3.
int clampIndex(int index) { return std::clamp(index, 0, 3); }
}  // namespace

QCoro::Task<ImageAfterDither> OriginalColorfulFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    co_return ImageAfterDither(std::move(mat));
}

// --- RetroGameFilter ------------------------------------------------------------------------------------

const std::array<const char*, 4>& RetroGameFilter::paletteNames() {
    // The order must match the palettes in paletteForIndex, as one index serves both.
    static const std::array<const char*, 4> names{"Game Boy", "CGA", "NES", "C64"};
    return names;
}

const ColorPalette& RetroGameFilter::paletteForIndex(int index) {
    // The console colours are red-green-blue triples; the engine compares pixels in blue-green-red
    // order, so each triple is held reversed.
    static const std::array<ColorPalette, 4> palettes = [] {
        const std::array<ColorPalette, 4> rgb{
            ColorPalette{{15, 56, 15}, {48, 98, 48}, {139, 172, 15}, {155, 188, 15}},
            ColorPalette{{0, 0, 0}, {170, 0, 170}, {0, 170, 170}, {170, 170, 170}},
            ColorPalette{{0, 0, 0}, {124, 124, 124}, {248, 56, 0}, {0, 120, 248}, {248, 184, 0}, {0, 248, 120}},
            ColorPalette{{0, 0, 0},
                         {255, 255, 255},
                         {136, 0, 0},
                         {170, 255, 238},
                         {204, 68, 204},
                         {0, 204, 85},
                         {0, 0, 170},
                         {238, 238, 119}}};
        std::array<ColorPalette, 4> bgr;
        for (size_t i = 0; i < rgb.size(); ++i) {
            // Copied by value because the source table is const; {248, 56, 0} becomes {0, 56,
            // 248}.
            for (auto c : rgb[i]) {
                std::reverse(c.begin(), c.end());
                bgr[i].push_back(c);
            }
        }
        return bgr;
    }();
    return palettes[size_t(clampIndex(index))];
}

QString RetroGameFilter::titleForIndex(int index) {
    return QStringLiteral("复古像素风 (") + QString::fromLatin1(paletteNames()[size_t(clampIndex(index))]) +
           QStringLiteral(")");
}

// The index is clamped before the body uses it. Passing resetBase as true records the base kernel,
// without which applyPalette would do nothing.
RetroGameFilter::RetroGameFilter(int paletteIndex) : m_paletteIndex(clampIndex(paletteIndex)) {
    configure(kFloydSteinberg, paletteForIndex(m_paletteIndex), false, true, titleForIndex(m_paletteIndex));
}

std::span<const DitherParamField> RetroGameFilter::paramFields() const {
    // The bounds 0 and 3 repeat those of clampIndex; another palette means changing both, along
    // with the name and palette tables.
    static const DitherParamField fields[] = {
        {"retroPaletteIndex", "调色板", 0, 3, 0, 1, paramMember(&RetroGameFilter::m_paletteIndex),
         DitherParamField::Stored::inRange, DitherParamField::Shown::slider, "paletteIndex"},
    };
    return fields;
}

// Entries are applied one at a time in list order, and the engine is rebuilt at most once, after
// the last.
void RetroGameFilter::setParams(const DitherParamsList& params) {
    const int before = m_paletteIndex;
    for (const auto& p : params) {
        DitherAlg::setParams({p});
    }
    // With the index unchanged the engine, title and alpha flag stay as they are; applyPalette
    // would set the flag to false.
    if (m_paletteIndex != before) {
        applyPalette(paletteForIndex(m_paletteIndex), titleForIndex(m_paletteIndex));
    }
}

Json RetroGameFilter::toJson() const {
    Json j = ColorBaseErrorDiffusionDither::toJson();
    // Where both forms use the same key, the value from DitherAlg wins.
    j.update(DitherAlg::toJson());
    return j;
}

// The index decides the outcome: the palette, title and kernel read by configFromJson are replaced
// by configure. The map must still hold a valid "title" and "_diffusion", or configFromJson
// throws.
void RetroGameFilter::readConfig(const Json& config) {
    DitherAlg::readConfig(config);
    const int index = m_paletteIndex;
    configFromJson(config);
    configure(kFloydSteinberg, paletteForIndex(index), false, true, titleForIndex(index));
}

std::unique_ptr<RetroGameFilter> RetroGameFilter::fromJson(const Json& map) {
    DitherJson::requireObject(map);
    auto alg = std::make_unique<RetroGameFilter>();
    alg->readConfig(map);
    return alg;
}

// --- ColorVignetteFilter -------------------------------------------------------------------------------

double ColorVignetteFilter::clampDouble(double x, double max) { return std::clamp(x, 0.0, max); }
// Maps 0..100 linearly onto the radius range 0..1.5, so 50 gives 0.75.
double ColorVignetteFilter::percentToRadius(double p) { return std::clamp(p, 0.0, 100.0) / 100.0 * 1.5; }
// The user's end runs opposite to the drawn one: 1.2 gives 0.3, so a larger setting completes the
// tint nearer the centre.
double ColorVignetteFilter::toEffectiveEnd(double r) { return 1.5 - std::clamp(r, 0.0, 1.5); }
double ColorVignetteFilter::fromEffectiveEnd(double e) { return std::clamp(1.5 - e, 0.0, 1.5); }
double ColorVignetteFilter::radiusToPercent(double r) {
    return std::clamp(std::clamp(r, 0.0, 1.5) / 1.5 * 100.0, 0.0, 100.0);
}
// A stored end is one number with two meanings: above 1.5 it is a percentage, otherwise a radius.
// So 50 is stored as 50, but 1 percent would be mistaken for a radius and is stored as the radius
// 0.015.
double ColorVignetteFilter::storedEndOfPercent(double p) {
    const double percent = std::clamp(p, 0.0, 100.0);
    return percent > 1.5 ? percent : storedEndOfRadius(percentToRadius(percent));
}
// Follows the same rule from the radius side: 0.75 is stored as 50, and 0.015, being 1 percent,
// stays 0.015.
double ColorVignetteFilter::storedEndOfRadius(double r) {
    const double percent = radiusToPercent(r);
    return percent > 1.5 ? percent : std::clamp(r, 0.0, 1.5);
}

// Every change of the parameters ends here, which keeps them in range and the end no smaller than
// the start.
void ColorVignetteFilter::configureEffective(double centerX, double centerY, double start, double effectiveEnd, int r,
                                             int g, int b, std::optional<double> storedEnd) {
    m_centerX = clampDouble(centerX, 1.0);
    m_centerY = clampDouble(centerY, 1.0);
    m_start = clampDouble(start, 1.5);
    m_end = clampDouble(effectiveEnd, 1.5);
    if (m_end < m_start) {
        m_end = m_start;
    }
    // The given stored number survives only if the end was neither clamped nor raised. With start
    // 0.9 and end 0.3 the end becomes 0.9, and the stored number is derived anew from 1.5 - 0.9 =
    // 0.6, about 40 percent.
    m_storedEnd = storedEnd && m_end == effectiveEnd ? *storedEnd : storedEndOfRadius(fromEffectiveEnd(m_end));
    m_r = std::clamp(r, 0, 255);
    m_g = std::clamp(g, 0, 255);
    m_b = std::clamp(b, 0, 255);
}

void ColorVignetteFilter::configure(double centerX, double centerY, double start, double userEnd, int r, int g, int b) {
    configureEffective(centerX, centerY, start, toEffectiveEnd(userEnd), r, g, b, storedEndOfRadius(userEnd));
}

double ColorVignetteFilter::percentOfStoredEnd(double stored) {
    return stored > 1.5 ? stored : radiusToPercent(stored);
}
double ColorVignetteFilter::storedEndOfStored(double stored) {
    return stored > 1.5 ? storedEndOfPercent(stored) : storedEndOfRadius(stored);
}
// Undoes both encodings: a stored 80 is the radius 1.2 and thus the drawn end 0.3.
double ColorVignetteFilter::effectiveEndOfStored(double stored) {
    return toEffectiveEnd(stored > 1.5 ? percentToRadius(stored) : stored);
}

namespace {
constexpr const char* kVignetteEndKey = "vignetteEnd";
}  // namespace

std::span<const DitherParamField> ColorVignetteFilter::paramFields() const {
    using Stored = DitherParamField::Stored;
    using Shown = DitherParamField::Shown;
    // Static because the field table, itself static, keeps its address.
    static const DitherParamScale endScale{&percentOfStoredEnd, &storedEndOfPercent};
    static const DitherParamField fields[] = {
        {"vignetteCenterX", "", 0, 1, 0.5, std::nullopt, paramMember(&ColorVignetteFilter::m_centerX), Stored::inRange,
         Shown::byKey, "centerX"},
        {"vignetteCenterY", "", 0, 1, 0.5, std::nullopt, paramMember(&ColorVignetteFilter::m_centerY), Stored::inRange,
         Shown::byKey, "centerY"},
        {"vignetteStart", "", 0, 1.5, 0.15, std::nullopt, paramMember(&ColorVignetteFilter::m_start), Stored::inRange,
         Shown::byKey, "start"},
        {kVignetteEndKey, "结束(半径)", 0, 100, radiusToPercent(0.75), 1,
         paramMember(&ColorVignetteFilter::m_storedEnd), Stored::anyNumber, Shown::slider, "end", &endScale},
        {"vignetteColorR", "", 0, 255, 255, std::nullopt, paramMember(&ColorVignetteFilter::m_r), Stored::inRange,
         Shown::byKey, "colorR"},
        {"vignetteColorG", "", 0, 255, 255, std::nullopt, paramMember(&ColorVignetteFilter::m_g), Stored::inRange,
         Shown::byKey, "colorG"},
        {"vignetteColorB", "", 0, 255, 255, std::nullopt, paramMember(&ColorVignetteFilter::m_b), Stored::inRange,
         Shown::byKey, "colorB"},
    };
    return fields;
}

void ColorVignetteFilter::setParams(const DitherParamsList& params) {
    const bool endGiven = DitherParamFace::find(params, QString::fromLatin1(kVignetteEndKey)) != nullptr;
    DitherAlg::setParams(DitherParamsList(params.rbegin(), params.rend()));
    // Without an end among the parameters the current drawn end is kept. Raising the start from
    // 0.15 to 0.9 over an end of 0.75 still moves the end to 0.9, and the stored number follows.
    configureEffective(m_centerX, m_centerY, m_start, endGiven ? effectiveEndOfStored(m_storedEnd) : m_end, m_r, m_g,
                       m_b, storedEndOfStored(m_storedEnd));
}

void ColorVignetteFilter::readConfig(const Json& config) {
    DitherAlg::readConfig(config);
    // The field table binds only the stored end, so the drawn end has to be recomputed after
    // reading.
    configureEffective(m_centerX, m_centerY, m_start, effectiveEndOfStored(m_storedEnd), m_r, m_g, m_b,
                       storedEndOfStored(m_storedEnd));
}

cv::Mat ColorVignetteFilter::process(const cv::Mat& image) const {
    const cv::Mat src = ColorBaseErrorDiffusionDither::ensureColorMat(image);
    const int ch = src.channels();
    // Empty pictures and other channel counts come back untinted; past this point the pixels are
    // 8-bit, as the uchar access needs.
    if (src.empty() || (ch != 3 && ch != 4)) {
        return src;
    }
    const int W = src.cols;
    const int H = src.rows;
    // Dividing by W - 1 puts the last column exactly at 1; a single column uses 1 to avoid
    // dividing by zero. Both axes span 0..1, so the vignette is elliptical on a picture that is
    // not square.
    const double dx = W >= 2 ? W - 1 : 1;
    const double dy = H >= 2 ? H - 1 : 1;
    // Zero marks a start and end that coincide; the loop then uses a hard step at the start
    // instead of a ramp.
    const double k = std::abs(m_end - m_start) >= 1e-12 ? 1.0 / (m_end - m_start) : 0.0;
    // Blue first, matching the channel order of the pixels.
    const double tint[3] = {double(m_b), double(m_g), double(m_r)};
    // A matrix of its own, since src may share the caller's pixels.
    cv::Mat out(src.size(), src.type());
    for (int y = 0; y < H; ++y) {
        const uchar* in = src.ptr<uchar>(y);
        uchar* o = out.ptr<uchar>(y);
        const double ny = y / dy - m_centerY;
        for (int x = 0; x < W; ++x, in += ch, o += ch) {
            const double nx = x / dx - m_centerX;
            const double d = std::sqrt(nx * nx + ny * ny);
            double t = k != 0 ? (d - m_start) * k : (d >= m_start ? 1.0 : 0.0);
            t = std::clamp(t, 0.0, 1.0);
            // Smooths the ramp so that it is flat at both ends: t = 0.25 gives 0.15625, while 0,
            // 0.5 and 1 keep their values.
            const double w = t * t * (3 - 2 * t);
            for (int c = 0; c < 3; ++c) {
                const double v = in[c] * (1 - w) + tint[c] * w;
                o[c] = static_cast<uchar>(std::clamp(std::round(v), 0.0, 255.0));
            }
            if (ch == 4) {
                // Alpha is copied, not tinted.
                o[3] = in[3];
            }
        }
    }
    return out;
}

QCoro::Task<ImageAfterDither> ColorVignetteFilter::getImageFilterResultFromOriMat(cv::Mat mat) {
    // The worker gets a copy of the filter and a clone of the pixels, so neither later parameter
    // changes nor writes to the caller's matrix reach it.
    const ColorVignetteFilter params = *this;
    auto task = runOnWorker([params, src = mat.clone()]() { return params.process(src); });
    cv::Mat out = co_await std::move(task);
    co_return ImageAfterDither(std::move(out));
}

}  // namespace qp
