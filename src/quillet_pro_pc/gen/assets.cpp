#include "quillet_pro_pc/gen/assets.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <algorithm>
#include <utility>

namespace qp {

namespace {
qreal densestScreenRatio() {
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        ratio = std::max(ratio, screen->devicePixelRatio());
    }
    return ratio;
}
}  // namespace

namespace {
// A picture drawn scaled whose own size is beyond this many pixels (the empty-list picture, the log-in
// dialog's side picture) is not kept at its own size for the next scaling: its scaled copy is what the view
// keeps, and decoding it again when the view changes size takes a millisecond.
constexpr qint64 kKeptScaledSourcePixels = 256 * 256;

// The bundled picture at `key`, decoded; null when it is missing. A missing picture stays empty at once:
// asking Qt to load it would load every picture plug-in to try each file ending. An existing one is read by
// the decoder its ending names (the built-in PNG reader for the bundled pictures), and by content only where
// that decoder cannot read it.
QPixmap decodeAsset(const QString& key, const QString& path) {
    QPixmap pm;
    if (!QFile::exists(key)) {
        return pm;
    }
    QImageReader reader(key, QFileInfo(path).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage decoded = reader.read();
    if (!decoded.isNull()) {
        pm = QPixmap::fromImage(decoded);
    } else {
        pm.load(key);
    }
    return pm;
}
}  // namespace

QPixmap AssetGenImage::pixmap() const {
    const QString key = QStringLiteral(":/") + path_;
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        pm = decodeAsset(key, path_);
        if (!pm.isNull()) {
            QPixmapCache::insert(key, pm);
        }
    }
    return pm;
}

QPixmap AssetGenImage::image(std::optional<qreal> width, std::optional<qreal> height,
                             std::optional<QColor> color) const {
    return hqImage(width, height, color, false);
}

QPixmap AssetGenImage::hqImage(std::optional<qreal> width, std::optional<qreal> height, std::optional<QColor> color,
                               bool mirror) const {
    const QString key = QStringLiteral(":/") + path_;
    QPixmap source;
    if (!QPixmapCache::find(key, &source)) {
        source = decodeAsset(key, path_);
        if (source.isNull()) {
            return source;
        }
        if (qint64(source.width()) * source.height() <= kKeptScaledSourcePixels) {
            QPixmapCache::insert(key, source);
        }
    }
    const qreal aspect = source.height() > 0 ? qreal(source.width()) / source.height() : 1.0;
    qreal w = width.value_or(height ? *height * aspect : source.width());
    qreal h = height.value_or(width ? *width / aspect : source.height());
    // Drawn for the densest screen attached, so the picture stays sharp on any of them without holding
    // more pixels than the densest one shows.
    const qreal dpr = densestScreenRatio();
    QImage out(qMax(1, qRound(w * dpr)), qMax(1, qRound(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        if (mirror) {
            p.translate(out.width(), 0);
            p.scale(-1, 1);
        }
        p.drawPixmap(QRectF(0, 0, out.width(), out.height()), source, QRectF(source.rect()));
        if (color) {
            p.resetTransform();
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(out.rect(), *color);
        }
    }
    out.setDevicePixelRatio(dpr);
    return QPixmap::fromImage(std::move(out));
}

}  // namespace qp
