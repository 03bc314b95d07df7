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

// A picture whose own size is beyond this many pixels (the empty-list picture, the log-in dialog's side
// picture) is not kept in the picture cache: the view that shows it keeps its scaled copy, or the window's
// backing store keeps what it painted, and decoding it again when the view is painted anew takes a
// millisecond or two. Kept at its own size it would hold a megabyte for as long as the application runs.
constexpr qint64 kKeptSourcePixels = 256 * 256;

// The bundled picture at `path`, decoded; null when it is missing. A missing picture stays empty at once:
// asking Qt to load it would load every picture plug-in to try each file ending. An existing one is read by
// the decoder its ending names (the built-in PNG reader for the bundled pictures), and by content only where
// that decoder cannot read it. Only small pictures are kept in the picture cache.
QPixmap bundledPicture(const QString& path) {
    const QString key = QStringLiteral(":/") + path;
    QPixmap pm;
    if (QPixmapCache::find(key, &pm) || !QFile::exists(key)) {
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
    if (!pm.isNull() && qint64(pm.width()) * pm.height() <= kKeptSourcePixels) {
        QPixmapCache::insert(key, pm);
    }
    return pm;
}
}  // namespace

QPixmap AssetGenImage::pixmap() const { return bundledPicture(path_); }

QPixmap AssetGenImage::image(std::optional<qreal> width, std::optional<qreal> height,
                             std::optional<QColor> color) const {
    return hqImage(width, height, color, false);
}

QPixmap AssetGenImage::hqImage(std::optional<qreal> width, std::optional<qreal> height, std::optional<QColor> color,
                               bool mirror) const {
    const QPixmap source = bundledPicture(path_);
    if (source.isNull()) {
        return source;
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
