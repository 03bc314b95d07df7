/*
 * Paints a printer model's picture, beginning with a built-in one and replacing it once the server
 * picture has been fetched. The constructor queues the fetch for the event loop; it runs as a
 * coroutine that hands an image and a generation number back to a callback, which stores the image
 * and repaints. A failed fetch yields a null image, and painting then stays with the built-in
 * picture.
 */
#include "quillet_pro_pc/pages/device/printer_icon_widget.h"

#include <qcoro/qcorotask.h>

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "quillet_pro_pc/core/printer/printer_template_cache_util.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"

namespace qp {

namespace {

// Model pictures larger than this are not decoded.
constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;

// Failures caught or met here (an exception, no path, a file too large or unreadable) still reach
// done, with a null image. Only a view destroyed during the fetch ends it silently.
QCoro::Task<void> loadServerImage(QPointer<PrinterIconWidget> view, QString url, int generation,
                                  std::function<void(QImage, int)> done) {
    std::optional<QString> path;
    try {
        auto fetching = PrinterIconCacheManager::printerIconCacheManager().getFile(url);
        path = co_await std::move(fetching);
    } catch (const std::exception&) {
        path.reset();
    }
    if (!view) {
        co_return;
    }
    QImage image;
    if (path) {
        QFile file(*path);
        // The size is tested before anything is read: 8,388,608 bytes pass, one more does not.
        if (file.size() <= kMaxPictureBytes && file.open(QIODevice::ReadOnly)) {
            image.loadFromData(file.readAll());
        }
    }
    done(std::move(image), generation);
}

}  // namespace

PrinterIconWidget::PrinterIconWidget(PrinterDeviceModelPtr printer, QSize size, QWidget* parent)
    : QWidget(parent), printer_(std::move(printer)) {
    setFixedSize(size);
    setAccessibleName(QStringLiteral("printer picture"));
    // After the first frame.
    QPointer<PrinterIconWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->adoptServerPath();
        }
    });
}

void PrinterIconWidget::adoptServerPath() {
    const auto& t = printer_ ? printer_->printerInfoTemplate : nullptr;
    if (!t || !t->serverIconPath || t->serverIconPath->isEmpty()) {
        return;
    }
    serverPath_ = *t->serverIconPath;
    const int generation = ++loadGeneration_;
    QPointer<PrinterIconWidget> self(this);
    loadServerImage(self, serverPath_, generation, [self](QImage image, int gen) {
        if (!self || gen != self->loadGeneration_) {
            return;
        }
        self->serverImage_ = std::move(image);
        self->update();
        // Sent after a failed load too, with false.
        emit self->serverImageLoaded(!self->serverImage_.isNull());
    });
}

// The path is tried as a Qt resource first and then as a plain file; one that exists but does not
// decode falls through to the next. A model picture keeps its own dimensions, as size shapes only
// the generic one.
QImage PrinterIconWidget::defaultImage(const PrinterDeviceModelPtr& printer, QSize size) {
    if (printer) {
        const QString path = PrinterDeviceModelPaperExt::printerLocalIconProvider(*printer);
        for (const QString& candidate : {QStringLiteral(":/") + path, path}) {
            if (QFile::exists(candidate)) {
                QImage image(candidate);
                if (!image.isNull()) {
                    return image;
                }
            }
        }
    }
    // The generic printer picture.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF2, 0xF3, 0xF5));
    // Two thirds of the shorter side: a 60 × 60 box gives a glyph of 40 drawn at (10, 10).
    const int side = std::min(size.width(), size.height()) * 2 / 3;
    const QPixmap glyph = MaterialIcon::pixmap(QStringLiteral("print"), side, QColor(0x8C, 0x8C, 0x8C));
    QPainter painter(&image);
    if (!glyph.isNull()) {
        painter.drawPixmap((size.width() - side) / 2, (size.height() - side) / 2, glyph);
    }
    return image;
}

QImage PrinterIconWidget::shownImage() const {
    return serverImage_.isNull() ? defaultImage(printer_, size()) : serverImage_;
}

void PrinterIconWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 6, 6);
    painter.setClipPath(clip);
    const QImage image = shownImage();
    // Fits the whole picture without distortion: 120 × 60 in a 60 × 60 box becomes 60 × 30, drawn
    // 15 down.
    const QSize fitted = image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, image);
}

}  // namespace qp
