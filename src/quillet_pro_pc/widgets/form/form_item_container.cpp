/*
 * Lays out form rows: a title line above a content widget, with variants for two side-by-side
 * titles and for a trailing switch. The constructor builds the title line once; after that,
 * placeSubTitle() moves the subtitle between that line and a line below it as the width or the
 * texts change. Titles also serve as accessible names: labelFormChild() passes them to the
 * content, and does so again on setTitle(). Widgets handed in through the config are reparented
 * into the row, which then owns them.
 */
#include "quillet_pro_pc/widgets/form/form_item_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/layout/caption_label.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// A label that gives way first when the row is short of room, cutting its text with an ellipsis.
QLabel* styledLabel(QLabel* label, qreal size, QColor color, QFont::Weight weight = QFont::Normal) {
    QFont f = label->font();
    // setPixelSize() needs a value above zero, so a size of 0.4, which rounds to 0, is raised to
    // 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    f.setWeight(weight);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

int px(qreal v) { return static_cast<int>(std::lround(v)); }

}  // namespace

void labelFormChild(QWidget* child, const QString& label) {
    if (!child) {
        return;
    }
    // FormLabelled is not a QWidget, so finding it on the child takes a dynamic_cast across the
    // two bases.
    if (auto* labelled = dynamic_cast<FormLabelled*>(child)) {
        labelled->setFormLabel(label);
        return;
    }
    // A name the row gave before (in another language) gives way to the new title; a name of the
    // view's own stays.
    constexpr const char* kGiven = "qp_form_label";
    // The property remembers the name given here. While it equals the current accessible name, the
    // row may replace it; once other code sets another name, the two differ and that name is kept.
    auto name = [&label, kGiven](QWidget* w) {
        if (w->accessibleName().isEmpty() || w->accessibleName() == w->property(kGiven).toString()) {
            w->setAccessibleName(label);
            w->setProperty(kGiven, label);
        }
    };
    if (child->focusPolicy() != Qt::NoFocus) {
        name(child);
        return;
    }
    QList<QWidget*> focusable;
    for (QWidget* w : child->findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus) {
            focusable.append(w);
        }
    }
    // With no focusable widget, or several, the title names the child as a whole, since one title
    // would not tell several controls apart.
    QWidget* target = focusable.size() == 1 ? focusable.front() : child;
    if (target != child && child->property(kGiven).isValid() &&
        child->accessibleName() == child->property(kGiven).toString()) {
        // The row named the holder while it held no single control (its list still loading): the
        // name moves to the control alone.
        child->setAccessibleName(QString());
        child->setProperty(kGiven, QVariant());
    }
    name(target);
}

// ---- FormItemContainer

FormItemContainer::FormItemContainer(FormItemContainerConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(config_.spacing));
    column->setSizeConstraint(QLayout::SetDefaultConstraint);

    titleLine_ = new QWidget(this);
    auto* line = new QHBoxLayout(titleLine_);
    line->setSpacing(0);
    auto* group = new QHBoxLayout;
    group->setSpacing(0);
    // setTitle() casts title_ back to CaptionLabel, so it has to stay one.
    title_ = styledLabel(new CaptionLabel(config_.title, 0.75, titleLine_), config_.titleFontSize,
                         config_.titleFontColor, config_.titleFontWeight);
    group->addWidget(title_, 0);
    if (config_.redDot) {
        // The gap is a layout item too: with a red dot the group holds title, gap and dot, so the
        // subtitle belongs at index 3, which placeSubTitle() relies on.
        group->addSpacing(kRedDotGap);
        config_.redDot->setParent(titleLine_);
        group->addWidget(config_.redDot, 0, Qt::AlignVCenter);
    }
    // An empty subtitle counts as none, and subTitle_ stays null.
    if (config_.subTitle && !config_.subTitle->isEmpty()) {
        subTitle_ = styledLabel(new QLabel(*config_.subTitle, titleLine_), config_.subTitleFontSize,
                                QColor::fromRgba(kSubTitleColor));
        group->addWidget(subTitle_, 0, Qt::AlignVCenter);
    }
    titleGroup_ = group;
    if (config_.required) {
        required_ = styledLabel(new QLabel(QStringLiteral("*"), titleLine_), config_.titleFontSize,
                                QColor::fromRgba(kRequiredColor));
        required_->setAccessibleDescription(QString());
        group->addWidget(required_, 0, Qt::AlignVCenter);
    }
    // The stretch holds the texts at the start edge and leaves the trailing view at the far end.
    group->addStretch(1);
    line->addLayout(group, 1);
    if (config_.trailing) {
        config_.trailing->setParent(titleLine_);
        line->addWidget(config_.trailing, 0, Qt::AlignVCenter);
    }
    applyTitlePadding();
    column->addWidget(titleLine_);
    if (subTitle_ != nullptr) {
        // Where the title and the subtitle do not fit side by side, the subtitle wraps below.
        subTitleBelow_ = new QHBoxLayout;
        subTitleBelow_->setContentsMargins(config_.titlePadding);
        column->addLayout(subTitleBelow_);
    }
    if (config_.child) {
        config_.child->setParent(this);
        column->addWidget(config_.child);
        labelFormChild(config_.child, config_.title);
    }
}

FormItemContainer* FormItemContainer::feedback(QString title, QWidget* child, bool required,
                                               std::optional<QString> subTitle, QWidget* parent) {
    FormItemContainerConfig c;
    c.title = std::move(title);
    c.child = child;
    c.required = required;
    c.subTitle = std::move(subTitle);
    c.spacing = 14;
    c.titleFontSize = 14;
    c.subTitleFontSize = 12;
    c.titleFontColor = QColor::fromRgba(Palette::kTextDark);
    return new FormItemContainer(std::move(c), parent);
}

