/*
 * Turns dither matrices into one-bit dot rasters and narrows such rasters. binaryAsync thresholds
 * a matrix on a worker; binaryPotsBytesWithMat packs one by choosing the packRows instance for its
 * element type, so 0 becomes a set dot and 255 a clear one. cropPotsBytesLeftJustify works on
 * packed bytes alone and needs the width they were packed with to find where each row starts.
 */
#include "norvo_picture/utils/binary_util.h"

#include <QElapsedTimer>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "norvo_picture/dithers/image_after_dither.h"
#include "norvo_picture/utils/np_logger.h"
#include "norvo_picture/utils/worker.h"

namespace qp::BinaryUtil {

namespace {

// T must match the matrix depth, since ptr<T> reinterprets the row, and out must hold rows *
// bytesPerRow bytes. Each row is fetched on its own, so the matrix need not be contiguous in
// memory.
template <typename T>
void packRows(const cv::Mat& mat, uint8_t* out, int bytesPerRow) {
    const int w = mat.cols;
    const int fullBytes = w / 8;
    const int rest = w % 8;
    for (int i = 0; i < mat.rows; ++i) {
        const T* row = mat.ptr<T>(i);
        uint8_t* dst = out + static_cast<size_t>(i) * static_cast<size_t>(bytesPerRow);
        for (int j = 0; j < fullBytes; ++j) {
            const T* p = row + 8 * j;
            // Values 0, 255, 255, 255, 0, 0, 255, 255 set bits 7, 3 and 2, giving 0x8C.
            uint8_t b = 0;
            b |= static_cast<uint8_t>((p[0] < 128) << 7);
            b |= static_cast<uint8_t>((p[1] < 128) << 6);
            b |= static_cast<uint8_t>((p[2] < 128) << 5);
            b |= static_cast<uint8_t>((p[3] < 128) << 4);
            b |= static_cast<uint8_t>((p[4] < 128) << 3);
            b |= static_cast<uint8_t>((p[5] < 128) << 2);
            b |= static_cast<uint8_t>((p[6] < 128) << 1);
            b |= static_cast<uint8_t>(p[7] < 128);
            dst[j] = b;
        }
        // A width of 10 leaves two dots: they take bits 7 and 6 of a second byte, whose low six
        // bits stay 0.
        if (rest) {
            const T* p = row + 8 * fullBytes;
            uint8_t b = 0;
            for (int k = 0; k < rest; ++k) {
                if (p[k] < 128) {
                    b |= static_cast<uint8_t>(0x80u >> k);
                }
            }
            dst[fullBytes] = b;
        }
    }
}

}  // namespace

QByteArray binaryPotsBytesWithMat(const cv::Mat& mat) {
    if (mat.channels() != 1) {
        throw std::invalid_argument("Only one channel image can get pots bytes");
    }
    QElapsedTimer timer;
    timer.start();
    const int rows = mat.rows;
    const int w = mat.cols;
    const int n = (w + 7) / 8;
    NPLogger::trace(QStringLiteral("mat to list time: %1ms").arg(timer.elapsed()));
    QByteArray out(static_cast<qsizetype>(rows) * n, '\0');
    // A matrix without rows or columns gives an empty array.
    if (rows > 0 && w > 0) {
        auto* dst = reinterpret_cast<uint8_t*>(out.data());
        switch (mat.depth()) {
            case CV_8U:
                packRows<uint8_t>(mat, dst, n);
                break;
            case CV_8S:
                packRows<int8_t>(mat, dst, n);
                break;
            case CV_16U:
                packRows<uint16_t>(mat, dst, n);
                break;
            case CV_16S:
                packRows<int16_t>(mat, dst, n);
                break;
            case CV_32S:
                packRows<int32_t>(mat, dst, n);
                break;
            case CV_32F:
                packRows<float>(mat, dst, n);
                break;
            case CV_64F:
                packRows<double>(mat, dst, n);
                break;
            default: {
                // Any depth without a case above, such as CV_16F, is converted to float first.
                cv::Mat wide;
                mat.convertTo(wide, CV_32F);
                packRows<float>(wide, dst, n);
            }
        }
    }
    NPLogger::trace(QStringLiteral("pots 数据长度： %1 图片尺寸: %2 * %3").arg(out.size()).arg(w).arg(rows));
    return out;
}

QCoro::Task<QByteArray> binaryPotsBytesWithMatAsync(cv::Mat mat) { co_return binaryPotsBytesWithMat(mat); }

QCoro::Task<ImageAfterDither> binaryAsync(cv::Mat mat, int threshold) {
    // Copying a cv::Mat shares its pixels, so clone gives the worker data that the caller cannot
    // change while it runs.
    auto task1 = runOnWorker([src = mat.clone(), threshold]() {
        cv::Mat out;
        cv::threshold(src, out, static_cast<double>(threshold), 255, cv::THRESH_BINARY);
        return out;
    });
    cv::Mat result = co_await std::move(task1);
    co_return ImageAfterDither(std::move(result));
}

QByteArray cropPotsBytesLeftJustify(int targetWidth, int height, const QByteArray& bytes, int sourceWidth) {
    // This return comes before the checks below, so height and the length of bytes are not looked
    // at when nothing is cut.
    if (targetWidth >= sourceWidth) {
        return bytes;
    }
    if (targetWidth < 0 || height < 0) {
        throw std::invalid_argument("crop width and height must not be negative");
    }
    const qsizetype srcRow = (static_cast<qsizetype>(sourceWidth) + 7) / 8;
    if (bytes.size() < srcRow * height) {
        throw std::out_of_range("dot bytes shorter than height * bytes per row");
    }
    const auto* src = reinterpret_cast<const uint8_t*>(bytes.constData());
    // A target that ends on a byte boundary keeps its rows byte-aligned: cutting 20 dots to 16
    // copies the first 2 of every 3 bytes.
    if (targetWidth % 8 == 0) {
        const qsizetype dstRow = targetWidth / 8;
        QByteArray out(dstRow * height, '\0');
        auto* dst = reinterpret_cast<uint8_t*>(out.data());
        for (int i = 0; i < height; ++i) {
            std::memcpy(dst + i * dstRow, src + i * srcRow, static_cast<size_t>(dstRow));
        }
        return out;
    }
    // General case: the kept bits of all rows run on without row padding; only the last byte is padded.
    const qsizetype totalBits = static_cast<qsizetype>(targetWidth) * height;
    QByteArray out((totalBits + 7) / 8, '\0');
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    // k restarts with each source row while bit runs on. At width 5, the first dot of the second
    // row has k = 0 and bit = 5, so 0x80 of its source byte becomes 0x04 in output byte 0.
    qsizetype bit = 0;
    for (int i = 0; i < height; ++i) {
        const uint8_t* row = src + i * srcRow;
        for (int k = 0; k < targetWidth; ++k, ++bit) {
            if (row[k >> 3] & (0x80u >> (k & 7))) {
                dst[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
            }
        }
    }
    return out;
}

}  // namespace qp::BinaryUtil
