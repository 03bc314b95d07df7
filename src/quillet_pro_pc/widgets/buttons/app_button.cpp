/*
 * Builds and paints the filled, text and radio buttons. For the filled button, setConfig stores a
 * Config, animates the ground towards its new colour and refreshes cursor, tooltip, size and
 * paint. Getters such as padding and iconBox turn unset options into defaults, and both sizeHint
 * and paintEvent read them, so measuring and drawing agree. The pointer look and the finished tap
 * of the filled and text buttons come from PointerLookWidget, while the radio mark handles mouse,
 * keys and accessibility itself. The static factories only choose settings and hand them to a
 * constructor.
 */
#include "quillet_pro_pc/widgets/buttons/app_button.h"

#include <QAccessibleActionInterface>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "quillet_pro_pc/gen/assets.h"
#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/palette/palette.h"

namespace qp {

QPainterPath roundedPath(const QRectF& r, const CornerRadii& c) {
    // Each radius is held between 0 and half the shorter side, so two arcs on one side cannot
    // overlap. In a 100 x 40 rectangle a radius of 30 becomes min(30, 50, 20) = 20, and a negative
    // one becomes 0.
    auto clampR = [&](qreal v) { return std::max<qreal>(0, std::min({v, r.width() / 2, r.height() / 2})); };
    const qreal tl = clampR(c.topLeft), tr = clampR(c.topRight), br = clampR(c.bottomRight), bl = clampR(c.bottomLeft);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts angles counter-clockwise from three o'clock, so 90 starts at the top of the
    // corner's circle and a sweep of -90 runs clockwise to its right side. The other corners
    // continue the same way round. With radius 0 the box is empty and the two lines simply meet in
    // the corner.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

namespace {

constexpr qreal kIconGap = 12;

// Scales the whole pixmap into the box, whatever its own size; the save and restore keep the
// smoothing hint from leaking into the caller's later drawing.
void drawIcon(QPainter& p, const QPixmap& icon, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(box, icon, QRectF(icon.rect()));
    p.restore();
}

// What both icon-only buttons share: the icons, tooltip, icon size and padding of their options, on a small
// button with slightly rounded corners.
template <typename IconOptions>
AppButton::Config iconOnlyConfig(const QPixmap& icon, const IconOptions& o) {
    AppButton::Config c;
    c.icon = icon;
    c.hoverIcon = o.hoverIcon;
    c.pressedIcon = o.pressedIcon;
    c.tooltip = o.tooltip;
    c.iconSize = o.iconSize;
    c.padding = o.padding;
    c.size = AppButtonSize::min;
    // A borderRadiusGeometry set later by a factory wins over this value, because cornerRadii
    // looks at it first.
    c.borderRadius = 2;
    return c;
}

}  // namespace

AppButton::AppButton(Config config, QWidget* parent)
    : PointerLookWidget(parent), config_(std::move(config)), ground_(nullptr) {
    // targetGround reads config_, so the tween can only be made once config_ is filled. Starting
    // it at the target colour shows a new button without a fade.
    ground_ = new ColorTween(targetGround(), kGroundAnimationMs, this);
    applyConfig();
}

void AppButton::setConfig(Config config) {
    // The new settings must be in place first: reactsToPointer, targetGround and applyConfig all
    // read config_.
    config_ = std::move(config);
    if (!config_.enabled) {
        resetPointer();
    }
    // Starts from the colour shown now, so switching between enabled and disabled fades instead of
    // jumping. The hover and press colours are not part of this fade; overlayColor supplies them.
    ground_->animateTo(targetGround());
    applyConfig();
}

void AppButton::setButtonEnabled(bool enabled) {
    // Works on a copy and goes through setConfig, so that the pointer reset, the ground fade and
    // the cursor update happen as for any other change.
    Config c = config_;
    c.enabled = enabled;
    setConfig(std::move(c));
}

void AppButton::applyConfig() {
    updateCursor();
    setToolTip(config_.tooltip.value_or(QString()));
    // The accessible name is taken from the label or the tooltip, and both may just have changed.
    AccessibleDescriptor::of(this).refreshTexts();
    // With max the size hint is the least width and the button takes spare room in a layout; with
    // min it stays exactly at its hint. The height is fixed in both cases.
    setSizePolicy(config_.size == AppButtonSize::max ? QSizePolicy::MinimumExpanding : QSizePolicy::Fixed,
                  QSizePolicy::Fixed);
    // Text, icons, padding and font size all feed sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QString AppButton::defaultAccessibleName() const {
    // The label, or for an icon-only button its tooltip.
    if (config_.text && !config_.text->isEmpty()) {
        return *config_.text;
    }
    return config_.tooltip.value_or(QString());
}

// Depends on the enabled flag alone, not on the look. Hovering therefore never restarts the ground
// animation; its colour is painted as a separate layer.
QColor AppButton::targetGround() const {
    return config_.enabled ? config_.backgroundColor.value_or(QColor::fromRgba(kGround))
                           : config_.disabledColor.value_or(QColor::fromRgba(kDisabledGround));
}

QPixmap AppButton::currentIcon() const {
    // A missing picture falls back to the next calmer look: pressed to hover to normal. A button
    // with only a normal and a hover icon keeps the hover icon while pressed.
    switch (look()) {
        case ButtonLook::pressed:
            if (!config_.pressedIcon.isNull()) return config_.pressedIcon;
            if (!config_.hoverIcon.isNull()) return config_.hoverIcon;
            return config_.icon;
        case ButtonLook::hovered:
            if (!config_.hoverIcon.isNull()) return config_.hoverIcon;
            return config_.icon;
        case ButtonLook::normal:
            return config_.icon;
    }
    return config_.icon;
}

QColor AppButton::groundColor() const { return ground_->value(); }

std::optional<QColor> AppButton::overlayColor() const {
    // A disabled button gets no overlay whatever look() says, so only its disabled ground is seen.
    if (!config_.enabled) {
        return std::nullopt;
    }
    switch (look()) {
        case ButtonLook::pressed:
            return config_.highlightColor.value_or(QColor::fromRgba(kPressed));
        case ButtonLook::hovered:
            return config_.hoverColor.value_or(QColor::fromRgba(kHover));
        case ButtonLook::normal:
            break;
    }
    return std::nullopt;
}

CornerRadii AppButton::cornerRadii() const {
    // Separate corner radii win over the single radius, and with neither set all four corners get
    // 4.
    return config_.borderRadiusGeometry.value_or(CornerRadii::circular(config_.borderRadius.value_or(4)));
}

QMargins AppButton::padding() const { return config_.padding.value_or(QMargins(13, 13, 13, 13)); }

QSizeF AppButton::iconBox() const {
    const qreal size = config_.iconSize.value_or(20);
    // Width and height fall back to the common size one by one: iconSize 24 with iconWidth 30
    // gives a box of 30 x 24.
    return {config_.iconWidth.value_or(size), config_.iconHeight.value_or(size)};
}

QFont AppButton::labelFont() const {
    QFont f = font();
    // QFont takes whole pixels and rejects sizes of 0 or less, hence the rounding and the floor of
    // 1: 14.5 becomes 15, and 0.3 rounds to 0 and is raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(config_.fontSize.value_or(14)))));
    if (config_.fontWeight) {
        f.setWeight(*config_.fontWeight);
    }
    return f;
}

QSize AppButton::sizeHint() const {
    // The widest content of all looks, so that the button keeps its size while the icon changes.
    const bool anyIcon = !config_.icon.isNull() || !config_.hoverIcon.isNull() || !config_.pressedIcon.isNull();
    // Sums the row as icon, gap and text, and takes the taller of icon and font size as height.
    // With a 20 x 20 icon and a text 50.3 wide the row is 20 + 12 + 50.3 = 82.3, rounded up to 83;
    // the default padding adds 26 each way, which gives 109 x 46.
    qreal w = 0;
    qreal h = 0;
    if (anyIcon) {
        w += iconBox().width();
        h = iconBox().height();
    }
    if (config_.text) {
        const QFontMetricsF fm(labelFont());
        if (anyIcon) {
            w += kIconGap;
        }
        w += fm.horizontalAdvance(*config_.text);
        // Uses the font size rather than the line height of the font, so a text-only button with
        // defaults is 14 + 26 = 40 high.
        h = std::max(h, config_.fontSize.value_or(14));
    }
    const QMargins pad = padding();
    return QSize(static_cast<int>(std::ceil(w)) + pad.left() + pad.right(),
                 static_cast<int>(std::ceil(h)) + pad.top() + pad.bottom());
}

// Equal to the hint, so a layout that respects minimum sizes does not squeeze the button until its
// label is cut.
QSize AppButton::minimumSizeHint() const { return sizeHint(); }

void AppButton::onTapCompleted() {
    if (config_.enabled && config_.onTap) {
        // The callback may replace config_.onTap through setConfig or setOnTap, or delete this
        // button. The local copy keeps the running function alive, and no member is touched after
        // the call.
        auto tap = config_.onTap;
        tap();
    }
}

void AppButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same outline serves ground and overlay, so their edges coincide. The overlay goes on
    // top: an opaque colour hides the ground, a translucent one tints it.
    const QPainterPath shape = roundedPath(QRectF(rect()), cornerRadii());
    p.fillPath(shape, ground_->value());
    if (auto overlay = overlayColor()) {
        p.fillPath(shape, *overlay);
    }

    const QMargins pad = padding();
    const QRectF content = QRectF(rect()).adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
    const QPixmap icon = currentIcon();
    const QFont f = labelFont();
    const QFontMetricsF fm(f);
    // Measures the row with the icon shown now, unlike sizeHint, which reserves room if any look
    // has an icon. The row is thus centred for the current look even when the icon appears only on
    // hover.
    qreal rowWidth = 0;
    if (!icon.isNull()) {
        rowWidth += iconBox().width();
    }
    qreal textWidth = 0;
    if (config_.text) {
        textWidth = fm.horizontalAdvance(*config_.text);
        rowWidth += (icon.isNull() ? 0 : kIconGap) + textWidth;
    }
    // A row of 82 in a content width of 100 starts 9 in from the left. If the row is wider than
    // the content the offset stays 0, so the icon keeps its place and the text gives way.
    qreal x = content.left() + std::max<qreal>(0, (content.width() - rowWidth) / 2);
    if (!icon.isNull()) {
        const QSizeF box = iconBox();
        drawIcon(p, icon, QRectF(QPointF(x, content.center().y() - box.height() / 2), box));
        x += box.width() + (config_.text ? kIconGap : 0);
    }
    if (config_.text) {
        p.setFont(f);
        p.setPen(config_.textColor.value_or(QColor(Qt::white)));
        // The text gets only the room left after the icon and is elided beyond it. The extra half
        // pixel in the elide width keeps rounding from shortening a label that fits exactly.
        const QRectF textRect(x, content.top(), std::min(textWidth, content.right() - x), content.height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fm.elidedText(*config_.text, Qt::ElideRight, textRect.width() + 0.5));
    }
    // Painted last so that the fills do not cover it. The ring takes one radius, that of the
    // top-left corner, even where the corners differ.
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), cornerRadii().topLeft);
    }
}

