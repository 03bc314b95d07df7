// The two pages the dithering benchmarks work on, also used by the test that keeps every algorithm's dots:
// a photo-like page (smooth gradients with noise) and a text label (sharp edges, wide white areas).
// Both are made from fixed seeds, so every build and run sees the same pixels.
#pragma once

#include <algorithm>
#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

namespace qp::bench {

// A4 at 300 dpi.
inline constexpr int kA4Width = 2480;
inline constexpr int kA4Height = 3508;

// Smooth diagonal gradient with +-20 of noise, so every algorithm has real work to do.
inline cv::Mat photoPage(int width, int height) {
    cv::Mat m(height, width, CV_8UC1);
    std::mt19937 rng(7);
    for (int y = 0; y < height; ++y) {
        auto* row = m.ptr<uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            const int base = (x * 255 / width + y * 255 / height) / 2;
            row[x] = static_cast<uint8_t>(std::clamp(base + int(rng() % 41) - 20, 0, 255));
        }
    }
    return m;
}

// A shipping label: a frame, a heading, lines of anti-aliased text, a table, a bar code, a dark logo badge
// and a light shaded box on white.
inline cv::Mat textLabelPage(int width, int height) {
    cv::Mat m(height, width, CV_8UC1, cv::Scalar(255));
    const double u = width / 100.0;  // one hundredth of the page width
    auto px = [u](double v) { return int(v * u); };
    const cv::Scalar black(0);
    cv::rectangle(m, cv::Rect(px(3), px(3), width - 2 * px(3), height - 2 * px(3)), black, std::max(2, px(0.5)));
    cv::putText(m, "QUILLET EXPRESS", cv::Point(px(6), px(12)), cv::FONT_HERSHEY_DUPLEX, u / 5.0, black,
                std::max(1, px(0.6)), cv::LINE_AA);
    cv::line(m, cv::Point(px(3), px(16)), cv::Point(width - px(3), px(16)), black, std::max(2, px(0.3)));
    std::mt19937 rng(11);
    const char* words[] = {"ROUTE", "PARCEL", "42", "NORTH", "depot", "Unit 7", "fragile", "2 of 3", "KG", "EXP"};
    int y = px(22);
    for (int line = 0; line < 12; ++line, y += px(3.6)) {
        std::string text;
        for (int w = 0; w < 6; ++w) text += std::string(words[rng() % 10]) + " ";
        cv::putText(m, text, cv::Point(px(6), y), line % 5 == 0 ? cv::FONT_HERSHEY_COMPLEX : cv::FONT_HERSHEY_SIMPLEX,
                    u / 24.0, black, std::max(1, px(0.2)), cv::LINE_AA);
    }
    // A four-by-six table with text in its cells.
    const int tableTop = y + px(2);
    for (int r = 0; r <= 6; ++r) {
        cv::line(m, cv::Point(px(6), tableTop + r * px(4)), cv::Point(px(94), tableTop + r * px(4)), black,
                 std::max(1, px(0.12)));
    }
    for (int c = 0; c <= 4; ++c) {
        cv::line(m, cv::Point(px(6 + c * 22), tableTop), cv::Point(px(6 + c * 22), tableTop + 6 * px(4)), black,
                 std::max(1, px(0.12)));
    }
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 4; ++c) {
            cv::putText(m, words[(r * 4 + c) % 10], cv::Point(px(7 + c * 22), tableTop + r * px(4) + px(3)),
                        cv::FONT_HERSHEY_PLAIN, u / 18.0, black, std::max(1, px(0.1)), cv::LINE_AA);
        }
    }
    // A bar code of random bar and gap widths.
    int x = px(10);
    const int barTop = tableTop + 6 * px(4) + px(6);
    const int barBottom = barTop + px(14);
    while (x < px(90)) {
        const int bar = int(1 + rng() % 4) * std::max(1, px(0.25));
        cv::rectangle(m, cv::Rect(x, barTop, bar, barBottom - barTop), black, cv::FILLED);
        x += bar + int(1 + rng() % 4) * std::max(1, px(0.25));
    }
    // A dark badge with white lettering and a light shaded box.
    const int badgeTop = barBottom + px(6);
    cv::circle(m, cv::Point(px(18), badgeTop + px(10)), px(9), cv::Scalar(40), cv::FILLED, cv::LINE_AA);
    cv::putText(m, "Q", cv::Point(px(14), badgeTop + px(14)), cv::FONT_HERSHEY_TRIPLEX, u / 7.0, cv::Scalar(255),
                std::max(1, px(0.5)), cv::LINE_AA);
    const cv::Rect shade(px(34), badgeTop, px(58), px(20));
    for (int yy = shade.y; yy < std::min(height, shade.y + shade.height); ++yy) {
        auto* row = m.ptr<uint8_t>(yy);
        for (int xx = shade.x; xx < std::min(width, shade.x + shade.width); ++xx) {
            row[xx] = static_cast<uint8_t>(170 + (xx - shade.x) * 70 / shade.width);
        }
    }
    cv::putText(m, "Handle with care", cv::Point(px(37), badgeTop + px(12)), cv::FONT_HERSHEY_SIMPLEX, u / 30.0, black,
                std::max(1, px(0.2)), cv::LINE_AA);
    return m;
}

}  // namespace qp::bench
