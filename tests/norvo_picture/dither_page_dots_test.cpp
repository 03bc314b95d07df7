// Every algorithm of the catalogue on the two full pages the benchmarks use (a photo and a text label, A4
// at 300 dpi): the result must stay exactly the recorded one, byte for byte, whatever is done to make the
// routines faster. The table holds a 64-bit FNV-1a digest of each result's type, size and pixels.
// QP_PRINT_PAGE_DIGESTS=1 prints the digests the current code gives, in the table's own form.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "../../bench/bench_pages.h"
#include "dither_test_support.h"
#include "norvo_picture/dithers/artistic_filters.h"
#include "norvo_picture/dithers/dither_serializable_util.h"
#include "norvo_picture/dithers/dither_types.h"

namespace qp {
namespace {

// Runs each catalogue algorithm on two generated pages and compares a digest of the result with
// the one recorded under the algorithm's name. The pages are built once and shared, inputFor picks
// the grey page or a BGR copy, and run creates a fresh algorithm, waits for its result and hashes
// it. Digests are exact, so one changed pixel, size or matrix type fails the case.
struct Recorded {
    const char* algorithm;
    uint64_t photo;
    uint64_t text;
};

// clang-format off
constexpr Recorded kRecorded[] = {
    {"standard", 0x1b90c3585b58775dull, 0xc0a74070ccb067fdull},
    {"adaptiveIntegral", 0x8222493554290c06ull, 0x7dc7353ea5e36a94ull},
    {"sketch", 0xbddf9e32b9e88975ull, 0x1e70c27ecf692f26ull},
    {"atkinson", 0xfb46e54f5f7f466eull, 0x7fa451f444de303bull},
    {"burkes", 0xee050c0add799041ull, 0x1341874d5bb2d8c7ull},
    {"floydSteinberg", 0x68c0f7d71d84c218ull, 0xc86b178eaad4ec01ull},
    {"jarvisJudiceNinke", 0x422e589f08e48f03ull, 0xce529e68ca86f790ull},
    {"sierra2D", 0x19f8e1f8ca23d09full, 0x0a729e6806b5f7a7ull},
    {"sierra3D", 0x6a9fdfa2a53e71d8ull, 0x589c709eba238e61ull},
    {"sierraLite", 0x5a200a113c451494ull, 0x73cd88e88032134full},
    {"stucki", 0xfca705c90200f525ull, 0x1be2fb57fa3cf63dull},
    {"canny", 0xb84a97f4ad4b5c4eull, 0xac8d97772a4aded8ull},
    {"adaptiveThreshold", 0x759189e9b59bc807ull, 0x3cf91c0cb958a505ull},
    {"randomSquare", 0x1049c1b6dbf13081ull, 0x7f7b1df071179df3ull},
    {"lineFilter", 0x60492c58b517c11aull, 0x9d7c5ac701d3db52ull},
    {"halftone", 0xd3d2971ce44dd583ull, 0x1bdc92c45f297a0bull},
    {"contour", 0xa6a3c94d5234a9c3ull, 0x74659bf78228cee1ull},
    {"document", 0xfc258d8ff645a755ull, 0x4b38bb61de02f658ull},
    {"tattoo", 0xbe939601944908ceull, 0x96aa7a69a16b7f47ull},
    {"gradientDomainBinarization", 0x4f0d363425e38c15ull, 0x7a060499a6fb0cc0ull},
    {"structurePreserving", 0xbf28d98906743573ull, 0x2c53281414e75ca7ull},
    {"blueNoise", 0xbfa92bb9899456e3ull, 0x93fa4f63da1b58cbull},
    {"regionAdaptiveHybrid", 0x948717cbed94d8a9ull, 0x4952705d4e0a87c0ull},
    {"documentOptimized", 0x0a8af9157b26d589ull, 0x275b3f34f5e45e35ull},
    {"krvTattooFilter", 0x7ba8f197a17ed1b4ull, 0x0e8ce4ec9c487834ull},
    {"originalFromKRVFilter", 0xa301058b71708b5cull, 0xa5e5203e8c1dbedbull},
    {"colorfulOriginal", 0x7bbb14ec9f661396ull, 0xb15df6b7fbc599c6ull},
    {"colorFloydSteinbergDither", 0x81491b9bd70b7b72ull, 0x1e2ba5764732776dull},
    {"colorfulRetroGame", 0x7c1baa1340516b53ull, 0x5e906904385fe62bull},
    {"colorVignetteFilter", 0x463b0d6e34f6eb35ull, 0xd073ad2c1a4b7337ull},
};
// clang-format on

uint64_t digest(const cv::Mat& m) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const uint8_t* p, size_t n) {
        // Each byte is xored in before the multiplication, which wraps modulo 2 to the 64th. The
        // digest therefore depends on byte order as well as on byte values.
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    };
    // Type and size go in first, so pictures with the same bytes in another shape, such as 2 x 6
    // and 3 x 4, get different digests.
    const int32_t head[3] = {m.type(), m.rows, m.cols};
    mix(reinterpret_cast<const uint8_t*>(head), sizeof head);
    // Rows are hashed one at a time over their pixel bytes only, so padding between the rows of a
    // matrix does not reach the digest.
    for (int y = 0; y < m.rows; ++y) mix(m.ptr<uint8_t>(y), m.elemSize() * size_t(m.cols));
    return h;
}