// Sets no colours, so the constants kGround, kDisabledGround, kHover and kPressed and a white
// label apply.
AppButton* AppButton::primary(std::function<void()> onTap, const QString& text, PrimaryOptions o, QWidget* parent) {
    Config c;
    c.onTap = std::move(onTap);
    c.text = text;
    c.icon = o.icon;
    c.enabled = o.enabled;
    c.size = o.size;
    c.padding = o.padding;
    c.fontSize = o.fontSize;
    c.fontWeight = o.fontWeight;
    c.borderRadius = o.borderRadius;
    c.borderRadiusGeometry = o.borderRadiusGeometry;
    return new AppButton(std::move(c), parent);
}

// The options carry only the text colour; size, weight and grounds are fixed here, and the button
// starts enabled.
AppButton* AppButton::grey(std::function<void()> onTap, const QString& text, GreyOptions o, QWidget* parent) {
    Config c;
    c.onTap = std::move(onTap);
    c.text = text;
    c.textColor = o.textColor;
    c.size = AppButtonSize::max;
    c.fontWeight = QFont::Bold;
    c.backgroundColor = QColor::fromRgba(Palette::kBarGround);
    c.hoverColor = QColor::fromRgba(Palette::kControlHover);
    c.highlightColor = QColor::fromRgba(Palette::kControlPressed);
    return new AppButton(std::move(c), parent);
}

