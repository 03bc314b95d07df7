/*
 * Creates styled controls and leaves their use to the caller. Banners, notes and icon buttons are
 * returned unplaced, so the caller adds them to a layout, while field() and choice() put a caption
 * and its control into the given layout as one column. A banner starts hidden and is then driven
 * by showBanner(), and iconButton() falls back to text when icon() has no picture.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_form.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "template_compat_debug/host/template_compat_debug.h"

namespace qp::TemplateCompatForm {

QLabel* banner(BannerTone tone, QWidget* parent) {
    // Each tone has its own case; a new tone needs one too, or its banner would have no colours.
    const char* style = nullptr;
    switch (tone) {
        case BannerTone::error:
            style = "color: #c62828; background: #ffebee; border: 1px solid #c62828;";
            break;
        case BannerTone::warning:
            style = "color: #e65100; background: #fff3e0; border: 1px solid #e65100;";
            break;
        case BannerTone::hint:
            style = "color: #1565c0; background: #e3f2fd; border: 1px solid #1565c0;";
            break;
    }
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(QString::fromLatin1(style) + QStringLiteral(" border-radius: 6px; padding: 8px;"));
    label->hide();
    return label;
}

void showBanner(QLabel* banner, const QStringList& lines) {
    // The lines "A" and "B" give "A；B"; an empty list clears the text and hides the box.
    banner->setText(lines.join(QStringLiteral("；")));
    banner->setVisible(!lines.isEmpty());
}

QLabel* note(const QString& text, QWidget* parent, const QString& color) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: ") + color + QLatin1Char(';'));
    return label;
}

QLineEdit* field(const QString& label, QBoxLayout* into, QWidget* parent, const QString& hint) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* caption = new QLabel(label, parent);
    caption->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    auto* edit = new QLineEdit(parent);
    edit->setAccessibleName(label);
    edit->setPlaceholderText(hint);
    caption->setBuddy(edit);
    column->addWidget(caption);
    column->addWidget(edit);
    // The stretch of 1 lets fields placed side by side in one row share its width equally.
    into->addLayout(column, 1);
    return edit;
}

QComboBox* choice(const QString& label, const QStringList& entries, QBoxLayout* into, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* caption = new QLabel(label, parent);
    caption->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    auto* box = new QComboBox(parent);
    box->addItems(entries);
    box->setAccessibleName(label);
    caption->setBuddy(box);
    column->addWidget(caption);
    column->addWidget(box);
    into->addLayout(column, 1);
    return box;
}

QIcon icon(const QString& name) {
    const QPixmap picture = MaterialIcon::pixmap(name, 20, QColor(0x42, 0x42, 0x42));
    // A missing picture becomes a null icon, which iconButton() tests to choose its style.
    return picture.isNull() ? QIcon() : QIcon(picture);
}

QToolButton* iconButton(const QString& iconName, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    const QIcon picture = icon(iconName);
    button->setIcon(picture);
    button->setText(name);
    // Without the icon font the name stands in for the picture.
    button->setToolButtonStyle(picture.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    return button;
}

void toast(const QString& text) {
    // The configured toast function may be unset; the text is then dropped.
    if (const auto& show = TemplateCompatDebug::config().toast) {
        show(text);
    }
}

}  // namespace qp::TemplateCompatForm
