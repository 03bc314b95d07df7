// PWG raster encoding of one 300 dpi A4 grey page: our writer side by side with libcups's own writer
// on the same pixels. Counters: pages per second and bytes out per page.
#include <benchmark/benchmark.h>
#include <cups/raster.h>

#include <cstring>
#include <random>

#include "rasterpage/pwg.h"

namespace {

// Builds one synthetic grey page in memory and times two encoders on it. Both benchmarks take
// their pixels from a4Page, which fills the page on the first call and returns the same buffer
// afterwards. Each iteration encodes the whole page from scratch into a byte array, so no file
// output is timed. The size reported is that of the last iteration, and the page rate comes from
// the iteration count.
constexpr int kWidth = 2480;   // 210 mm at 300 dpi
constexpr int kHeight = 3508;  // 297 mm at 300 dpi

// A label-like page: white margins, text-like bars, a dithered picture block and a grey gradient.
const QByteArray& a4Page() {
    static const QByteArray page = [] {
        QByteArray px(kWidth * kHeight, char(255));
        std::mt19937 rng(3);
        for (int y = 200; y < 1200; ++y) {
            for (int x = 150; x < 2300; ++x) {
                if ((y / 40) % 2 == 0 && ((x / 23) % 4) != 3) {
                    px[y * kWidth + x] = 0;
                }
            }
        }
        for (int y = 1400; y < 2600; ++y) {
            for (int x = 300; x < 2100; ++x) {
                // The generator has a fixed seed, so the noise is identical in each run and the
                // byte counts stay comparable.
                px[y * kWidth + x] = char((rng() & 1) ? 0 : 255);
            }
        }
        for (int y = 2800; y < 3300; ++y) {
            for (int x = 150; x < 2300; ++x) {
                // The grey depends on x alone, from 15 at x = 150 to 236 at x = 2299, so the lines
                // of this block are identical.
                px[y * kWidth + x] = char((x * 255) / kWidth);
            }
        }
        return px;
    }();
    return page;
}

void BM_PwgOurWriter(benchmark::State& state) {
    const QByteArray& page = a4Page();
    qsizetype bytesOut = 0;
    for (auto _ : state) {
        // A fresh object per iteration keeps earlier pages from piling up, and back() is the page
        // just added.
        qp::Pwg pwg;
        pwg.addSgray8Image(page, kWidth, 300, 300, kHeight, kWidth, kHeight, kWidth);
        const QByteArray out = pwg.pages().back().encodedPageBytes();
        bytesOut = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_out"] = double(bytesOut);
}
BENCHMARK(BM_PwgOurWriter)->Unit(benchmark::kMillisecond);

struct Sink {
    qsizetype size = 0;
    QByteArray data;
    // Returning the full length tells libcups that the whole block was taken.
    static ssize_t write(void* ctx, unsigned char* buffer, size_t length) {
        auto* self = static_cast<Sink*>(ctx);
        self->data.append(reinterpret_cast<const char*>(buffer), qsizetype(length));
        return ssize_t(length);
    }
};

void BM_PwgLibcupsWriter(benchmark::State& state) {
    const QByteArray& page = a4Page();
    qsizetype bytesOut = 0;
    for (auto _ : state) {
        Sink sink;
        sink.data.reserve(page.size() / 4);
        // The stream keeps a pointer to the local sink, which therefore has to outlive
        // cupsRasterClose.
        cups_raster_t* ras = cupsRasterOpenIO(&Sink::write, &sink, CUPS_RASTER_WRITE_PWG);
        cups_page_header2_t h;
        // Header fields not set below must be zero, not stack garbage.
        std::memset(&h, 0, sizeof(h));
        std::strcpy(h.MediaClass, "PwgRaster");
        h.HWResolution[0] = h.HWResolution[1] = 300;
        h.PageSize[0] = kWidth;
        h.PageSize[1] = kHeight;
        h.cupsWidth = kWidth;
        h.cupsHeight = kHeight;
        h.cupsBitsPerColor = 8;
        h.cupsBitsPerPixel = 8;
        // One 8-bit grey sample per pixel makes a line exactly kWidth bytes, the length passed for
        // each line below.
        h.cupsBytesPerLine = kWidth;
        h.cupsColorOrder = CUPS_ORDER_CHUNKED;
        h.cupsColorSpace = CUPS_CSPACE_SW;
        h.cupsNumColors = 1;
        h.NumCopies = 1;
        cupsRasterWriteHeader2(ras, &h);
        for (int y = 0; y < kHeight; ++y) {
            cupsRasterWritePixels(
                ras, reinterpret_cast<unsigned char*>(const_cast<char*>(page.constData())) + qsizetype(y) * kWidth,
                kWidth);
        }
        cupsRasterClose(ras);
        bytesOut = sink.data.size() - 4;  // without the sync word, like a page of ours
        benchmark::DoNotOptimize(sink.data.constData());
    }
    state.counters["pages_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes_out"] = double(bytesOut);
}
BENCHMARK(BM_PwgLibcupsWriter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
