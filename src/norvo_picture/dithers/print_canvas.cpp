/*
 * Keeps one white 8-bit page in memory and darkens it with pasted images. A paste turns the image
 * if needed, clips it to the page, reduces it to pure black and white and ANDs it into the page,
 * so black only accumulates. The async paste does this on a clone that then replaces the page,
 * which is why overlapping pastes would lose one another's ink. Export works on a clone too: it
 * cuts the region, joins the rows that are kept and encodes them as PNG.
 */
#include "norvo_picture/dithers/print_canvas.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/utils/worker.h"

namespace qp {

PrintCanvas::PrintCanvas(int width, int height) : m_width(width), m_height(height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("print canvas size must not be negative");
    }
    if (width > 0 || height > 0) {
        m_canvas = cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
    }
}

namespace {
QString rectText(const cv::Rect& r) {
    return QStringLiteral("Rect.fromLTRB(%1, %2, %3, %4)").arg(r.x).arg(r.y).arg(r.x + r.width).arg(r.y + r.height);
}
}  // namespace

void PrintCanvas::addBinaryImage(const cv::Mat& image, int x, int y, double radian) {
    const double d = radian * 180.0 / std::numbers::pi;
    const int w = image.cols;
    const int h = image.rows;
    cv::Mat I = image;
    const double rest = std::fmod(std::fmod(d, 90.0) + 90.0, 90.0);
    // Angles off the quarter turns, such as 30 degrees, need interpolation; 90, 180 and 270 go to
    // cv::rotate below, which moves pixels without blending them.
    if (rest != 0) {
        const cv::Point2f c(float(x + w / 2.0), float(y + h / 2.0));
        const cv::Rect B = cv::RotatedRect(c, cv::Size2f(float(w), float(h)), float(-d)).boundingRect();
        qDebug().noquote() << QStringLiteral("旋转前: ") + rectText(cv::Rect(x, y, w, h)) +
                                  QStringLiteral(" 旋转后: ") + rectText(B);
        // T is at least as large as both the image and its turned box, so neither is clipped: 100
        // x 20 turned by 45 degrees needs a box about 86 high, far more than 20 rows.
        cv::Mat T(std::max(B.height, h), std::max(B.width, w), CV_8UC1, cv::Scalar(255));
        image.copyTo(T(cv::Rect((T.cols - w) / 2, (T.rows - h) / 2, w, h)));
        // A positive angle turns counter-clockwise in OpenCV, hence -d for a clockwise turn.
        const cv::Mat M = cv::getRotationMatrix2D(cv::Point2f(T.cols / 2.0f, T.rows / 2.0f), -d, 1.0);
        cv::Mat R;
        cv::warpAffine(T, R, M, T.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(255));
        I = R(cv::Range(T.rows / 2 - B.height / 2, T.rows / 2 + B.height / 2),
              cv::Range(T.cols / 2 - B.width / 2, T.cols / 2 + B.width / 2));
        x = B.x;
        y = B.y;
    } else if (d == 90 || d == 270) {
        // Shifts the corner so that the centre stays put: 100 x 20 at (10, 50) has its centre at
        // (60, 60), and so does the turned 20 x 100 at (50, 10).
        x += (w - h) / 2;
        y += (h - w) / 2;
        cv::rotate(image, I, d == 90 ? cv::ROTATE_90_CLOCKWISE : cv::ROTATE_90_COUNTERCLOCKWISE);
    } else if (d == 180) {
        cv::rotate(image, I, cv::ROTATE_180);
    }
    qDebug().noquote() << QStringLiteral("插入图片位置: %1, %2 %3 x %4").arg(x).arg(y).arg(I.cols).arg(I.rows);
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    // The sum is made in 64 bits, since x plus the image width could overflow an int.
    const int right = std::min(m_width, int(std::min<int64_t>(int64_t(x) + I.cols, INT32_MAX)));
    const int bottom = std::min(m_height, int(std::min<int64_t>(int64_t(y) + I.rows, INT32_MAX)));
    if (left >= right || top >= bottom) {
        return;
    }
    // Page coordinates become image coordinates: with x = -5, left is 0 and the copy starts at
    // image column 5.
    const cv::Mat S = I(cv::Range(top - y, bottom - y), cv::Range(left - x, right - x));
    cv::Mat white;
    cv::threshold(S, white, 128, 255, cv::THRESH_BINARY);
    // C is a view into the page's pixels, so the final copyTo writes into m_canvas itself.
    cv::Mat C = m_canvas(cv::Range(top, bottom), cv::Range(left, right));
    cv::Mat combined;
    cv::bitwise_and(C, white, combined);
    combined.copyTo(C);
}

QCoro::Task<PrintCanvas*> PrintCanvas::addBinaryImageAsync(cv::Mat image, int x, int y, double radian) {
    // The worker pastes onto a copy; the page takes the result only when the paste succeeded.
    PrintCanvas copy = *this;
    // Copying the object copies only the Mat header; without this clone the worker would write
    // into the live page.
    copy.m_canvas = m_canvas.clone();
    auto task = runOnWorker([copy = std::move(copy), image = image.clone(), x, y, radian]() mutable {
        copy.addBinaryImage(image, x, y, radian);
        return copy.m_canvas;
    });
    cv::Mat page = co_await std::move(task);
    m_canvas = std::move(page);
    co_return this;
}

cv::Mat PrintCanvas::resultMat(const std::optional<std::vector<int>>& rows, const std::optional<cv::Rect>& roi) const {
    cv::Mat M = m_canvas.clone();
    const bool useRows = rows && !rows->empty() &&
                         std::all_of(rows->begin(), rows->end(), [this](int r) { return r >= 0 && r < m_height; });
    if (roi || useRows) {
        if (roi) {
            M = M(*roi);
        }
    }
    if (!useRows) {
        return roi ? M.clone() : M;
    }
    // Listed rows count from the top of the page, i from the top of the region: with roi->y = 30,
    // i = 0 is page row 30.
    const int offset = roi ? roi->y : 0;
    std::vector<cv::Mat> slices;
    int start = -1;
    auto close = [&](int end) {
        if (start >= 0) {
            // Slices span x 0 and the canvas width (a region used with dropped rows must be full width).
            slices.push_back(M(cv::Range(start, end), cv::Range(0, m_width)));
            start = -1;
        }
    };
    // Collects runs of kept rows: of 6 rows with 2 and 3 dropped, the runs are 0 to 1 and 4 to 5,
    // giving 4 rows.
    for (int i = 0; i < M.rows; ++i) {
        const bool dropped = std::find(rows->begin(), rows->end(), i + offset) != rows->end();
        if (dropped) {
            close(i);
        } else if (start < 0) {
            start = i;
        }
    }
    // A run that reaches the last row has no dropped row after it to close it.
    close(M.rows);
    if (slices.empty()) {
        throw EmptyPrintCanvasError();
    }
    cv::Mat out;
    cv::vconcat(slices, out);
    return out;
}

QCoro::Task<NpFileImage> PrintCanvas::resultPngBytes(std::optional<std::vector<int>> rows,
                                                     std::optional<cv::Rect> roi) const {
    cv::Mat M = resultMat(rows, roi);
    auto task = NpFileImageExt::fromCvMat(std::move(M));
    co_return co_await std::move(task);
}

}  // namespace qp
