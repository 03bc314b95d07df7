/*
 * Draws a rounded white pill with a picture, a wrapping message and an optional link, and casts
 * its shadows through a graphics effect. The effect renders the pill to a pixmap, paints a cached
 * shadow image beneath it and enlarges only the painted bounds, not the widget. The link gathers
 * mouse, keyboard and assistive activation into follow(), which runs the callback. The message is
 * held twice: prepared for wrapping in the label's text, and as given in its accessible name.
 */
#include "quillet_pro_pc/widgets/async/tip_pill.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/layout/caption_label.h"
#include "ui_kit/overlay/soft_shadow.h"

namespace qp {

namespace {

// The pill's two soft shadows, drawn around it without changing where it takes pointer input:
// black at 20 % offset (10, 10) blurred 20, and black at 10 % offset (-5, -5) blurred 10.
class TipShadowEffect : public QGraphicsEffect {
  public:
    static constexpr int kExtent = 32;
    using QGraphicsEffect::QGraphicsEffect;

    QRectF boundingRectFor(const QRectF& rect) const override {
        // The room must hold the farthest shadow: offset 10 plus blur 20 makes 30, within 32.
        return rect.adjusted(-kExtent, -kExtent, kExtent, kExtent);
    }

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // Device coordinates make the offset and size count physical pixels, which is why the
        // painter's transform is reset before drawing and put back afterwards.
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull()) {
            return;
        }
        const QSize size = source.size();
        // The shadow depends on the pill's size, so a repaint at the same size, such as a focus
        // change, reuses the image.
        if (size != shadowFor_) {
            shadowFor_ = size;
            shadow_ = SoftShadow::roundedBox(size, TipPill::kRadius, kExtent, source.devicePixelRatio(),
                                             {{{10, 10}, 20, 0.2}, {{-5, -5}, 10, 0.1}});
        }
        const QTransform restore = painter->worldTransform();
        painter->setWorldTransform(QTransform());
        // The shadow image begins this far above and left of the pill: 32 at a pixel ratio of 1.5
        // is 48 device pixels.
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

// Accepting the press makes this label receive the matching release; an ignored press would pass
// to the parent.
void TipPillLink::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TipPillLink::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go outside the link cancels the click.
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
    // Painted after the label, so that the ring lies on top of the text.
    if (showsFocusRing(this)) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

void TipPillLink::follow() {
    if (onTap_) {
        // The callback may destroy this link and its onTap_, so a local copy runs and no member is
        // used afterwards.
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
    text_ = new QLabel(this);
    text_->setWordWrap(true);
    setText(text);
    QFont f = text_->font();
    f.setPixelSize(14);
    text_->setFont(f);
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kText));
    text_->setPalette(pal);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    // A link needs both a text and a callback. setRetryText() changes an existing link but does
    // not create one.
    if (retryText && retry) {
        link_ = new TipPillLink(*retryText, std::move(retry), this);
        row->addWidget(link_, 0, Qt::AlignVCenter);
    }
    // Maximum lets the pill shrink below its hint, wrapping the text, but not grow wider in a
    // layout.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

void TipPill::setText(const QString& text) {
    // A long message wraps between words only (a Japanese sentence too); it is read as given.
    text_->setText(keepWordsWhole(text));
    text_->setAccessibleName(text);
}

void TipPill::setRetryText(const QString& text) {
    if (link_) {
        link_->setText(text);
    }
}

// The label's own text may have been altered by keepWordsWhole(), so the message is read from the
// accessible name.
QString TipPill::text() const { return text_->accessibleName(); }

void TipPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The corners outside the rounding stay unpainted, so the shadow shows through there.
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

}  // namespace qp