void FormItemContainer::setTitle(const QString& title) {
    config_.title = title;
    static_cast<CaptionLabel*>(title_)->setCaption(title);
    if (config_.child) {
        labelFormChild(config_.child, title);
    }
    // The new title may be wider or narrower, so the fit is measured again.
    placeSubTitle();
}

void FormItemContainer::applyTitlePadding() {
    // Starts from the configured margins rather than the layout's, so repeated calls do not swap
    // them back. The default left 2 becomes right 2 in a right-to-left layout.
    QMargins m = config_.titlePadding;
    if (LocalizationHelper::isRTL(this)) {
        m = QMargins(m.right(), m.top(), m.left(), m.bottom());
    }
    titleLine_->layout()->setContentsMargins(m);
}

void FormItemContainer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LocaleChange) {
        applyTitlePadding();
    }
    if (event->type() == QEvent::LanguageChange && subTitle_ != nullptr) {
        // The owner gives the titles their new texts on the same change.
        QTimer::singleShot(0, this, &FormItemContainer::placeSubTitle);
    }
}

void FormItemContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSubTitle();
}

void FormItemContainer::placeSubTitle() {
    if (subTitle_ == nullptr) {
        return;
    }
    const QMargins padding = titleLine_->layout()->contentsMargins();
    int room = width() - padding.left() - padding.right();
    if (config_.trailing) {
        room -= config_.trailing->sizeHint().width();
    }
    // The subtitle is measured as one unwrapped line, because the size hint of a wrapped label
    // would not tell whether it fits beside the title. With width 200, left padding 2 and a
    // trailing view of 40, room is 158: a title of 90 and a subtitle of 60 want 151 and stay side
    // by side, while an 8-pixel red dot adds 6 + 8, making 165, and the subtitle moves below.
    int wanted = title_->sizeHint().width() + subTitle_->fontMetrics().horizontalAdvance(subTitle_->text()) + 1;
    if (config_.redDot) {
        wanted += kRedDotGap + config_.redDot->sizeHint().width();
    }
    if (required_) {
        wanted += required_->sizeHint().width();
    }
    const bool below = wanted > room;
    // The subtitle's parent records where it is now: the container itself when below, titleLine_
    // when beside. Stopping here keeps ordinary resizes from reparenting the label each time.
    if (below == (subTitle_->parentWidget() == this)) {
        return;
    }
    if (below) {
        titleGroup_->removeWidget(subTitle_);
        subTitle_->setParent(this);
        subTitle_->setWordWrap(true);
        subTitleBelow_->addWidget(subTitle_);
    } else {
        subTitleBelow_->removeWidget(subTitle_);
        subTitle_->setParent(titleLine_);
        subTitle_->setWordWrap(false);
        // Goes back right after the title, or after title, gap and dot, and so ahead of the
        // required mark.
        titleGroup_->insertWidget(titleGroup_->indexOf(title_) + (config_.redDot ? 3 : 1), subTitle_, 0,
                                  Qt::AlignVCenter);
    }
    // setParent() hides a widget, so it has to be shown again.
    subTitle_->show();
}

// ---- FormItemContainerWithTwoTitles

FormItemContainerWithTwoTitles::FormItemContainerWithTwoTitles(QString title, QString secondTitle, QWidget* child,
                                                               QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    const QColor grey = QColor::fromRgba(Palette::kTextGrey);
    title_ = styledLabel(new CaptionLabel(title, 0.75, this), 12, grey);
    secondTitle_ = styledLabel(new CaptionLabel(secondTitle, 0.75, this), 12, grey);
    const bool rtl = LocalizationHelper::isRTL(this);
    title_->setContentsMargins(rtl ? 0 : 2, 0, rtl ? 2 : 0, 0);
    secondTitle_->setContentsMargins(rtl ? 0 : 2, 0, rtl ? 2 : 0, 0);
    line->addWidget(title_, 1);
    // Lines up with FormNumberRangeField, whose spacing 12, dash 10 and spacing 12 add up to 34.
    line->addSpacing(kTitleGap);
    line->addWidget(secondTitle_, 1);
    column->addLayout(line);
    if (child) {
        child->setParent(this);
        column->addWidget(child);
        // A range field has two inputs and takes both titles; other content is named by the first.
        if (auto* range = dynamic_cast<FormNumberRangeField*>(child)) {
            range->setFieldLabels(title, secondTitle);
        } else {
            labelFormChild(child, title);
        }
    }
}

// ---- FormSwitch

FormSwitch::FormSwitch(QString title, bool value, std::function<void(bool)> onChanged, QColor titleFontColor,
                       qreal titleFontSize, QWidget* parent)
    : FormItemContainer(
          [&] {
              // Runs before the base class is constructed, so switch_ cannot be set here; the
              // constructor body fetches the pointer from the config. The title is copied, not
              // moved, because the body still needs it.
              FormItemContainerConfig c;
              c.title = title;
              c.trailing = new PSwitch(value, std::move(onChanged), 24);
              c.child = new QWidget;
              c.child->setFixedSize(0, 0);
              c.titleFontColor = titleFontColor;
              c.titleFontSize = titleFontSize;
              return c;
          }(),
          parent) {
    switch_ = static_cast<PSwitch*>(config().trailing);
    // labelFormChild() names the child, not the trailing view, so the switch gets its name here.
    switch_->setAccessibleName(title);
}

void FormSwitch::setValue(bool value) { switch_->setValue(value); }

}  // namespace qp
