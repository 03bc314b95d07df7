/*
 * Wraps an AppTextField for use in a form and lets its owner reconfigure it without losing what
 * was typed. The text controller and the focus node live as long as this widget, or longer if the
 * node is the caller's, while the inner field is replaced whenever a setting of its look changes.
 * Edits travel from the inner field through callbacks that read config_ when they run. Focus
 * changes enter the node in the form's focus manager or take it out.
 */
#include "quillet_pro_pc/widgets/form/form_text_field.h"

#include <QVBoxLayout>
#include <cmath>

#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "ui_kit/focus/focus_actions.h"
#include "ui_kit/palette/palette.h"

namespace qp {

FormTextField::FormTextField(FormTextFieldConfig config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    controller_ = new TextEditingController(config_.text.value_or(QString()), this);
    focusNode_ = config_.focusNode;
    if (!focusNode_) {
        // Made as a child, so it goes with this widget; a node from the caller keeps its own
        // owner.
        focusNode_ = new FocusNode(this);
        ownsFocusNode_ = true;
    }
    connect(focusNode_, &FocusNode::focusChanged, this, &FormTextField::onFocusChanged);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Comes last, as it needs the controller, the node and the layout.
    buildField();
}

FormTextField::~FormTextField() {
    // The text fields go before the controller and node they listen to: the one in force, and one
    // replaced by a rebuild whose deferred deletion has not run yet.
    delete field_;
    field_ = nullptr;
    for (AppTextField* replaced : findChildren<AppTextField*>(Qt::FindDirectChildrenOnly)) {
        delete replaced;
    }
    // The caller may have deleted its node already. A live one is disconnected and taken out of
    // the manager, which would otherwise keep a node whose field is gone.
    if (focusNode_) {
        disconnect(focusNode_, nullptr, this, nullptr);
        FormFocusNodeManager::instance().unregisterFocusNode(focusNode_);
    }
}

QString FormTextField::text() const { return controller_->text(); }

void FormTextField::buildField() {
    AppTextFieldConfig c;
    c.controller = controller_;
    c.focusNode = focusNode_;
    c.hintText = config_.hintText;
    c.textColor = QColor::fromRgba(Palette::kTextDark);
    c.hintColor = QColor::fromRgba(Palette::kHint);
    c.borderRadius = 4;
    c.borderWidth = 1;
    c.isPassword = false;
    c.maxLength = config_.maxLength;
    c.maxLines = config_.maxLines;
    c.enabled = config_.enabled;
    c.fontSize = 12;
    c.contentPadding = QMargins(12, 9, 12, 9);
    // The callbacks in force are always the owner's latest ones.
    c.onChanged = [this](const QString& text) {
        if (config_.onChanged) {
            auto onChanged = config_.onChanged;
            onChanged(text);
        }
    };
    // Completion may be reported late, after a focus loss, so the callback checks that this widget
    // still exists.
    QPointer<FormTextField> self(this);
    c.onEditingComplete = [self] {
        if (self && self->config_.onEditingComplete) {
            auto onEditingComplete = self->config_.onEditingComplete;
            onEditingComplete(self->controller_->text());
        }
    };
    auto* fresh = new AppTextField(config_.showClearButton, std::move(c), this);
    if (config_.height) {
        fresh->setFixedHeight(static_cast<int>(std::lround(*config_.height)));
    }
    if (field_) {
        // replaceWidget returns the layout item of the old field, and the caller has to delete it.
        // The field itself goes later, since a rebuild can start from one of its own callbacks.
        delete layout()->replaceWidget(field_, fresh);
        field_->hide();
        field_->deleteLater();
    } else {
        layout()->addWidget(fresh);
    }
    field_ = fresh;
    if (!label_.isEmpty()) {
        field_->editor()->setAccessibleName(label_);
    }
}

void FormTextField::setConfig(FormTextFieldConfig config) {
    // Compares the owner's texts with each other, not with the input. If the owner gave "a" and
    // the user typed "ab", a rebuild with "a" keeps "ab", while one with "abc" replaces it.
    const bool textChanged = config.text != config_.text;
    const bool lookChanged = config.hintText != config_.hintText || config.maxLines != config_.maxLines ||
                             config.height != config_.height || config.maxLength != config_.maxLength ||
                             config.showClearButton != config_.showClearButton || config.enabled != config_.enabled;
    const QString newText = config.text.value_or(QString());
    config.focusNode = config_.focusNode;  // the node is the one the field started with
    config_ = std::move(config);
    if (textChanged && newText != controller_->text()) {
        controller_->setText(newText);
    }
    if (lookChanged) {
        // The new field shares the controller and node, so the text carries over. Changed
        // callbacks alone need no rebuild.
        buildField();
    }
}

void FormTextField::onFocusChanged(bool hasFocus) {
    if (hasFocus) {
        FormFocusNodeManager::instance().registerFocusNode(focusNode_);
    } else {
        FormFocusNodeManager::instance().unregisterFocusNode(focusNode_);
    }
}

void FormTextField::setFormLabel(const QString& label) {
    // Kept so that buildField can name the editor of a replacement field too.
    label_ = label;
    field_->editor()->setAccessibleName(label);
}

}  // namespace qp
