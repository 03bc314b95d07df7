// The application's on/off switches in its green, and a row of a label and a switch.
#pragma once

#include <QLabel>
#include <QWidget>

#include "ui_kit/palette/palette.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp {

// An iOS-style switch fitted into a box of height `size`, at the box's right-hand centre.
class PSwitch : public AdaptiveSwitch {
    Q_OBJECT
  public:
    PSwitch(bool value, std::function<void(bool)> onChanged, qreal size = 24, QWidget* parent = nullptr)
        : AdaptiveSwitch(value, std::move(onChanged), size, AdaptiveSwitchStyle::cupertino, parent) {}
};

class ThemeSwitch : public AdaptiveSwitch {
    Q_OBJECT
  public:
    ThemeSwitch(bool value, std::function<void(bool)> onChanged, qreal size = 24, QWidget* parent = nullptr)
        : AdaptiveSwitch(value, std::move(onChanged), size, AdaptiveSwitchStyle::cupertino, parent) {}
};

struct LabelStyle {
    QColor color = QColor::fromRgba(Palette::kTextDark);
    qreal fontSize = 14;
};

// A label cut with an ellipsis, 8 of space, and a switch of full size at the end. The owner
// keeps the value: it answers `onChanged` and shows the new value with `setValue`.
class SwitchRow : public QWidget {
    Q_OBJECT
  public:
    SwitchRow(bool value, std::function<void(bool)> onChanged, QString label, LabelStyle labelStyle = {},
              qreal size = 28, QWidget* parent = nullptr);

    void setValue(bool value) { switch_->setValue(value); }
    bool value() const { return switch_->value(); }
    AdaptiveSwitch* switchView() const { return switch_; }
    // The label text as drawn now (elided to the space it has).
    QString shownLabel() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString label_;
    QLabel* labelView_;
    AdaptiveSwitch* switch_;
};

class ThemeSwitchRow : public SwitchRow {
    Q_OBJECT
  public:
    ThemeSwitchRow(bool value, std::function<void(bool)> onChanged, QString label, LabelStyle labelStyle = {},
                   QWidget* parent = nullptr)
        : SwitchRow(value, std::move(onChanged), std::move(label), labelStyle, 28, parent) {}
};

}  // namespace qp