const cv::Mat& page(bool text) {
    // Both pages are made on the first call and kept for the whole run, because the cases share
    // them.
    static const cv::Mat photo = bench::photoPage(bench::kA4Width, bench::kA4Height);
    static const cv::Mat label = bench::textLabelPage(bench::kA4Width, bench::kA4Height);
    return text ? label : photo;
}

// The picture each algorithm is given: grey, or the grey page as BGR for the sketch and the colour filters.
cv::Mat inputFor(DitherTypes type, bool text) {
    const cv::Mat& gray = page(text);
    if (type == DitherTypes::sketch ||
        DitherTypesExt::value(type) >= DitherTypesExt::value(DitherTypes::colorfulOriginal)) {
        cv::Mat bgr;
        cv::cvtColor(gray, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }
    // Copying a cv::Mat copies only its header, so this shares pixels with the cached page. An
    // algorithm that wrote into its input would change the page for the cases after it.
    return gray;
}

uint64_t run(DitherTypes type, bool text) {
    // A new object for each page keeps state from the photo run out of the text run.
    auto alg = DitherSerializableUtil::create(type);
    if (auto* squares = dynamic_cast<RandomSquareFilter*>(alg.get())) {
        // The random filter gets a fixed seed, restarted for each run, because its digest could
        // not be repeated otherwise. The standard fixes the output sequence of mt19937, and the
        // remainder maps it to 0 up to n - 1, so n must not be zero.
        squares->randomIndex = [rng = std::mt19937(5)](int n) mutable { return int(rng() % uint32_t(n)); };
    }
    ImageAfterDither r = test::await(alg->getImageFilterResultFromOriMat(inputFor(type, text)));
    return digest(r.mat());
}

class PageDots : public ::testing::TestWithParam<DitherTypeEntry> {};

TEST_P(PageDots, StayAsRecordedOnBothPages) {
    const DitherTypeEntry& entry = GetParam();
    const uint64_t photo = run(entry.type, false);
    const uint64_t text = run(entry.type, true);
    // Only the presence of the variable counts, so setting it to 0 also selects printing. This
    // branch returns before the comparisons, so a printing run checks nothing.
    if (std::getenv("QP_PRINT_PAGE_DIGESTS")) {
        std::printf("    {\"%s\", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n", std::string(entry.name).c_str(), photo,
                    text);
        return;
    }
    const Recorded* recorded = nullptr;
    for (const auto& r : kRecorded) {
        if (std::string(r.algorithm) == entry.name) recorded = &r;
    }
    // A fatal check, because the pointer is dereferenced below. An algorithm added to the
    // catalogue fails here until its digests are added to the table.
    ASSERT_NE(recorded, nullptr) << "no recorded digest for " << entry.name;
    // Both checks are non-fatal, so one run reports both pages.
    EXPECT_EQ(photo, recorded->photo) << entry.name << " on the photo page";
    EXPECT_EQ(text, recorded->text) << entry.name << " on the text page";
}

// The catalogue name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, PageDots, ::testing::ValuesIn(kDitherTypeTable),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qp