AppButton* AppButton::danger(std::function<void()> onTap, const QString& text, DangerOptions o, QWidget* parent) {
    Config c;
    c.onTap = std::move(onTap);
    c.text = text;
    c.enabled = o.enabled;
    c.size = o.size;
    c.padding = o.padding;
    c.fontSize = o.fontSize;
    // The same white as the default in paintEvent, but set explicitly to belong to this colour
    // set.
    c.textColor = QColor(Qt::white);
    c.backgroundColor = QColor::fromRgba(Palette::kDanger);
    c.disabledColor = QColor::fromRgba(Palette::kDangerDisabled);
    c.hoverColor = QColor::fromRgba(Palette::kDangerHover);
    c.highlightColor = QColor::fromRgba(Palette::kDangerPressed);
    return new AppButton(std::move(c), parent);
}

AppButton* AppButton::lightIconButton(const QPixmap& icon, std::function<void()> onTap, LightIconOptions o,
                                      QWidget* parent) {
    Config c = iconOnlyConfig(icon, o);
    c.iconWidth = o.iconWidth;
    c.iconHeight = o.iconHeight;
    c.borderRadiusGeometry = o.borderRadiusGeometry;
    // Must be read before the next line moves onTap away, since a moved-from std::function may
    // hold anything. The flag is settled once; a later setOnTap does not change it.
    c.enabled = static_cast<bool>(onTap);
    c.onTap = std::move(onTap);
    c.backgroundColor = QColor(Qt::transparent);
    c.disabledColor = QColor(Qt::transparent);
    c.hoverColor = QColor::fromRgba(Palette::kHoverGround);
    c.highlightColor = QColor::fromRgba(Palette::kPressedGround);
    return new AppButton(std::move(c), parent);
}

