// The numeric input of every form: a text field with plus and minus step buttons that keeps its
// value between a minimum and a maximum, shows a fixed number of fraction digits and computes with
// exact decimals. It reports every valid keystroke and commits (clamps, rounds and reformats) when
// it loses focus (on the next turn of the event loop), on Return and on a step. The range field pairs two whole-number
// fields for a start and an end that cannot cross and reports the pair 300 ms after the last change.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "fluxon_component/timing/timer_source.h"
#include "quillet_pro_pc/widgets/form/decimal.h"
#include "quillet_pro_pc/widgets/form/form_item_container.h"

class QLineEdit;

namespace qp {

class AppButton;
class AppTextField;
class FocusNode;
class TextEditingController;

struct FormNumberFieldConfig {
    // Fraction digits shown after a commit; 0 for whole numbers.
    int digits = 0;
    // Largest and smallest value as decimal texts.
    QString max;
    QString min;
    // Added or taken away by the step buttons (as the decimal of its shortest text).
    double step = 1;
    std::optional<double> initNumber;
    // When not empty, shown unchanged instead of initNumber.
    std::optional<QString> initNumberStr;
    std::function<void(double)> onChanged;
    // The text of every valid value, leading zeros included; only with supportLeadingZero.
    std::function<void(const QString&)> onChangedWithLeadingZero;
    bool supportLeadingZero = false;
    bool enabled = true;
    bool removeTrailingZeros = true;
    // Committed when the text is not a number; min when none.
    std::optional<QString> defaultOnParseFailure;
};

class FormNumberField : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    static constexpr int kHeight = 32;

    // Throws std::invalid_argument when min, max or defaultOnParseFailure is not a number.
    explicit FormNumberField(FormNumberFieldConfig config, QWidget* parent = nullptr);
    ~FormNumberField() override;

    // The owner's rebuild: the shown text follows the new initial text unless it is the owner's
    // echo of what is being typed.
    void setConfig(FormNumberFieldConfig config);
    const FormNumberFieldConfig& config() const { return config_; }

    QString text() const;
    // The text as an exact decimal; none when empty or not a number.
    std::optional<Decimal> currentValue() const;
    // The step buttons' actions.
    void stepUp();
    void stepDown();
    bool canStepUp() const;
    bool canStepDown() const;

    AppTextField* field() const { return field_; }
    QLineEdit* lineEdit() const;
    AppButton* plusButton() const { return plus_; }
    AppButton* minusButton() const { return minus_; }
    FocusNode* focusNode() const { return focusNode_; }
    TextEditingController* controller() const { return controller_; }
    bool stepButtonsHovered() const { return stepButtonsHovered_; }

    // The input filter: gives `newText` to accept an edit or `oldText` to refuse it.
    static QString filterEdit(const QString& oldText, const QString& newText, const Decimal& min, int digits);

    void setFormLabel(const QString& label) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Bounds {
        Decimal min;
        Decimal max;
        std::optional<Decimal> onParseFailure;
        Decimal step;
    };
    static Bounds boundsOf(const FormNumberFieldConfig& config);

    void buildField();
    QString initialText() const;
    void onTyped(const QString& text);
    void onFocusChanged(bool hasFocus);
    void commit();
    void setValue(const Decimal& value, bool ignoreFocus);
    void giveUpFocus();
    void refreshStepButtons();
    void setStepButtonsHovered(bool hovered);

    FormNumberFieldConfig config_;
    Bounds bounds_;
    TextEditingController* controller_;
    FocusNode* focusNode_;
    AppTextField* field_ = nullptr;
    QWidget* stepColumn_ = nullptr;
    AppButton* plus_ = nullptr;
    AppButton* minus_ = nullptr;
    bool hadFocus_ = false;
    bool stepButtonsHovered_ = false;
    QString label_;
};

// Two whole-number fields for a start and an end value that may not cross.
class FormNumberRangeField : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    using Range = std::pair<double, double>;
    static constexpr int kDebounceMs = 300;

    FormNumberRangeField(Range initialRange, Range startBounds, Range endBounds, std::function<void(Range)> onChanged,
                         QWidget* parent = nullptr);
    ~FormNumberRangeField() override;

    Range range() const { return {start_, end_}; }
    FormNumberField* startField() const { return startField_; }
    FormNumberField* endField() const { return endField_; }
    bool debouncePending() const;
    // Names the two fields (the titles over them).
    void setFieldLabels(const QString& start, const QString& end);
    void setFormLabel(const QString& label) override { setFieldLabels(label, label); }

  private:
    FormNumberFieldConfig startConfig();
    FormNumberFieldConfig endConfig();
    void onStart(double value);
    void onEnd(double value);
    void rebuildFields();
    void restartDebounce();

    double start_;
    double end_;
    Range startBounds_;
    Range endBounds_;
    std::function<void(Range)> onChanged_;
    FormNumberField* startField_;
    FormNumberField* endField_;
    std::unique_ptr<KitTimer> debounce_;
};

}  // namespace qp
