/*
 * Lays out a label and a switch in one row and cuts the label to the width left over. The full
 * text stays in label_ and the label widget gets a cut copy, worked out anew after a resize, so a
 * wider row brings the text back.
 */
#include "quillet_pro_pc/widgets/switch/p_switch.h"

#include <QHBoxLayout>
#include <cmath>

#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

SwitchRow::SwitchRow(bool value, std::function<void(bool)> onChanged, QString label, LabelStyle labelStyle, qreal size,
                     QWidget* parent)
    : QWidget(parent), label_(std::move(label)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    labelView_ = new QLabel(this);
    QFont f = labelView_->font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(labelStyle.fontSize))));
    labelView_->setFont(f);
    QPalette pal = labelView_->palette();
    pal.setColor(QPalette::WindowText, labelStyle.color);
    labelView_->setPalette(pal);
    // Ignored keeps the text's width out of the layout, so a long label can't force the row wider.
    labelView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    labelView_->setMinimumWidth(0);
    switch_ = new AdaptiveSwitch(value, std::move(onChanged), size, AdaptiveSwitchStyle::cupertino, this);
    switch_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The switch is named by the whole label (the row may show it cut).
    AccessibleDescriptor::of(switch_).name([this] { return label_; });
    layout->addWidget(labelView_, 1);
    layout->addSpacing(8);
    layout->addWidget(switch_, 0, Qt::AlignRight | Qt::AlignVCenter);
    elide();
}

QString SwitchRow::shownLabel() const { return labelView_->text(); }

void SwitchRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

// The 8 matches the spacing added in the constructor. A row 200 wide with a switch hint of 50
// leaves 142; too narrow a row leaves 0.
void SwitchRow::elide() {
    const int available = std::max(0, width() - switch_->sizeHint().width() - 8);
    labelView_->setText(labelView_->fontMetrics().elidedText(label_, Qt::ElideRight, available));
}

}  // namespace qp
