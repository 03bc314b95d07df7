/*
 * Shows a picture fetched by URL, with a child widget standing in until one has been decoded. The
 * constructor queues load(), which starts the coroutine fetchInto(); that gets a file path from
 * the cache, decodes the file and passes the result to showImage(). A failure travels the same way
 * as a null image, so loadFinished is emitted for it as well. paintEvent() then fits and aligns
 * whatever image is stored.
 */
#include "quillet_pro_pc/widgets/image/network_cache_image.h"

#include <qcoro/qcorotask.h>

#include <QFile>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "data_bridge/cache/custom_cache_manager.h"
#include "data_bridge/svg/svg_raster.h"

namespace qp {

namespace {
// Parameters are taken by value so that the coroutine frame owns them while it is suspended.
QCoro::Task<void> fetchInto(QPointer<NetworkCacheImage> view, QString url, ImageFormat format,
                            std::function<void(QImage)> done) {
    std::optional<QString> path;
    try {
        path = co_await CustomCacheManager::instance().getFile(url);
    } catch (const std::exception&) {
        path.reset();
    }
    // The widget may be destroyed during the download; the guarded pointer is then null and the
    // file is not read at all.
    if (!view) {
        co_return;
    }
    QImage image;
    if (path) {
        QFile file(*path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            try {
                // The caller's format picks the decoder, not the content. QImage::fromData()
                // reports bad data as a null image, and an exception from the SVG side is turned
                // into one below.
                image = format == ImageFormat::svg ? SvgUint8ListToImage::pictureInfoToImage(bytes)
                                                   : QImage::fromData(bytes);
            } catch (const std::exception&) {
                image = QImage();
            }
        }
    }
    done(std::move(image));
}
}  // namespace

NetworkCacheImage::NetworkCacheImage(QString url, BoxFit fit, QWidget* placeholder, ImageFormat format,
                                     std::optional<int> height, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      fit_(fit),
      placeholder_(placeholder ? placeholder : new QWidget),
      format_(format),
      alignment_(alignment) {
    // Reparenting makes this widget the owner and also hides the child, hence the explicit show()
    // below.
    placeholder_->setParent(this);
    placeholder_->setGeometry(rect());
    placeholder_->show();
    if (height) {
        setFixedHeight(*height);
    }
    // Asked once the view is built, so that its owner can connect to loadFinished first.
    QTimer::singleShot(0, this, &NetworkCacheImage::load);
}

void NetworkCacheImage::load() {
    QPointer<NetworkCacheImage> self(this);
    QCoro::connect(fetchInto(self, url_, format_,
                             [self](QImage image) {
                                 if (self) {
                                     self->showImage(std::move(image));
                                 }
                             }),
                   this, [] {});
}

void NetworkCacheImage::showImage(QImage image) {
    image_ = std::move(image);
    if (placeholder_) {
        placeholder_->setVisible(image_.isNull());
    }
    update();
    emit loadFinished(!image_.isNull());
}

void NetworkCacheImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (placeholder_) {
        // The placeholder is in no layout, so its geometry has to follow the widget by hand.
        placeholder_->setGeometry(rect());
    }
}

void NetworkCacheImage::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    // For a 400 x 200 picture in a 100 x 100 box, fill gives 100 x 100, contain and scaleDown 100
    // x 50, cover 200 x 100, and none keeps 400 x 200. A 40 x 20 picture stays as it is under
    // scaleDown but grows to 100 x 50 under contain.
    QSize target = image_.size();
    switch (fit_) {
        case BoxFit::fill:
            target = size();
            break;
        case BoxFit::contain:
            target = image_.size().scaled(size(), Qt::KeepAspectRatio);
            break;
        case BoxFit::cover:
            target = image_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            break;
        case BoxFit::scaleDown:
            if (image_.width() > width() || image_.height() > height()) {
                target = image_.size().scaled(size(), Qt::KeepAspectRatio);
            }
            break;
        case BoxFit::none:
            break;
    }
    // A target larger than the widget gets a rectangle that sticks out: 200 wide, centred in 100,
    // starts at x = -50, and the clip cuts the rest. The layout direction swaps left and right
    // alignment in right-to-left layouts.
    const QRect box = QStyle::alignedRect(layoutDirection(), alignment_, target, rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(box, image_);
}

}  // namespace qp
