#include "quillet_pro_pc/widgets/async/tip_pill.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

namespace {

// Three box blurs in each direction come close to a Gaussian blur of the alpha channel.
void boxBlurAlpha(QImage& image, int radius) {
    if (radius <= 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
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

// The pill's two soft shadows, drawn around it without changing where it takes pointer input:
// black at 20 % offset (10, 10) blurred 20, and black at 10 % offset (-5, -5) blurred 10.
class TipShadowEffect : public QGraphicsEffect {
  public:
    static constexpr int kExtent = 32;
    using QGraphicsEffect::QGraphicsEffect;

    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(-kExtent, -kExtent, kExtent, kExtent);
    }

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull()) {
            return;
        }
        const QSize size = source.size();
        if (size != shadowFor_) {
            shadowFor_ = size;
            const qreal dpr = source.devicePixelRatio();
            shadow_ = QImage(size + QSize(2 * kExtent, 2 * kExtent) * dpr, QImage::Format_ARGB32_Premultiplied);
            shadow_.fill(Qt::transparent);
            const QRectF box(QPointF(kExtent * dpr, kExtent * dpr), QSizeF(size));
            struct Layer {
                QPointF offset;
                int blur;
                qreal opacity;
            };
            for (const Layer& layer : {Layer{{10, 10}, 20, 0.2}, Layer{{-5, -5}, 10, 0.1}}) {
                QImage mask(shadow_.size(), QImage::Format_ARGB32);
                mask.fill(Qt::transparent);
                {
                    QPainter m(&mask);
                    m.setRenderHint(QPainter::Antialiasing);
                    m.setPen(Qt::NoPen);
                    m.setBrush(Qt::black);
                    m.drawRoundedRect(box.translated(layer.offset * dpr), TipPill::kRadius * dpr,
                                      TipPill::kRadius * dpr);
                }
                // A blur of b spreads about b/2 to each side: three passes of radius b/6.
                boxBlurAlpha(mask, std::max(1, static_cast<int>(std::lround(layer.blur * dpr / 6))));
                QPainter s(&shadow_);
                s.setOpacity(layer.opacity);
                s.drawImage(0, 0, mask);
            }
        }
        const QTransform restore = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        const int extent = static_cast<int>(std::lround(kExtent * source.devicePixelRatio()));
        painter->drawImage(offset - QPoint(extent, extent), shadow_);
        painter->drawPixmap(offset, source);
        painter->setWorldTransform(restore);
    }

  private:
    QImage shadow_;
    QSize shadowFor_;
};

}  // namespace

TipPillLink::TipPillLink(const QString& text, std::function<void()> onTap, QWidget* parent)
    : QLabel(text, parent), onTap_(std::move(onTap)) {
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(TipPill::kLink));
    setPalette(pal);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    AccessibleDescriptor::of(this)
        .role(QAccessible::Link)
        .name([this] { return accessibleName().isEmpty() ? QLabel::text() : accessibleName(); })
        .action(QAccessibleActionInterface::pressAction(), [this] { follow(); });
}

void TipPillLink::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TipPillLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        follow();
    }
    event->accept();
}

void TipPillLink::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        follow();
        return;
    }
    QLabel::keyPressEvent(event);
}

void TipPillLink::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (showsFocusRing(this)) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

void TipPillLink::follow() {
    if (onTap_) {
        auto tap = onTap_;
        tap();
    }
}

TipPill::TipPill(QPixmap picture, QString text, std::optional<QString> retryText, std::function<void()> retry,
                 QWidget* parent)
    : QWidget(parent) {
    setGraphicsEffect(new TipShadowEffect(this));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 13, 20, 13);
    row->setSpacing(13);
    auto* image = new QLabel(this);
    image->setPixmap(picture);
    image->setFixedSize(20, 20);
    image->setScaledContents(true);
    row->addWidget(image, 0, Qt::AlignVCenter);
    text_ = new QLabel(std::move(text), this);
    text_->setWordWrap(true);
    QFont f = text_->font();
    f.setPixelSize(14);
    text_->setFont(f);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kText));
    text_->setPalette(pal);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    if (retryText && retry) {
        link_ = new TipPillLink(*retryText, std::move(retry), this);
        row->addWidget(link_, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void TipPill::setText(const QString& text) { text_->setText(text); }

void TipPill::setRetryText(const QString& text) {
    if (link_) {
        link_->setText(text);
    }
}

QString TipPill::text() const { return text_->text(); }

void TipPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

}  // namespace qp
