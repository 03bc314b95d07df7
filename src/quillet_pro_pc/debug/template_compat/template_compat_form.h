// The small building blocks the lab's editing pages share: coloured banners, text fields and
// drop-downs under their labels, icon buttons, and toasts through the lab's configuration.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace qp::TemplateCompatForm {

enum class BannerTone { error, warning, hint };

// A full-width box whose text, border and light background take the tone's colour; hidden until
// it has lines.
QLabel* banner(BannerTone tone, QWidget* parent);
// Shows the lines joined by "；", or hides the banner when there are none.
void showBanner(QLabel* banner, const QStringList& lines);

// A grey (or otherwise coloured) wrapped note that takes no keyboard focus.
QLabel* note(const QString& text, QWidget* parent, const QString& color = QStringLiteral("#757575"));

// A text field under its label, added to `into`; the field is named by the label and shows the
// hint while empty.
QLineEdit* field(const QString& label, QBoxLayout* into, QWidget* parent, const QString& hint = {});
// A drop-down under its label, added to `into` and named by the label.
QComboBox* choice(const QString& label, const QStringList& entries, QBoxLayout* into, QWidget* parent);

// A Material icon in the lab's dark grey.
QIcon icon(const QString& name);
// A keyboard-reachable icon button named and tipped by `name`.
QToolButton* iconButton(const QString& iconName, const QString& name, QWidget* parent);

// Shows the text as a toast through the lab's configuration.
void toast(const QString& text);

}  // namespace qp::TemplateCompatForm
