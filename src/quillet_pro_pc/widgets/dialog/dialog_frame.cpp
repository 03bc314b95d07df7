/*
 * Builds the frame of a dialog: a rounded white box on a soft shadow, with a stack of pages inside
 * it. `openCustomDialog()` creates the route, the surface and the navigator, pushes a first page
 * made of title bar, divider and the caller's content, and returns the route's result slot.
 * Shadows are blurred once around a small box and stretched to full size at each paint, until the
 * widget changes size. The bars' buttons act through copies of the dialog and page contexts, and
 * the back buttons follow the navigator's stack. Message text is wrapped by one routine that
 * serves both measuring and drawing.
 */
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>
#include <cmath>
#include <cstdint>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/widgets/accessible_text.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

QColor withOpacity(QRgb rgb, qreal opacity) {
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(opacity);
    return c;
}

// A blur radius r is a Gaussian of sigma r * 0.57735 + 0.5.
qreal shadowSigma(qreal blurRadius) { return blurRadius * 0.57735 + 0.5; }

// The radius of each of the three box blurs that stand for a Gaussian of `sigma`: none for a sigma up to 0.5.
int blurBoxRadius(qreal sigma) {
    // A blur radius of 0 gives a sigma of exactly 0.5, so a shadow without blur leaves here with 0
    // and stays sharp.
    if (sigma <= 0.5) {
        return 0;
    }
    // Three boxes of width w = 2r + 1 have a joint variance of (w² - 1) / 4; setting that to
    // sigma² gives w = sqrt(4 sigma² + 1), and r is half of w - 1. Blur radius 18 means sigma
    // 10.89, w 21.8 and r 10. The lower bound of 1 keeps a sigma just above 0.5 from rounding to
    // no blur at all.
    return std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

// Three box blurs of the alpha channel approximate a Gaussian of the given sigma.
void blurAlpha(QImage& image, qreal sigma) {
    const int radius = blurBoxRadius(sigma);
    if (radius == 0) {
        return;
    }
    const int w = image.width();
    const int h = image.height();
    // A box average of alpha values is an alpha value again: a byte a pixel holds every pass.
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // The cast needs 32-bit pixels. The format must also be one without premultiplied colours,
        // as `Format_ARGB32` is, because the new alpha is written back at the end without
        // rescaling red, green and blue.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            alpha[static_cast<size_t>(y) * w + x] = qAlpha(line[x]);
        }
    }
    std::vector<uint8_t> tmp(alpha.size());
    // One pass averages along the rows or the columns, reading `alpha` and writing `tmp`. A square
    // blur splits into these two directions, so the cost per pixel does not grow with the radius.
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uint8_t& {
                return horizontal ? alpha[static_cast<size_t>(o) * w + i] : alpha[static_cast<size_t>(i) * w + o];
            };
            auto out = [&](int i) -> uint8_t& {
                return horizontal ? tmp[static_cast<size_t>(o) * w + i] : tmp[static_cast<size_t>(i) * w + o];
            };
            // The running sum starts as the window around pixel 0. Positions outside the picture
            // count as 0 while the divisor stays 2r + 1, so alpha fades towards the canvas border.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += (i >= 0 && i < inner) ? at(i) : 0;
            }
            for (int i = 0; i < inner; ++i) {
                // The sum is at most 255 × (2r + 1), so the quotient fits a byte; the division
                // rounds down.
                out(i) = static_cast<uint8_t>(sum / (2 * radius + 1));
                // The window moves one pixel on: the value entering on the right is added and the
                // one leaving on the left is taken off. With radius 1 the row 0 0 90 0 has the
                // sums 0, 90, 90, 90 and becomes 0 30 30 30.
                const int add = i + radius + 1;
                const int sub = i - radius;
                sum += (add < inner ? at(add) : 0) - (sub >= 0 ? at(sub) : 0);
            }
        }
        // The lambdas refer to the vectors by reference, so after the swap the next pass reads
        // this pass's result. An even or odd number of passes makes no difference: the result is
        // in `alpha`.
        alpha.swap(tmp);
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), alpha[static_cast<size_t>(y) * w + x]);
        }
    }
}

}  // namespace

const std::vector<BoxShadow>& AppDialogTheme::mediumDialogBoxShadow() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; the other two lists work the same way.
    static const std::vector<BoxShadow> list{
        {withOpacity(Palette::kShadow, 0.12), {8, 8}, 18, 0},
        {withOpacity(Palette::kShadow, 0.07), {-6, -6}, 15, 0},
    };
    return list;
}

