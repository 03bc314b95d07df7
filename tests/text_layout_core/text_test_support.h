// Styles and pixel helpers shared by the text layout tests. Fonts are named explicitly (never the
// platform default) so the numbers do not depend on the machine's font configuration.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>

#include "fluxon_component/text/text_style.h"

namespace qp::test {

inline TextStyle dejaVu(double fontSize) {
    TextStyle s;
    s.fontFamily = QStringLiteral("DejaVu Sans");
    s.fontSize = fontSize;
    s.color = QColor(Qt::black);
    return s;
}

inline QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The bounding box of the pixels for which `test(pixel)` holds; a null rectangle when none.
template <typename Test>
QRect pixelBounds(const QImage& image, Test&& test) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (test(row[x])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels with any coverage.
inline QRect inkBounds(const QImage& image) {
    return pixelBounds(image, [](QRgb p) { return qAlpha(p) > 0; });
}

}  // namespace qp::test