AppButton* AppButton::darkIconButton(const QPixmap& icon, std::function<void()> onTap, DarkIconOptions o,
                                     QWidget* parent) {
    Config c = iconOnlyConfig(icon, o);
    c.backgroundColor = o.backgroundColor;
    c.hoverColor = o.hoverColor;
    c.highlightColor = o.highlightColor;
    c.onTap = std::move(onTap);
    // Enabled even without a callback: the button then still shows its hover and press colours,
    // and onTapCompleted ignores the tap. The disabled colour matters only after
    // setButtonEnabled(false) or a new Config.
    c.enabled = true;
    c.disabledColor = QColor(Qt::transparent);
    return new AppButton(std::move(c), parent);
}

AppTextButton* AppButton::textBlack(std::function<void()> onTap, const QString& text, QWidget* parent) {
    // Zero padding makes the button as wide as its text, so it lines up with neighbouring text;
    // the grey and green ones pass nullopt and get 4 at the sides and 2 above and below.
    return new AppTextButton(text, std::move(onTap), AppTextButtonType::black, QMargins(0, 0, 0, 0), parent);
}

AppTextButton* AppButton::textGrey(std::function<void()> onTap, const QString& text, QWidget* parent) {
    return new AppTextButton(text, std::move(onTap), AppTextButtonType::grey, std::nullopt, parent);
}

AppTextButton* AppButton::textGreen(std::function<void()> onTap, const QString& text, QWidget* parent) {
    return new AppTextButton(text, std::move(onTap), AppTextButtonType::green, std::nullopt, parent);
}

AppRadioButton* AppButton::radio(std::function<void()> onTap, bool selected, QWidget* parent) {
    return new AppRadioButton(selected, std::move(onTap), parent);
}

// ---- AppTextButton