const std::vector<BoxShadow>& AppDialogTheme::largeDialogBoxShadow() {
    static const std::vector<BoxShadow> list{
        {withOpacity(Palette::kShadow, 0.20), {10, 10}, 25, 0},
        {withOpacity(Palette::kShadow, 0.154), {-8, -8}, 20, 0},
    };
    return list;
}

const std::vector<BoxShadow>& AppDialogTheme::smallDialogBoxShadow() {
    static const std::vector<BoxShadow> list{
        {withOpacity(Palette::kShadow, 0.1), {-4, -4}, 12, 0},
        {withOpacity(Palette::kShadow, 0.2), {8, 8}, 20, 0},
    };
    return list;
}

const std::vector<BoxShadow>& AppDialogTheme::shadowForWidth(qreal width) {
    return width >= 650 ? largeDialogBoxShadow() : mediumDialogBoxShadow();
}

// ---- DialogSurface

namespace {
// The page ground: a white box of radius 12 under the dialog's pages.
class DialogBox : public QWidget {
  public:
    // Without a system background the corners outside the arc keep showing what the parent painted
    // there, instead of a filled square.
    explicit DialogBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()), DialogSurface::kRadius, DialogSurface::kRadius);
    }
};
}  // namespace

// Gives each shadow a layer of its own, so that it is blurred with its own sigma, and puts the
// layers together in list order, later ones on top.
QImage paintBoxShadows(QSize canvas, const QRectF& box, qreal radius, const std::vector<BoxShadow>& shadows) {
    QImage out(canvas, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    for (const BoxShadow& shadow : shadows) {
        QImage layer(canvas, QImage::Format_ARGB32);
        layer.fill(Qt::transparent);
        {
            // The block ends this painter before the blur reads and rewrites the layer's pixels.
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(shadow.color.red(), shadow.color.green(), shadow.color.blue(), shadow.color.alpha()));
            // The shadow's shape is the box moved by the offset and then grown by the spread on
            // every side. The corner radius does not grow with the spread.
            const QRectF r =
                box.translated(shadow.offset)
                    .adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius);
            p.drawRoundedRect(r, radius, radius);
        }
        blurAlpha(layer, shadowSigma(shadow.blurRadius));
        QPainter p(&out);
        p.drawImage(0, 0, layer);
    }
    // The box itself covers its own area.
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Clear mode makes the covered pixels transparent whatever the brush colour; black only
    // supplies full coverage. The caller's box is painted separately, and with antialiasing here
    // the cut follows the same soft arc.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(box, radius, radius);
    return out;
}

namespace {
// How far from the box's edge the shadows of a layer differ from row to row (or column to column): the
// corner's arc, the layer's offset and spread, the reach of its three box blurs and a pixel of
// antialiasing on either side.
int shadowCornerReach(qreal radius, const std::vector<BoxShadow>& shadows) {
    int reach = 0;
    for (const BoxShadow& shadow : shadows) {
        const qreal offset = std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
        // The layers are blurred apart from each other, so the widest one decides and their
        // reaches are not added up. For the medium dialog shadows the first needs 8 + 3 × 10 = 38
        // and the second 6 + 3 × 9 = 33; with radius 12 and the 2 spare pixels the result is 52.
        reach = std::max(reach, static_cast<int>(std::ceil(offset + std::abs(shadow.spreadRadius))) +
                                    3 * blurBoxRadius(shadowSigma(shadow.blurRadius)));
    }
    return static_cast<int>(std::ceil(radius)) + reach + 2;
}
}  // namespace

