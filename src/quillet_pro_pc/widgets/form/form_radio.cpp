/*
 * Builds a radio entry from a painted mark and a label and turns clicks, keys and the accessible
 * press action into reports. Input on the mark, keys and the press action end in tapMark, while a
 * click on the rest of the row ends in tapRow; both call the virtual reportValue or reportNone. A
 * tap leaves selected_ as it is: the look changes only through setSelectedLook, once the owner has
 * passed in the new group value.
 */
#include "quillet_pro_pc/widgets/form/form_radio.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"
#include "ui_kit/palette/palette.h"

namespace qp {

FormRadioMark::FormRadioMark(bool selected, QColor fill, QWidget* parent)
    : QWidget(parent), selected_(selected), fill_(fill) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
}

void FormRadioMark::setLook(bool selected, QColor fill) {
    selected_ = selected;
    fill_ = fill;
    update();
}

void FormRadioMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px pen reaches 1 px to either side of the outline, so the 1.5 inset keeps the ring
    // inside the widget: 16 px gives a 13 px ellipse whose outer edge lies 0.5 px from the border.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(fill_, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(box);
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawEllipse(box.center(), 3.5, 3.5);
    }
}

FormRadioBase::FormRadioBase(QString label, QWidget* labelView, bool selected, std::optional<QColor> color,
                             std::optional<QColor> selectedColor, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), selected_(selected), color_(color), selectedColor_(selectedColor) {
    setFocusPolicy(Qt::StrongFocus);
    // The name and state callbacks read the members when asked, so later changes need only a
    // notification.
    AccessibleDescriptor::of(this)
        .role(QAccessible::RadioButton)
        .name([this] { return accessibleName().isEmpty() ? label_ : accessibleName(); })
        .state([this](QAccessible::State& s) {
            s.checkable = true;
            s.checked = selected_;
        })
        .action(QAccessibleActionInterface::pressAction(), [this] { tapMark(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    mark_ = new FormRadioMark(selected_, fillColor(), this);
    mark_->installEventFilter(this);
    row->addWidget(mark_, 0, Qt::AlignVCenter);
    if (!labelView) {
        auto* text = new QLabel(label_, this);
        QFont f = text->font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        text->setFont(f);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(Palette::kTextDark));
        text->setPalette(pal);
        labelView = text;
    }
    labelView->setParent(this);
    labelView_ = labelView;
    row->addWidget(labelView_, 0, Qt::AlignVCenter);
    row->addStretch(0);
    // Maximum stops the layout from stretching the row, and with it the clickable area, beyond its
    // size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

// A view that is not a QLabel keeps its content, but label_ still changes, and the accessible name
// with it unless accessibleName() is set.
void FormRadioBase::setLabel(const QString& label) {
    label_ = label;
    if (auto* text = qobject_cast<QLabel*>(labelView_); text != nullptr && text->parentWidget() == this) {
        text->setText(label);
    }
    AccessibleDescriptor::of(this).refreshTexts();
}

// With only color_ set, both states share that fill and the dot alone tells them apart.
QColor FormRadioBase::fillColor() const {
    if (selected_) {
        return selectedColor_.value_or(color_.value_or(QColor::fromRgba(kThemeSelected)));
    }
    return color_.value_or(QColor::fromRgba(kThemeUnselected));
}

void FormRadioBase::setSelectedLook(bool selected) {
    if (selected == selected_) {
        return;
    }
    // Must be set before fillColor(), which picks the colour by it.
    selected_ = selected;
    mark_->setLook(selected_, fillColor());
    QAccessible::State changed;
    // Marks which flag changed, not its new value; that comes from the state callback.
    changed.checked = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
}

void FormRadioBase::tapMark() {
    // The mark of the selected entry does nothing.
    if (!selected_) {
        reportValue();
    }
}

void FormRadioBase::tapRow() {
    if (selected_) {
        reportNone();
    } else {
        reportValue();
    }
}

// Consuming the left press and the release keeps them from passing on to the row, where tapRow
// would report no value for a selected entry. A release outside the mark is consumed without a
// report.
bool FormRadioBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mark_ && isEnabled()) {
        if (event->type() == QEvent::MouseButtonPress) {
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && mark_->rect().contains(mouse->position().toPoint())) {
                tapMark();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Accepting the press keeps it from going on to the parent widget.
void FormRadioBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FormRadioBase::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the row before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        tapRow();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FormRadioBase::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        // Goes through tapMark, so a key can choose an entry but not clear it.
        tapMark();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FormRadioBase::paintEvent(QPaintEvent*) {
    if (showsFocusRing(this)) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 4);
    }
}

// Takes the entries as children and only lays them out; it does not keep them exclusive, so the
// owner has to update each one's group value.
FormRadioGroup::FormRadioGroup(const QList<QWidget*>& children, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    for (QWidget* child : children) {
        child->setParent(this);
        row->addWidget(child);
    }
    row->addStretch(1);
}

}  // namespace qp
