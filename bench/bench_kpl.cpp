// The KPL job of a 4 x 6 in label (812 x 1218 dots at 8 dots/mm) in both protocol versions (version 1 line
// records, version 2 zlib pieces), beside a bare deflate of the same rows with the same window: the floor a
// version-2 job cannot go below.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

#include "bench_support.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/kpl_crc_util.h"

namespace {

qp::PrintImageRequest label4x6() {
    constexpr int width = 812;
    constexpr int height = 1218;
    constexpr int rowBytes = (width + 7) / 8;
    qp::PrintImageRequest r;
    r.imageWidth = width;
    r.imageHeight = height;
    r.canvasWidth = width;
    r.canvasHeight = height;
    r.dotsPerMM = 8;
    // Mostly paper, with bands of text-like dots.
    r.rasterBytes = QByteArray(rowBytes * height, '\0');
    std::mt19937 rng(7);
    for (int row = 0; row < height; ++row) {
        if ((row / 40) % 3 != 0) continue;
        for (int col = 0; col < rowBytes; ++col)
            r.rasterBytes[row * rowBytes + col] = static_cast<char>(rng() & rng() & 0xFF);
    }
    return r;
}

// Makes the language speak version 2 the way the printer does: by answering in version 2 (an ok
// response to start print, no data).
void switchToVersion2(qp::KPL& kpl) {
    const QByteArray body = QByteArray::fromHex("0519020000010000");
    QByteArray frame = QByteArray::fromHex("1a02");
    frame.append(static_cast<char>(body.size()));
    frame.append('\0');
    frame.append(body);
    const uint32_t crc = qp::KPLCRCUtil::getKplCrc(body);
    for (int i = 0; i < 4; ++i) frame.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    frame.append(static_cast<char>(0xA1));
    kpl.startPrintResponseHelper().parseContent(frame);
}

void BM_KplJob(benchmark::State& state) {
    const bool v2 = state.range(0) == 2;
    const auto request = label4x6();
    qp::KPL kpl;
    if (v2) switchToVersion2(kpl);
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
BENCHMARK(BM_KplJob)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same rows (the label is whole bytes wide, so they are the version-2 stream) through deflate alone.
void BM_BareDeflate(benchmark::State& state) {
    const auto request = label4x6();
    const QByteArray& rows = request.rasterBytes;
    QByteArray out;
    for (auto _ : state) {
        z_stream zs{};
        deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, qp::KPL::kZlibWindowBits, 8, Z_DEFAULT_STRATEGY);
        out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(rows.size()))));
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.data()));
        zs.avail_in = static_cast<uInt>(rows.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = static_cast<uInt>(out.size());
        deflate(&zs, Z_FINISH);
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rows.size());
}
BENCHMARK(BM_BareDeflate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return qp::bench::benchmarkMain(argc, argv); }