BoxShadowPicture::BoxShadowPicture(QSize canvas, const QRect& box, qreal radius, const std::vector<BoxShadow>& shadows)
    : canvas_(canvas) {
    // The small box keeps the corners' reach on each side of one middle column (and row); a box that is
    // not larger than that is drawn whole.
    const int reach = shadowCornerReach(radius, shadows);
    // Example: a 408 × 200 box at (48, 48) on a 504 × 296 canvas with a reach of 52 shrinks to 105
    // × 105. That removes 303 columns and 95 rows and leaves a 201 × 201 part. The margins between
    // box and canvas edge keep their full width, since only the middle of the box is taken out.
    const QSize small(std::min(box.width(), 2 * reach + 1), std::min(box.height(), 2 * reach + 1));
    const QSize removed = box.size() - small;
    // The repeated column and row are counted from the canvas edge, here 48 + 52 = 100 for both.
    // On an axis where nothing was removed the value is -1, which tells `paint()` to copy that
    // axis whole.
    repeatAt_ = QPoint(removed.width() > 0 ? box.left() + reach : -1, removed.height() > 0 ? box.top() + reach : -1);
    part_ = paintBoxShadows(canvas - removed, QRectF(QRect(box.topLeft(), small)), radius, shadows)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void BoxShadowPicture::paint(QPainter& painter) const {
    // A default-constructed picture has no part yet and draws nothing.
    if (part_.isNull()) {
        return;
    }
    // Each axis in up to three spans: before the middle, the middle repeated, after it. A span is
    // {start on the canvas, start in the part, length on the canvas, length in the part}.
    struct Span {
        int canvas, part, canvasLength, partLength;
    };
    auto spans = [](int length, int partLength, int repeatAt) {
        std::vector<Span> list;
        if (repeatAt < 0) {
            list.push_back({0, 0, length, length});
            return list;
        }
        // The repeated pixel is itself one of the part's, hence the + 1. Length 504 with a part of
        // 201 repeated at 100 gives 304, and the spans are 0 to 100 copied, 100 to 404 stretched
        // from column 100, and 404 to 504 copied from column 101 on. They must meet without gap or
        // overlap, or a seam shows in the shadow.
        const int stretched = length - partLength + 1;
        list.push_back({0, 0, repeatAt, repeatAt});
        list.push_back({repeatAt, repeatAt, stretched, 1});
        list.push_back({repeatAt + stretched, repeatAt + 1, partLength - repeatAt - 1, partLength - repeatAt - 1});
        return list;
    };
    const std::vector<Span> columns = spans(canvas_.width(), part_.width(), repeatAt_.x());
    const std::vector<Span> rows = spans(canvas_.height(), part_.height(), repeatAt_.y());
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            if (column.partLength == 1 && row.partLength == 1) {
                continue;  // inside the box: nothing to draw
            }
            painter.drawImage(QRect(column.canvas, row.canvas, column.canvasLength, row.canvasLength), part_,
                              QRect(column.part, row.part, column.partLength, row.partLength));
        }
    }
}

DialogSurface::DialogSurface(QSizeF boxSize, std::vector<BoxShadow> shadows, QWidget* parent)
    : QWidget(parent), boxSize_(boxSize), shadows_(std::move(shadows)) {
    setAttribute(Qt::WA_NoSystemBackground);
    box_ = new DialogBox(this);
    // The box sits at a fixed place inside the shadow room. Its size is rounded in the same way as
    // in `sizeHint()`, so the room is equal on all four sides: a width of 407.5 gives a box of 408
    // and a surface of 504.
    box_->setGeometry(kShadowExtent, kShadowExtent, static_cast<int>(std::lround(boxSize.width())),
                      static_cast<int>(std::lround(boxSize.height())));
    resize(sizeHint());
}

QSize DialogSurface::sizeHint() const {
    return QSize(static_cast<int>(std::lround(boxSize_.width())) + 2 * kShadowExtent,
                 static_cast<int>(std::lround(boxSize_.height())) + 2 * kShadowExtent);
}

void DialogSurface::paintEvent(QPaintEvent*) {
    // Box place, radius and shadows are set once in the constructor, so only a new widget size
    // makes the cache stale. Code that moves the box or changes the shadows later has to reset the
    // cache as well.
    if (shadowCache_.canvasSize() != size()) {
        shadowCache_ = BoxShadowPicture(size(), box_->geometry(), kRadius, shadows_);
    }
    QPainter p(this);
    shadowCache_.paint(p);
}

// ---- DialogDivider

DialogDivider::DialogDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DialogDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kColor));
}

// ---- AppDefaultBackButton

AppDefaultBackButton::AppDefaultBackButton(PageContext context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The direction is read once, at construction; both pictures keep it if the layout direction
    // changes afterwards.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    AppButtonDarkIconOptions options;
    options.hoverIcon = Assets::dialogPopHover().hqImage(20, 20, std::nullopt, rtl);
    options.pressedIcon = options.hoverIcon;
    options.iconSize = 20;
    button_ = AppButton::darkIconButton(
        Assets::dialogPop().hqImage(20, 20, std::nullopt, rtl), [context] { context.pop(); }, options, this);
    AccessibleDescriptor::of(button_).name(translatedText(QStringLiteral("Back")));
    layout->addWidget(button_, 0, Qt::AlignCenter);
    // The context may have no navigator; the button then keeps the visibility set by the
    // `refresh()` call below. With `this` as the receiver, Qt drops the connection when the button
    // is destroyed.
    if (auto* nav = context_.navigator()) {
        connect(nav, &PageNavigator::stackChanged, this, &AppDefaultBackButton::refresh);
    }
    refresh();
}

