// Radio entries of a form: a mark and a label in a row. The owner keeps the chosen value; a tap
// on an entry reports its value, a tap on the selected entry's label reports no value.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui_kit/palette/palette.h"

namespace qp {

// The round mark: a ring in the fill colour, with a dot while selected.
class FormRadioMark : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 16;
    FormRadioMark(bool selected, QColor fill, QWidget* parent = nullptr);
    void setLook(bool selected, QColor fill);
    QColor fill() const { return fill_; }
    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool selected_;
    QColor fill_;
};

class FormRadioBase : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kThemeSelected = Palette::kPrimary;
    static constexpr QRgb kThemeUnselected = Palette::kControlOff;
    static constexpr int kGap = 6;

    bool selected() const { return selected_; }
    // A new label (the owner's retext after a language change).
    void setLabel(const QString& label);
    FormRadioMark* mark() const { return mark_; }
    QWidget* labelView() const { return labelView_; }
    // The mark's fill now.
    QColor fillColor() const;

  protected:
    FormRadioBase(QString label, QWidget* labelView, bool selected, std::optional<QColor> color,
                  std::optional<QColor> selectedColor, QWidget* parent);
    // Reports this entry's value / no value.
    virtual void reportValue() = 0;
    virtual void reportNone() = 0;
    void setSelectedLook(bool selected);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void tapMark();
    void tapRow();

    QString label_;
    bool selected_;
    std::optional<QColor> color_;
    std::optional<QColor> selectedColor_;
    FormRadioMark* mark_;
    QWidget* labelView_;
};

template <typename T>
class FormRadio : public FormRadioBase {
  public:
    struct Config {
        QString label;
        T value;
        std::optional<T> groupValue;
        std::function<void(std::optional<T>)> onChanged;
        // When it gives a view, the view replaces the label text.
        std::function<QWidget*()> labelBuilder;
        std::optional<QColor> color;
        std::optional<QColor> selectedColor;
    };

    explicit FormRadio(Config config, QWidget* parent = nullptr)
        : FormRadioBase(config.label, config.labelBuilder ? config.labelBuilder() : nullptr,
                        config.groupValue && *config.groupValue == config.value, config.color, config.selectedColor,
                        parent),
          config_(std::move(config)) {}

    // The owner's rebuild with the chosen value of the group.
    void setGroupValue(std::optional<T> groupValue) {
        config_.groupValue = std::move(groupValue);
        setSelectedLook(config_.groupValue && *config_.groupValue == config_.value);
    }
    const T& value() const { return config_.value; }

  protected:
    void reportValue() override {
        if (config_.onChanged) {
            auto onChanged = config_.onChanged;
            onChanged(config_.value);
        }
    }
    void reportNone() override {
        if (config_.onChanged) {
            auto onChanged = config_.onChanged;
            onChanged(std::nullopt);
        }
    }

  private:
    Config config_;
};

// Radio entries in a row, 22 apart.
class FormRadioGroup : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSpacing = 22;
    explicit FormRadioGroup(const QList<QWidget*>& children, QWidget* parent = nullptr);
};

}  // namespace qp
