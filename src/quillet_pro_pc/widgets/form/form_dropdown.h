// Drop-downs of a form: a list of items in a select control, and a button that opens a panel the
// caller builds.
#pragma once

#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "quillet_pro_pc/widgets/form/form_popover.h"
#include "ui_kit/layout/adaptive_wrap.h"

namespace qp {

// The select control: a light grey box showing the choice (or the hint), opening the list of
// options; the chosen option carries a check mark.
class FormComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit FormComboBox(QWidget* parent = nullptr);
    // Views shown for the options instead of their texts (rendered, never live), by index.
    void setOptionViews(QList<QWidget*> views);
    QWidget* optionView(int index) const;
    // What the button shows when no option is chosen: the label of a value outside the list, or
    // the hint.
    void setShownOutsideList(std::optional<QString> label);
    std::optional<QString> shownOutsideList() const { return outside_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintFocus(QPainter& painter);
    QList<QWidget*> views_;
    std::optional<QString> outside_;
};

class FormDropdownBase : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    FormComboBox* comboBox() const { return combo_; }
    void setFormLabel(const QString& label) override { combo_->setAccessibleName(label); }

  protected:
    explicit FormDropdownBase(QWidget* parent);
    // An option's label view in the options' text style.
    static QWidget* optionLabel(const QString& text);
    // The control reported a choice by index (-1: no item).
    virtual void onChoice(int index) = 0;
    void setOptions(const QStringList& labels, QList<QWidget*> views, int chosen, std::optional<QString> outsideLabel,
                    const QString& hint, std::optional<qreal> minWidth);

  private:
    FormComboBox* combo_;
};

template <typename T>
class FormDropdownSelector : public FormDropdownBase {
  public:
    struct Config {
        QList<T> items;
        std::function<QString(const T&)> itemLabel;
        std::optional<T> value;
        std::optional<QString> hintText;
        std::function<void(const T&)> onChanged;
        std::optional<qreal> minWidth;
        // Wraps each option's label view.
        typename StyledItemBuilder<T>::Builder itemBuilder;
    };

    explicit FormDropdownSelector(Config config, QWidget* parent = nullptr) : FormDropdownBase(parent) {
        setConfig(std::move(config));
    }

    // The owner's rebuild with the chosen item.
    void setConfig(Config config) {
        config_ = std::move(config);
        QStringList labels;
        QList<QWidget*> views;
        int chosen = -1;
        for (int i = 0; i < config_.items.size(); ++i) {
            const T& item = config_.items[i];
            labels << label(item);
            if (config_.itemBuilder) {
                views << StyledItemBuilder<T>::build(item, optionLabel(labels.back()), config_.itemBuilder);
            }
            if (config_.value && chosen < 0 && *config_.value == item) {
                chosen = i;
            }
        }
        std::optional<QString> outside;
        if (config_.value && chosen < 0) {
            outside = label(*config_.value);
        }
        setOptions(labels, views, chosen, outside, config_.hintText.value_or(QString()), config_.minWidth);
    }

    // Reports the item at `index`, or the first item when the control reports none.
    void onChoice(int index) override {
        if (config_.items.isEmpty() || !config_.onChanged) {
            return;
        }
        const T item = index >= 0 && index < config_.items.size() ? config_.items[index] : config_.items.front();
        auto onChanged = config_.onChanged;
        onChanged(item);
    }

  private:
    QString label(const T& item) const { return config_.itemLabel ? config_.itemLabel(item) : QString(); }
    Config config_;
};

// A button (at least 32 high, light grey, with an expand arrow) that opens and closes a panel
// built by the caller.
class FormCustomDropdown : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    struct Config {
        std::function<QWidget*(QWidget* context)> buttonBuilder;
        std::function<QWidget*(QWidget* context, PopoverController* controller)> panelBuilder;
        PopoverAnchor anchor = PopoverAnchor::bottomStart;
    };

    explicit FormCustomDropdown(Config config, QWidget* parent = nullptr);
    ~FormCustomDropdown() override;
    void setConfig(Config config);

    PopoverController* controller() const { return controller_; }
    FormPopover* popover() const { return popover_; }
    QWidget* arrow() const { return arrow_; }

    void setFormLabel(const QString& label) override { setAccessibleName(label); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildContent();
    void onOpenChanged(bool open);
    void refreshArrow();

    Config config_;
    PopoverController* controller_;
    QPointer<FormPopover> popover_;
    bool pressed_ = false;
    QWidget* content_ = nullptr;
    QWidget* arrow_ = nullptr;
};

}  // namespace qp