void AppDefaultBackButton::refresh() { setVisible(context_.canPop()); }

// ---- PDialogAppBar

PDialogAppBar::PDialogAppBar(DialogContext dialogContext, PageContext context, PDialogAppBarOptions options,
                             QWidget* parent)
    : QWidget(parent), titleKey_(std::move(options.titleKey)) {
    setFixedHeight(kHeight);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 16, 0);
    grid->setSpacing(0);
    // Equal stretch on the two outer columns keeps the title in the middle of the space between
    // the margins, as long as neither side needs more than its share.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* leading = new QWidget(this);
    auto* leadingLayout = new QHBoxLayout(leading);
    leadingLayout->setContentsMargins(8, 0, 0, 0);
    // A given leading widget wins over the back button, and the layout makes it a child of
    // `leading`. The back button is created only if the pages can go back at this moment;
    // otherwise `backButton()` stays null and later stack changes do not add one.
    if (options.leading) {
        leadingLayout->addWidget(options.leading);
    } else if (context.canPop()) {
        backButton_ = new AppDefaultBackButton(context, leading);
        leadingLayout->addWidget(backButton_);
    }
    leadingLayout->addStretch(1);
    grid->addWidget(leading, 0, 0);
    // `options.titleKey` was moved from in the initializer list, so the member is the one to read
    // here. The translation overwrites a plain title given along with the key.
    if (titleKey_) {
        options.title = translate(*titleKey_);
    }
    if (options.title) {
        title_ = new QLabel(*options.title, this);
        QFont f = title_->font();
        f.setPixelSize(16);
        title_->setFont(f);
        QPalette pal = title_->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        title_->setPalette(pal);
        title_->setAlignment(Qt::AlignCenter);
        grid->addWidget(title_, 0, 1);
    }
    auto* actions = new QWidget(this);
    auto* actionsLayout = new QHBoxLayout(actions);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->addStretch(1);
    if (options.showCloseButton) {
        auto onClose = options.onClose;
        AppButtonDarkIconOptions closeOptions;
        closeOptions.iconSize = 20;
        // A given `onClose` runs in place of `pop()`, so the dialog stays open unless that
        // callback closes it. Both callbacks are held by value, as the options are gone when the
        // button is pressed.
        auto close = [onClose, dialogContext] {
            if (onClose) {
                onClose();
            } else {
                dialogContext.pop();
            }
        };
        closeButton_ = AppButton::darkIconButton(Assets::closeDialog().hqImage(20, 20), close, closeOptions, actions);
        AccessibleDescriptor::of(closeButton_).name(translatedText(QStringLiteral("Close")));
        // The route gets the same closure as the button, so a close through either one honours
        // `onClose`.
        if (DialogRoute* route = dialogContext.route()) {
            route->addCloseControl(closeButton_, close);
        }
        actionsLayout->addWidget(closeButton_);
    }
    grid->addWidget(actions, 0, 2);
}

void PDialogAppBar::changeEvent(QEvent* event) {
    // Only a title made from a key can be translated again; a plain title keeps its text, and a
    // bar without title has no label to update.
    if (event->type() == QEvent::LanguageChange && title_ && titleKey_) {
        title_->setText(translate(*titleKey_));
    }
    QWidget::changeEvent(event);
}

// ---- PDialogAccountBar

