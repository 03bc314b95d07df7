// The text input of every form, search bar and input dialog: a rounded box whose colours follow
// focus and hover, with an optional prefix and a trailing group of clear button, password toggle
// and the caller's view.
#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "quillet_pro_pc/widgets/text_field/text_editing_controller.h"
#include "ui_kit/focus/focus_node.h"
#include "ui_kit/palette/palette.h"

class QLineEdit;
class QPlainTextEdit;
class QMouseEvent;

namespace qp {

class AppButton;

struct AppTextFieldConfig {
    TextEditingController* controller = nullptr;  // none: the field owns one
    FocusNode* focusNode = nullptr;               // none: the field owns one
    std::optional<QString> initialText;
    std::optional<QString> hintText;
    QColor textColor = QColor::fromRgba(Palette::kTextDark);
    QColor hintColor = QColor::fromRgba(Palette::kHint);
    qreal borderRadius = 4;
    qreal borderWidth = 1;
    qreal fontSize = 14;
    QMargins contentPadding = QMargins(16, 20, 16, 20);
    bool isPassword = false;
    QWidget* suffix = nullptr;
    qreal suffixEndSpacing = 12;
    QWidget* prefix = nullptr;
    std::optional<int> maxLength;
    int maxLines = 1;
    bool enabled = true;
    std::optional<Qt::InputMethodHints> keyboardType;
    QList<TextInputFormatter> inputFormatters;
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    std::function<void()> onTap;
    std::function<void(QMouseEvent*)> onTapOutside;
    std::function<void()> onEditingComplete;
    std::function<void(bool)> onFocusChange;
    bool suppressHoverStyle = false;
};

class AppTextField : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kEditingCompleteDelayMs = 200;

    AppTextField(bool showClearButton, AppTextFieldConfig config = {}, QWidget* parent = nullptr);
    ~AppTextField() override;

    TextEditingController* controller() const { return controller_; }
    FocusNode* focusNode() const { return focusNode_; }
    QString text() const { return controller_->text(); }

    // The look of the box now.
    QColor fillColor() const;
    QColor outlineColor() const;
    QColor currentTextColor() const;
    bool hovered() const { return hovered_; }
    bool passwordVisible() const { return passwordVisible_; }
    bool isMasked() const;
    int lineCount() const;

    // Parts, for composition and tests; absent parts are nullptr.
    QWidget* editor() const;
    QLineEdit* lineEdit() const { return lineEdit_; }
    QWidget* trailingGroup() const { return trailing_; }
    AppButton* clearButton() const { return clearButton_; }
    AppButton* passwordToggle() const { return passwordToggle_; }

    // Replaces the callbacks (the field's last configuration is what a pending call uses).
    void setOnEditingComplete(std::function<void()> callback);
    // Keeps the box in its resting look while the pointer is over it (while a suffix is hovered).
    void setSuppressHoverStyle(bool suppress);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildEditor();
    void buildTrailing(bool showClearButton);
    void onEditorEdited(const QString& proposed);
    void onControllerChanged(const QString& text);
    void onFocusChanged(bool hasFocus);
    void onReturnPressed();
    void onClear();
    void togglePassword();
    void refreshClearIcon();
    void applyEditorPalette();
    QString editorText() const;
    void setEditorText(const QString& text);

    AppTextFieldConfig config_;
    TextEditingController* controller_ = nullptr;
    FocusNode* focusNode_ = nullptr;
    bool ownsController_ = false;
    bool ownsFocusNode_ = false;
    bool passwordVisible_ = false;
    bool hovered_ = false;
    bool syncing_ = false;
    QString lastText_;
    QLineEdit* lineEdit_ = nullptr;
    QPlainTextEdit* plainEdit_ = nullptr;
    QWidget* trailing_ = nullptr;
    AppButton* clearButton_ = nullptr;
    AppButton* passwordToggle_ = nullptr;
    // Kept apart from the widget so that a call scheduled by a focus loss can outlive it.
    std::shared_ptr<std::function<void()>> editingComplete_;
    // Sees presses anywhere in the application while the field has focus.
    QObject* outsideWatcher_ = nullptr;
    bool watchingOutside_ = false;
};

}  // namespace qp
