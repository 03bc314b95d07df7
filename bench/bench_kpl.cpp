// The KPL job of an A6 label (105 x 148 mm at 8 dots/mm: 840 x 1184 dots) in both protocol
// versions: version 1 line records, version 2 zlib pieces.

#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/kpl_crc_util.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

qp::PrintImageRequest a6Label()
{
    constexpr int width = 105 * 8;
    constexpr int height = 148 * 8;
    qp::PrintImageRequest r;
    r.imageWidth = width;
    r.imageHeight = height;
    r.canvasWidth = width;
    r.canvasHeight = height;
    r.dotsPerMM = 8;
    // Mostly paper, with bands of text-like dots.
    r.rasterBytes = QByteArray(width / 8 * height, '\0');
    std::mt19937 rng(7);
    for (int row = 0; row < height; ++row) {
        if ((row / 40) % 3 != 0)
            continue;
        for (int col = 0; col < width / 8; ++col)
            r.rasterBytes[row * (width / 8) + col] = static_cast<char>(rng() & rng() & 0xFF);
    }
    return r;
}

// Makes the language speak version 2 the way the printer does: by answering in version 2 (an ok
// response to start print, no data).
void switchToVersion2(qp::KPL &kpl)
{
    const QByteArray body = QByteArray::fromHex("0519020000010000");
    QByteArray frame = QByteArray::fromHex("1a02");
    frame.append(static_cast<char>(body.size()));
    frame.append('\0');
    frame.append(body);
    const uint32_t crc = qp::KPLCRCUtil::getKplCrc(body);
    for (int i = 0; i < 4; ++i)
        frame.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    frame.append(static_cast<char>(0xA1));
    kpl.startPrintResponseHelper().parseContent(frame);
}

void BM_KplA6Job(benchmark::State &state)
{
    const bool v2 = state.range(0) == 2;
    const auto request = a6Label();
    qp::KPL kpl;
    if (v2)
        switchToVersion2(kpl);
    if ((kpl.kplDefine() == qp::KPLDefine::KPLV2Define) != v2) {
        state.SkipWithError("protocol version switch failed");
        return;
    }
    size_t outBytes = 0;
    for (auto _ : state) {
        QByteArray job = kpl.buildPrintImage(request);
        outBytes = static_cast<size_t>(job.size());
        benchmark::DoNotOptimize(job.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * request.rasterBytes.size());
    state.counters["job_bytes"] = static_cast<double>(outBytes);
    state.SetLabel(v2 ? "version 2 (zlib pieces)" : "version 1 (line records)");
}
BENCHMARK(BM_KplA6Job)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