PDialogAccountBar::PDialogAccountBar(DialogContext dialogContext, PageContext context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setFixedHeight(kHeight);
    AppButtonLightIconOptions options;
    // An icon of 20 with a padding of 6 on each side makes 32, exactly what the bar's height of 50
    // leaves under the top margin of 18. Change these numbers together.
    options.padding = QMargins(6, 6, 6, 6);
    options.borderRadiusGeometry = CornerRadii::circular(4);
    options.iconSize = 20;
    auto backOptions = options;
    backOptions.hoverIcon = Assets::dialogPopHover().hqImage(20, 20);
    backOptions.pressedIcon = backOptions.hoverIcon;
    // Unlike in `PDialogAppBar`, the back button is created even when there is nothing to go back
    // to; `refresh()` shows and hides it as pages come and go.
    backButton_ = AppButton::lightIconButton(
        Assets::dialogPop().hqImage(20, 20), [context] { context.pop(); }, backOptions, this);
    auto closeOptions = options;
    closeOptions.hoverIcon = Assets::closeDialogHover().hqImage(20, 20);
    closeOptions.pressedIcon = closeOptions.hoverIcon;
    closeButton_ = AppButton::lightIconButton(
        Assets::closeDialog().hqImage(20, 20), [dialogContext] { dialogContext.pop(); }, closeOptions, this);
    AccessibleDescriptor::of(backButton_).name(translatedText(QStringLiteral("Back")));
    AccessibleDescriptor::of(closeButton_).name(translatedText(QStringLiteral("Close")));
    if (DialogRoute* route = dialogContext.route()) {
        route->addCloseControl(closeButton_, [dialogContext] { dialogContext.pop(); });
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 0);
    row->addWidget(backButton_, 0, Qt::AlignTop);
    row->addStretch(1);
    row->addWidget(closeButton_, 0, Qt::AlignTop);
    if (auto* nav = context_.navigator()) {
        connect(nav, &PageNavigator::stackChanged, this, &PDialogAccountBar::refresh);
    }
    refresh();
}

void PDialogAccountBar::refresh() {
    // Keeps its place in the row when hidden, so the close button does not move.
    QSizePolicy policy = backButton_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    backButton_->setSizePolicy(policy);
    backButton_->setVisible(context_.canPop());
}

// ---- MessageText

MessageText::MessageText(QString text, qreal fontSize, Qt::Alignment alignment, std::optional<int> maxLines,
                         QColor color, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      fontSize_(fontSize),
      alignment_(alignment),
      maxLines_(maxLines),
      color_(color) {
    // The flag belongs with `hasHeightForWidth()`: a narrower text wraps into more lines and needs
    // more height, so layouts have to ask for the height at a given width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A drawn text: assistive technology reads the whole message, also where the drawing cuts it.
    AccessibleDescriptor::of(this).role(QAccessible::StaticText).name([this] { return text_; });
}

QFont MessageText::textFont() const {
    QFont f = font();
    // Qt takes only whole pixel sizes above 0. The line height still uses the unrounded size: 14.5
    // draws with a 15 pixel font in lines of 21.75.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize_))));
    return f;
}

QStringList MessageText::linesForWidth(int width) const {
    QStringList lines;
    const QFont f = textFont();
    // `QTextLayout` does not treat a newline character as a line break, so each paragraph is laid
    // out by itself.
    const QStringList paragraphs = text_.split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, f);
        QTextOption option;
        // Lines break between words where possible; a word wider than the line is split inside, so
        // it does not run out of the widget.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            // A line gets its text range only once its width is set, so this has to come before
            // `textStart()` and `textLength()` are read. The lower bound keeps the width positive
            // for a widget that has none yet.
            line.setLineWidth(std::max(1, width));
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (paragraph.isEmpty()) {
            lines.append(QString());
        }
    }
    if (maxLines_ && lines.size() > *maxLines_) {
        const int keep = std::max(0, *maxLines_);
        // The last kept line fits the width by itself, so eliding it alone would add no ellipsis.
        // With a limit of 2 and the lines A, B, C, D the result is A and the elided form of B + C
        // + D. Line breaks between paragraphs are lost in the joined text. A limit of 0 or less
        // leaves no lines and thus a height of 0.
        QString last = keep > 0 ? lines.at(keep - 1) : QString();
        for (int i = keep; i < lines.size(); ++i) {
            last += lines.at(i);
        }
        lines = lines.mid(0, keep);
        if (keep > 0) {
            // The rest of the text joins the last kept line, which is then cut with an ellipsis.
            lines[keep - 1] = QFontMetricsF(f).elidedText(last, Qt::ElideRight, width);
        }
    }
    return lines;
}

int MessageText::heightForWidth(int width) const {
    // Rounding up happens once, on the total: three lines of size 13 need 58.5 and get 59.
    // `paintEvent()` likewise steps in fractions, so the last line ends within this height.
    return static_cast<int>(std::ceil(linesForWidth(width).size() * fontSize_ * 1.5));
}

QSize MessageText::sizeHint() const {
    const QFontMetricsF fm(textFont());
    // The whole text is measured as one run, with its line breaks not applied. The hint is that
    // width up to 400, with the height the text needs when wrapped there: a run of 900 gives 400
    // and the height of its wrapped lines.
    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(text_)));
    return QSize(std::min(w, 400), heightForWidth(std::min(std::max(w, 1), 400)));
}

