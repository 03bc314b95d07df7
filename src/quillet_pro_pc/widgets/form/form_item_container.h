// The labelled row of property panels and settings dialogs: a title line (title, optional red dot,
// subtitle, required mark and trailing view) above the row's content.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/palette/palette.h"

class QLabel;
class QHBoxLayout;

namespace qp {

class PSwitch;

// A form view that can take the row's title as the accessible name of what the user edits in it.
class FormLabelled {
  public:
    virtual ~FormLabelled() = default;
    virtual void setFormLabel(const QString& label) = 0;
};

// Names the control in `child` after a row title: a FormLabelled view names itself; otherwise the
// one focusable widget inside (or the child itself) gets the name when it has none.
void labelFormChild(QWidget* child, const QString& label);

struct FormItemContainerConfig {
    QString title;
    QWidget* child = nullptr;
    QWidget* trailing = nullptr;
    bool required = false;
    std::optional<QString> subTitle;
    QWidget* redDot = nullptr;
    qreal spacing = 12;
    qreal titleFontSize = 12;
    qreal subTitleFontSize = 10;
    QColor titleFontColor = QColor::fromRgba(Palette::kTextGrey);
    // Left is the start edge (the right one in right-to-left layouts).
    QMargins titlePadding = QMargins(2, 0, 0, 0);
    QFont::Weight titleFontWeight = QFont::Normal;
};

class FormItemContainer : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kRequiredColor = Palette::kDanger;
    static constexpr QRgb kSubTitleColor = Palette::kTextFaint;
    static constexpr int kRedDotGap = 6;

    explicit FormItemContainer(FormItemContainerConfig config, QWidget* parent = nullptr);
    // The feedback form's rows: spacing 14, title 14 in Palette::kTextDark, subtitle 12.
    static FormItemContainer* feedback(QString title, QWidget* child, bool required = false,
                                       std::optional<QString> subTitle = std::nullopt, QWidget* parent = nullptr);

    // A new title (the owner's rebuild, for instance after a language change).
    void setTitle(const QString& title);
    const FormItemContainerConfig& config() const { return config_; }

    QLabel* titleLabel() const { return title_; }
    // The subtitle label, or nullptr when there is no subtitle to show.
    QLabel* subTitleLabel() const { return subTitle_; }
    // The red "*", or nullptr when the row is not required.
    QLabel* requiredMark() const { return required_; }
    QWidget* titleLine() const { return titleLine_; }
    QWidget* child() const { return config_.child; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void applyTitlePadding();

    FormItemContainerConfig config_;
    QWidget* titleLine_;
    QLabel* title_;
    QLabel* subTitle_ = nullptr;
    QLabel* required_ = nullptr;
};

// Two titles over the two halves of a range field.
class FormItemContainerWithTwoTitles : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTitleGap = 34;
    FormItemContainerWithTwoTitles(QString title, QString secondTitle, QWidget* child, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }

  private:
    QLabel* title_;
    QLabel* secondTitle_;
};

// A row whose trailing view is a switch of size 24 and whose content is empty.
class FormSwitch : public FormItemContainer {
    Q_OBJECT
  public:
    FormSwitch(QString title, bool value, std::function<void(bool)> onChanged,
               QColor titleFontColor = QColor::fromRgba(Palette::kTextGrey), qreal titleFontSize = 12,
               QWidget* parent = nullptr);
    PSwitch* switchView() const { return switch_; }
    // The owner's answer to onChanged.
    void setValue(bool value);

  private:
    PSwitch* switch_;
};

}  // namespace qp
