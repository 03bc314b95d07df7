#include "quillet_pro_pc/widgets/form/form_item_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/widgets/form/form_number_field.h"
#include "quillet_pro_pc/widgets/switch/p_switch.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

// A label that gives way first when the row is short of room, cutting its text with an ellipsis.
class ShrinkingLabel : public QLabel {
  public:
    explicit ShrinkingLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setMinimumWidth(0);
        refresh();
    }
    void setFullText(const QString& text) {
        full_ = text;
        refresh();
        updateGeometry();
    }
    const QString& fullText() const { return full_; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(full_) + 1, QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refresh();
    }

  private:
    void refresh() {
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width())));
        setAccessibleName(full_);
    }
    QString full_;
};

QLabel* styledLabel(QLabel* label, qreal size, QColor color, QFont::Weight weight = QFont::Normal) {
    QFont f = label->font();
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
    if (auto* labelled = dynamic_cast<FormLabelled*>(child)) {
        labelled->setFormLabel(label);
        return;
    }
    if (child->focusPolicy() != Qt::NoFocus) {
        if (child->accessibleName().isEmpty()) {
            child->setAccessibleName(label);
        }
        return;
    }
    QList<QWidget*> focusable;
    for (QWidget* w : child->findChildren<QWidget*>()) {
        if (w->focusPolicy() != Qt::NoFocus) {
            focusable.append(w);
        }
    }
    if (focusable.size() == 1) {
        if (focusable.front()->accessibleName().isEmpty()) {
            focusable.front()->setAccessibleName(label);
        }
    } else if (child->accessibleName().isEmpty()) {
        child->setAccessibleName(label);
    }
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
    title_ = styledLabel(new ShrinkingLabel(config_.title, titleLine_), config_.titleFontSize, config_.titleFontColor,
                         config_.titleFontWeight);
    group->addWidget(title_, 0);
    if (config_.redDot) {
        group->addSpacing(kRedDotGap);
        config_.redDot->setParent(titleLine_);
        group->addWidget(config_.redDot, 0, Qt::AlignVCenter);
    }
    if (config_.subTitle && !config_.subTitle->isEmpty()) {
        subTitle_ = styledLabel(new QLabel(*config_.subTitle, titleLine_), config_.subTitleFontSize,
                                QColor::fromRgba(kSubTitleColor));
        group->addWidget(subTitle_, 0, Qt::AlignVCenter);
    }
    if (config_.required) {
        required_ = styledLabel(new QLabel(QStringLiteral("*"), titleLine_), config_.titleFontSize,
                                QColor::fromRgba(kRequiredColor));
        required_->setAccessibleDescription(QString());
        group->addWidget(required_, 0, Qt::AlignVCenter);
    }
    group->addStretch(1);
    line->addLayout(group, 1);
    if (config_.trailing) {
        config_.trailing->setParent(titleLine_);
        line->addWidget(config_.trailing, 0, Qt::AlignVCenter);
    }
    applyTitlePadding();
    column->addWidget(titleLine_);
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
    static_cast<ShrinkingLabel*>(title_)->setFullText(title);
    if (config_.child) {
        labelFormChild(config_.child, title);
    }
}

void FormItemContainer::applyTitlePadding() {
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
    title_ = styledLabel(new ShrinkingLabel(title, this), 12, grey);
    secondTitle_ = styledLabel(new ShrinkingLabel(secondTitle, this), 12, grey);
    const bool rtl = LocalizationHelper::isRTL(this);
    title_->setContentsMargins(rtl ? 0 : 2, 0, rtl ? 2 : 0, 0);
    secondTitle_->setContentsMargins(rtl ? 0 : 2, 0, rtl ? 2 : 0, 0);
    line->addWidget(title_, 1);
    line->addSpacing(kTitleGap);
    line->addWidget(secondTitle_, 1);
    column->addLayout(line);
    if (child) {
        child->setParent(this);
        column->addWidget(child);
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
    switch_->setAccessibleName(title);
}

void FormSwitch::setValue(bool value) { switch_->setValue(value); }

}  // namespace qp
