/*
 * Builds the view for missing data and the view for a failed load, which can lay a tip over the
 * former. The empty view chooses between a text and a button once, when constructed, and sizes its
 * picture from its own width on each resize. The error view has two modes, told apart by empty_:
 * with it the tip floats outside the layout and is placed by hand, without it the tip is an
 * ordinary layout item. Both views look their texts up again on a language change.
 */
#include "quillet_pro_pc/widgets/async/empty_widget.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/gen/assets.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/async/tip_pill.h"
#include "quillet_pro_pc/widgets/buttons/p_button.h"

namespace qp {

namespace {
const QString kNoData = QStringLiteral("No data available");
const QString kServerNotFound = QStringLiteral("Server Not Found");
const QString kTryAgain = QStringLiteral("Try Again");
constexpr int kErrorTipTop = 20;  // the tip lies this far below the error view's top
}  // namespace

// ---- EmptyWidget

EmptyWidget::EmptyWidget(std::optional<QString> content, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), onAction_(std::move(onAction)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setAccessibleName(QString());
    column->addWidget(picture_, 0, Qt::AlignHCenter);
    // Only one of button_ and label_ is created, and the other stays null, which is why retext()
    // tests both.
    if (onAction_) {
        button_ = PButton::primary(
            [this] {
                if (onAction_) {
                    // The copy keeps the callable alive while it runs, even if the action destroys
                    // this view; nothing here touches a member afterwards.
                    auto action = onAction_;
                    action();
                }
            },
            QMargins(16, 8, 16, 8), QString(), this);
        column->addWidget(button_, 0, Qt::AlignHCenter);
    } else {
        label_ = new QLabel(this);
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
        QFont f = label_->font();
        f.setPixelSize(16);
        label_->setFont(f);
        QPalette pal = label_->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(kTextColor));
        label_->setPalette(pal);
        column->addWidget(label_, 0, Qt::AlignHCenter);
    }
    // The gap sits between the two equal stretches, so in a tall enough view the content lies 16
    // above the middle.
    column->addSpacing(kBottomGap);
    column->addStretch(1);
    retext();
}

EmptyWidget* EmptyWidget::center(std::optional<QString> content, QWidget* parent) {
    auto* view = new EmptyWidget(std::move(content), {}, parent);
    view->centered_ = true;
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return view;
}

QString EmptyWidget::shownText() const { return content_ ? *content_ : translate(kNoData); }

void EmptyWidget::retext() {
    const QString text = shownText();
    if (label_) {
        label_->setText(text);
    }
    if (button_) {
        // The configuration is copied, changed and set back whole, so the button's other settings
        // survive a new text.
        PButton::Config c = button_->config();
        c.content = text;
        button_->setConfig(std::move(c));
    }
}

// The picture takes 0.3 of the view's width: 500 gives 150. pictureWidth_ starts at -1, so the
// first call gets through even at width 0, and later resizes that change only the height return
// early without fetching the image again.
void EmptyWidget::scalePicture() {
    const int w = static_cast<int>(std::lround(width() * kPictureWidthFactor));
    if (w == pictureWidth_) {
        return;
    }
    pictureWidth_ = w;
    if (w <= 0) {
        picture_->setPixmap(QPixmap());
        picture_->setFixedSize(0, 0);
        return;
    }
    const QPixmap pm = Assets::emptyTip().hqImage(w);
    picture_->setPixmap(pm);
    // The label is sized in logical pixels; the pixmap's raw size would be too large on a
    // high-density screen.
    picture_->setFixedSize(pm.deviceIndependentSize().toSize());
}

void EmptyWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scalePicture();
}

void EmptyWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retext();
    }
}

// ---- DefaultErrorTipWidget

QString DefaultErrorTipWidget::errorMessage(const LoadError& error) {
    const QString message = error.rawMessage();
    if (message.compare(kServerNotFound, Qt::CaseInsensitive) == 0) {
        return translate(kServerNotFound);
    }
    // A message of the string table (the network's own, looked up when the error came) follows
    // the language in force.
    return retranslate(message);
}

