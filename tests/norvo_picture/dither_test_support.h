// Small helpers shared by the dithering tests.
#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>
#include <vector>

#include "norvo_picture/dithers/dither_alg.h"
#include "support/event_loop.h"

namespace qp::test {

using Json = nlohmann::ordered_json;

// PNG is lossless, so a test can rely on the exact pixel values, depth and alpha reaching the
// decoder. The returned array copies the bytes and so outlives buf.
inline QByteArray encodePng(const cv::Mat& mat) {
    std::vector<uchar> buf;
    cv::imencode(".png", mat, buf);
    return QByteArray(reinterpret_cast<const char*>(buf.data()), static_cast<qsizetype>(buf.size()));
}

// Equal seeds give equal pictures everywhere: the generator's sequence is fixed by the standard,
// and taking its low byte avoids library-specific distributions.
inline cv::Mat randomGray(int w, int h, unsigned seed) {
    cv::Mat m(h, w, CV_8UC1);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<uchar>(y, x) = static_cast<uchar>(rng() & 0xFF);
    return m;
}

// Walking row by row leaves out any padding between rows. The length counts bytes only for 8-bit
// elements, so deeper matrices do not belong here.
inline std::vector<uint8_t> bytesOf(const cv::Mat& m) {
    std::vector<uint8_t> out;
    for (int y = 0; y < m.rows; ++y)
        out.insert(out.end(), m.ptr<uint8_t>(y), m.ptr<uint8_t>(y) + m.cols * m.channels());
    return out;
}

// The message of the exception a callable throws, or "<no exception>".
template <typename F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no exception>";
}

}  // namespace qp::test
