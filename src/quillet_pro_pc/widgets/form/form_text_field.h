// The text input of a form row: an AppTextField in the form look that hears the text when editing
// completes (Return, the clear button, 200 ms after focus loss) and keeps what the user typed when
// its owner rebuilds it with the same text.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "quillet_pro_pc/widgets/form/form_item_container.h"
#include "ui_kit/focus/focus_node.h"

namespace qp {

class AppTextField;
class TextEditingController;

struct FormTextFieldConfig {
    std::optional<QString> text;
    std::optional<QString> hintText;
    std::function<void(const QString&)> onEditingComplete;
    std::function<void(const QString&)> onChanged;
    int maxLines = 1;
    std::optional<qreal> height;
    std::optional<int> maxLength;
    bool showClearButton = false;
    bool enabled = true;
    // The caller's focus node; the field makes its own when none.
    FocusNode* focusNode = nullptr;
};

class FormTextField : public QWidget, public FormLabelled {
    Q_OBJECT
  public:
    explicit FormTextField(FormTextFieldConfig config, QWidget* parent = nullptr);
    ~FormTextField() override;

    // The owner's rebuild: a new `text` replaces the field's text only when it differs from the
    // previous `text` and from what the field holds.
    void setConfig(FormTextFieldConfig config);

    AppTextField* field() const { return field_; }
    TextEditingController* controller() const { return controller_; }
    FocusNode* focusNode() const { return focusNode_; }
    QString text() const;

    void setFormLabel(const QString& label) override;

  private:
    void buildField();
    void onFocusChanged(bool hasFocus);

    FormTextFieldConfig config_;
    TextEditingController* controller_;
    QPointer<FocusNode> focusNode_;
    bool ownsFocusNode_ = false;
    AppTextField* field_ = nullptr;
    QString label_;
};

}  // namespace qp