DefaultErrorTipWidget::DefaultErrorTipWidget(LoadError error, std::function<void()> retry,
                                             std::optional<QString> retryText, bool showEmptyWidget, QWidget* parent)
    : QWidget(parent), error_(std::move(error)), retryText_(std::move(retryText)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (showEmptyWidget) {
        empty_ = new EmptyWidget(std::nullopt, {}, this);
        column->addWidget(empty_);
    }
    // With the empty view present the tip is only a child, not a layout item, so that it can
    // overlap; placeTip() must then set its geometry.
    tip_ = new TipPill(Assets::errorTip().hqImage(20, 20), errorMessage(error_), retryLabel(), std::move(retry), this);
    if (!showEmptyWidget) {
        column->addWidget(tip_, 0, Qt::AlignCenter);
    }
    setAccessibleName(errorMessage(error_));
}

// A retry text given by the caller is used as it stands; only the default goes through the string
// table.
QString DefaultErrorTipWidget::retryLabel() const { return retryText_.value_or(translate(kTryAgain)); }

// The tip's height at a width: a wrapped text asks for more lines than the pill's one-line hint.
int DefaultErrorTipWidget::tipHeight(int width) const {
    int h = tip_->hasHeightForWidth() ? tip_->heightForWidth(width) : tip_->sizeHint().height();
    if (QLayout* layout = tip_->layout(); layout && layout->hasHeightForWidth()) {
        h = std::max(h, layout->totalHeightForWidth(width));
    }
    // The result is never below the tip's minimum hint, whichever way the height was measured.
    return std::max(h, tip_->minimumSizeHint().height());
}

int DefaultErrorTipWidget::heightForWidth(int width) const {
    const int own = QWidget::heightForWidth(width);
    if (!empty_) {
        return own;
    }
    // The tip never gets wider than its hint, so it is measured at the narrower of the two widths.
    // If it needs 60 there, the view asks for at least 20 + 60 = 80. The base returns -1 when the
    // layout has no height for width, and the maximum then leaves the tip's need.
    return std::max(own, kErrorTipTop + tipHeight(std::min(width, tip_->sizeHint().width())));
}

QSize DefaultErrorTipWidget::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    if (empty_) {
        const int width = tip_->sizeHint().width();
        // The layout knows nothing of the floating tip, so its room is added here.
        hint = hint.expandedTo(QSize(width, kErrorTipTop + tipHeight(width)));
    }
    return hint;
}

QSize DefaultErrorTipWidget::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    if (empty_) {
        const QSize tip = tip_->minimumSizeHint();
        hint = hint.expandedTo(QSize(tip.width(), kErrorTipTop + tip.height()));
    }
    return hint;
}

// Must run after anything that changes the view's width or the tip's text, as no layout moves the
// tip. In a view 400 wide, a tip with a hint of 240 gets x = (400 - 240) / 2 = 80.
void DefaultErrorTipWidget::placeTip() {
    if (!empty_) {
        return;
    }
    // Over the empty view, 20 from the top, centred across the width.
    const int available = std::max(0, width());
    const int w = std::min(available, tip_->sizeHint().width());
    const int h = tipHeight(w);
    tip_->setGeometry((available - w) / 2, kErrorTipTop, w, std::max(h, tip_->minimumSizeHint().height()));
    // Keeps the tip above its sibling, the empty view.
    tip_->raise();
}

void DefaultErrorTipWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTip();
}

void DefaultErrorTipWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        tip_->setText(errorMessage(error_));
        tip_->setRetryText(retryLabel());
        setAccessibleName(errorMessage(error_));
        // The new texts can change the tip's size while the view keeps its own, so no resize event
        // would place it again.
        placeTip();
    }
}

}  // namespace qp
