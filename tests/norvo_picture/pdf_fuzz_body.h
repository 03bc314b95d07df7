// One fuzz input for opening and rendering PDF bytes: opened without a password, the first pages
// measured and rendered the way PdfUtils does. It must never crash, and what it gives must keep
// the rendering rules.
#pragma once

#include <QByteArray>
#include <QSize>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

#include "norvo_picture/dithers/local_pdf_document.h"
#include "norvo_picture/dithers/pdf_utils.h"

namespace qp::fuzz {

// Returns false when a rule is broken: a failed open without an error name, a bitmap larger than
// 2000 pixels a side, of another size than computed or with rows other than width x 4 bytes, a PNG
// of it that does not decode to the same pixels, a pixel that is not opaque, or a size or bitmap for
// an index outside the pages.
inline bool renderPdf(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const LocalPdfDocument::Opened opened = LocalPdfDocument::openBytes(bytes, std::nullopt);
    if (!opened.document) {
        return !opened.error.isEmpty();
    }
    const LocalPdfDocument& document = *opened.document;
    const int count = document.pageCount();
    if (count < 0) {
        return false;
    }
    for (int i = 0; i < std::min(count, 3); ++i) {
        const PdfPageRender::Sizes sizes = PdfPageRender::sizesOf(document.pagePointSize(i));
        if (sizes.bitmap.width() > 2000 || sizes.bitmap.height() > 2000) {
            return false;
        }
        const PdfPageRender::Outcome outcome = PdfPageRender::renderSync(document, i, sizes.bitmap);
        if (outcome.bitmap.isNull()) {
            continue;  // no bitmap: the page fails with "render pdf page failed"
        }
        const QImage& bitmap = outcome.bitmap;
        if (sizes.bitmap.isEmpty() || bitmap.size() != sizes.bitmap || bitmap.format() != QImage::Format_ARGB32 ||
            bitmap.bytesPerLine() != qsizetype(bitmap.width()) * 4) {
            return false;
        }
        // The PNG the application keeps decodes to the same pixels.
        const NpFileImage image = PdfPageRender::pngOfBitmap(bitmap);
        const std::vector<uchar> png(image.fileBytes.begin(), image.fileBytes.end());
        const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
        if (decoded.type() != CV_8UC4 || decoded.cols != image.width || decoded.rows != image.height ||
            std::memcmp(decoded.data, bitmap.constBits(), size_t(bitmap.sizeInBytes())) != 0) {
            return false;
        }
        for (int y = 0; y < decoded.rows; ++y) {
            const auto* p = decoded.ptr<cv::Vec4b>(y);
            for (int x = 0; x < decoded.cols; ++x) {
                if (p[x][3] != 255) {
                    return false;
                }
            }
        }
    }
    return !document.pagePointSize(count).isValid() && document.renderOnWhite(count, QSize(8, 8)).isNull() &&
           document.renderOnWhite(-1, QSize(8, 8)).isNull();
}

}  // namespace qp::fuzz
