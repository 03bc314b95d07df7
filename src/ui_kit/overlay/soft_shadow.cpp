/*
 * Draws a box shadow as an image. For each layer the rounded box is painted in black at its
 * offset, its alpha is blurred, and the result is laid over the earlier layers at the layer's
 * opacity. The box size is in device pixels already; the other lengths are multiplied by dpr.
 */
#include "ui_kit/overlay/soft_shadow.h"

#include <QPainter>
#include <cmath>
#include <vector>

namespace qp::SoftShadow {

namespace {

// Three box blurs in each direction come close to a Gaussian blur of the alpha channel.
void boxBlurAlpha(QImage& image, int radius) {
    if (radius <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // Keeps the unblurred values of the current row or column, since pixels are overwritten while
    // the window still needs the old ones.
    std::vector<int> line(static_cast<size_t>(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                line[static_cast<size_t>(x)] = qAlpha(row[x]);
            }
            int sum = 0;
            for (int x = -radius; x <= radius; ++x) {
                sum += (x >= 0 && x < w) ? line[static_cast<size_t>(x)] : 0;
            }
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                const int out = x - radius;
                const int in = x + radius + 1;
                sum += (in < w ? line[static_cast<size_t>(in)] : 0) - (out >= 0 ? line[static_cast<size_t>(out)] : 0);
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                line[static_cast<size_t>(y)] = qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
            }
            int sum = 0;
            for (int y = -radius; y <= radius; ++y) {
                sum += (y >= 0 && y < h) ? line[static_cast<size_t>(y)] : 0;
            }
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * radius + 1));
                const int out = y - radius;
                const int in = y + radius + 1;
                sum += (in < h ? line[static_cast<size_t>(in)] : 0) - (out >= 0 ? line[static_cast<size_t>(out)] : 0);
            }
        }
    }
}

}  // namespace

QImage roundedBox(QSize box, qreal radius, int extent, qreal dpr, const QList<Layer>& layers) {
    // A 200 x 100 box with extent 10 at dpr 2 gives 240 x 140 pixels.
    QImage shadow(box + QSize(2 * extent, 2 * extent) * dpr, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    const QRectF place(QPointF(extent * dpr, extent * dpr), QSizeF(box));
    // The extent must hold a layer's offset plus half its blur, or the image edge cuts the shadow
    // off. A blur of 12 at dpr 1 gives radius 2 and reaches 3 x 2 = 6 pixels.
    for (const Layer& layer : layers) {
        QImage mask(shadow.size(), QImage::Format_ARGB32);
        mask.fill(Qt::transparent);
        {
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.setPen(Qt::NoPen);
            m.setBrush(Qt::black);
            m.drawRoundedRect(place.translated(layer.offset * dpr), radius * dpr, radius * dpr);
        }
        // A blur of b spreads about b/2 to each side: three passes of radius b/6.
        boxBlurAlpha(mask, std::max(1, static_cast<int>(std::lround(layer.blur * dpr / 6))));
        QPainter s(&shadow);
        s.setOpacity(layer.opacity);
        s.drawImage(0, 0, mask);
    }
    return shadow;
}

}  // namespace qp::SoftShadow