AppTextButton::AppTextButton(QString text, std::function<void()> onTap, AppTextButtonType type,
                             std::optional<QMargins> padding, QWidget* parent)
    : PointerLookWidget(parent),
      text_(std::move(text)),
      onTap_(std::move(onTap)),
      type_(type),
      padding_(padding.value_or(QMargins(4, 2, 4, 2))) {
    updateCursor();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor AppTextButton::labelColor() const {
    // Hover and press colours are shared by all types and win over the type's own colour, which
    // shows only in the normal look.
    switch (look()) {
        case ButtonLook::pressed:
            return QColor::fromRgba(Palette::kPrimaryPressed);
        case ButtonLook::hovered:
            return QColor::fromRgba(Palette::kPrimaryHover);
        case ButtonLook::normal:
            break;
    }
    switch (type_) {
        case AppTextButtonType::green:
            return QColor::fromRgba(Palette::kPrimary);
        case AppTextButtonType::black:
            return QColor::fromRgba(Palette::kTextDark);
        case AppTextButtonType::grey:
            return QColor::fromRgba(Palette::kTextFaint);
    }
    return Qt::black;
}

QFont AppTextButton::labelFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    return f;
}

QSize AppTextButton::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // The width is rounded up so that the last glyph is not cut. The 12 is the pixel size from
    // labelFont, and the two must change together: with the default padding the height is 12 + 2 +
    // 2 = 16.
    return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(text_))) + padding_.left() + padding_.right(),
                 12 + padding_.top() + padding_.bottom());
}

void AppTextButton::onTapCompleted() {
    if (onTap_) {
        // Copied for the same reason as in AppButton: the callback may delete this button and with
        // it onTap_.
        auto tap = onTap_;
        tap();
    }
}

void AppTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(labelFont());
    p.setPen(labelColor());
    // The text is not elided here; the fixed size policy counts on sizeHint having given it enough
    // width.
    p.drawText(QRectF(rect()).adjusted(padding_.left(), padding_.top(), -padding_.right(), -padding_.bottom()),
               Qt::AlignCenter | Qt::TextSingleLine, text_);
    if (showsFocusRing(this)) {
        paintFocusRing(p, QRectF(rect()), 2);
    }
}

// ---- AppRadioButton

AppRadioButton::AppRadioButton(bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), selected_(selected), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(16, 16);
    setAttribute(Qt::WA_Hover);
    // Tab can focus the mark but a click does not, so clicking leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // The state is read from selected_ at each query, so it needs no copy kept in step. The press
    // action runs the same tap() as mouse and keyboard.
    AccessibleDescriptor::of(this)
        .role(QAccessible::RadioButton)
        .state([this](QAccessible::State& s) {
            s.checkable = true;
            s.checked = selected_;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { tap(); });
}

void AppRadioButton::setSelected(bool selected) {
    if (selected_ != selected) {
        // Stored before the notification, so that a listener asking for the state at once gets the
        // new value. Setting the same value again announces nothing.
        selected_ = selected;
        QAccessible::State changed;
        changed.checked = true;
        AccessibleDescriptor::notifyStateChanged(this, changed);
    }
    update();
}

// Does not change selected_. The owner decides in the callback and calls setSelected, which lets
// it clear the other marks of a group.
void AppRadioButton::tap() {
    if (onTap_) {
        auto tap = onTap_;
        tap();
    }
}

void AppRadioButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        // Accepted and not passed on, so that a parent does not act on the same key; other keys go
        // to QWidget, which lets them travel up.
        event->accept();
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString AppRadioButton::currentAsset() const {
    // Selection wins over hover, so a selected mark looks the same with the pointer over it.
    if (selected_) {
        return Assets::radioSelected().path();
    }
    return hovered_ ? Assets::radioHover().path() : Assets::radioUnselected().path();
}

void AppRadioButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void AppRadioButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

// Accepting the press makes this widget the one that gets the release, and keeps the click from
// reaching the parent.
void AppRadioButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void AppRadioButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A release outside the mark cancels the tap, as does any button but the left.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        tap();
    }
}

void AppRadioButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawn 20 x 20 over a 16 x 16 footprint: the picture overflows by 2 on each side.
    const QPixmap pm = AssetGenImage(currentAsset()).hqImage(20, 20);
    // The source rectangle is in the pixmap's own pixels, so a picture of higher resolution is
    // scaled down whole into the 20 x 20 target.
    p.drawPixmap(QRectF(-2, -2, 20, 20), pm, QRectF(QPointF(0, 0), QSizeF(pm.size())));
    if (showsFocusRing(this)) {
        // A radius of 8 is half of the 16 x 16 footprint, which makes the ring a circle.
        paintFocusRing(p, QRectF(rect()), 8);
    }
}

}  // namespace qp