// One line high and without a minimum width, so a layout may squeeze the text; what does not fit
// is then clipped.
QSize MessageText::minimumSizeHint() const { return QSize(0, static_cast<int>(std::ceil(fontSize_ * 1.5))); }

void MessageText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(textFont());
    p.setPen(color_);
    const qreal lineHeight = fontSize_ * 1.5;
    qreal y = 0;
    for (const QString& line : linesForWidth(width())) {
        // Only the horizontal part of the alignment is used; vertically each line is centred in
        // its own strip of 1.5 font sizes, so the strips follow each other evenly from the top.
        p.drawText(QRectF(0, y, width(), lineHeight), (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

// ---- AccountSideWidget

AccountSideWidget::AccountSideWidget(QWidget* parent) : QWidget(parent) {
    setFixedWidth(kWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void AccountSideWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), Qt::white);
    const QPixmap picture = Assets::accountSideBg().pixmap();
    if (!picture.isNull() && picture.height() > 0) {
        // The picture is scaled to the widget's height and centred across. At height 600 a 1000 ×
        // 1200 picture becomes 500 × 600 and starts at x = (420 - 500) / 2 = -40, losing 40 on
        // each side; a narrower one leaves white strips. The check above keeps the division from
        // meeting a height of 0.
        const qreal scale = qreal(height()) / picture.height();
        const QSizeF size(picture.width() * scale, height());
        p.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, 0), size), picture, QRectF(picture.rect()));
    }
}

// ---- PDialog: the frame

void PDialog::warnWrongResultType(const char* typeName) {
    // Called by `resultAs()` when the stored value is not of the awaited type; the awaiting code
    // then gets none. The name comes from `type_info`, so its form depends on the compiler.
    qWarning("PDialog: the dialog was closed with a value of another type (%s)", typeName);
}

Completion<std::any> PDialog::openCustomDialog(QWidget* context, DialogBuilder builder, CustomDialogOptions options) {
    QWidget* window = context ? context->window() : RootNavigator::instance().host();
    if (!window) {
        qWarning("PDialog: no window to open the dialog in");
        // The result is completed with an empty value right away, so code awaiting it goes on with
        // none instead of waiting for a dialog that never opens.
        Completion<std::any> none;
        none.complete({});
        return none;
    }
    auto* route = new DialogRoute(window, options.barrierColor, options.barrierDismissible);
    auto* surface = new DialogSurface(QSizeF(options.dialogWidth, options.dialogHeight),
                                      AppDialogTheme::shadowForWidth(options.dialogWidth));
    auto* navigator = new PageNavigator(surface->box());
    auto* boxLayout = new QVBoxLayout(surface->box());
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(navigator);
    const DialogContext dialogContext(route);
    // Everything is captured by value, because the page builder may be kept after this function
    // has returned and its parameters are gone.
    navigator->push([=](const PageContext& pageContext) -> QWidget* {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Without a title or key there is no bar and so no close button either, whatever
        // `showCloseButton` says; the content then has to offer its own way out.
        if (options.title || options.titleKey) {
            PDialogAppBarOptions bar;
            bar.title = options.title;
            bar.titleKey = options.titleKey;
            bar.showCloseButton = options.showCloseButton;
            column->addWidget(new PDialogAppBar(dialogContext, pageContext, bar, page));
        }
        column->addWidget(new DialogDivider(page));
        // An empty builder and a null content are both accepted: the stretch below takes the free
        // space, so bar and divider stay at the top.
        QWidget* content = builder ? builder(dialogContext, pageContext) : nullptr;
        if (content) {
            column->addWidget(content, 1);
        } else {
            column->addStretch(1);
        }
        return page;
    });
    // The text is looked up at each call, so it follows page changes and language switches. The
    // route holds a callback about itself, and the `QPointer` turns a call after its deletion into
    // an empty string.
    route->setTitle([route = QPointer<DialogRoute>(route)] { return route ? PDialog::shownTitle(route) : QString(); });
    route->setSurface(surface);
    return route->result();
}

QString PDialog::shownTitle(const DialogRoute* route) {
    for (const PDialogAppBar* bar : route->findChildren<PDialogAppBar*>()) {
        // `isVisibleTo()` ignores whether the route itself is on screen yet but rejects bars on
        // hidden pages, so the title of a page lying under the current one is passed over.
        if (bar->titleLabel() && bar->isVisibleTo(route)) {
            return bar->titleLabel()->text();
        }
    }
    return {};
}

}  // namespace qp
