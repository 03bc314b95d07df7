/*
 * Keeps two lists of focus nodes: those whose focus must be left alone, and those of form fields.
 * Both hold guarded pointers, so a deleted node turns into a null entry that is skipped or pruned
 * later. The lists don't own the nodes.
 */
#include "ui_kit/focus/focus_actions.h"

#include <QApplication>

#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

QList<QPointer<FocusNode>>& FocusActions::ignored() {
    static QList<QPointer<FocusNode>> list;
    return list;
}

// Prunes deleted nodes first. The result is the live list, so later additions and removals show in
// it.
const QList<QPointer<FocusNode>>& FocusActions::needIgnoredFocus() {
    ignored().removeAll(QPointer<FocusNode>());
    return ignored();
}

void FocusActions::unfocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return;
    }
    for (const auto& node : ignored()) {
        // Only the exact widget counts: focus on a child inside an ignored node's widget is still
        // taken away.
        if (node && node->widget() == focus) {
            return;
        }
    }
    passFocusToScope(focus);
}

void FocusActions::addIgnoredFocus(FocusNode* node) {
    if (node && !ignored().contains(node)) {
        ignored().append(node);
    }
}

void FocusActions::removeIgnoredFocus(FocusNode* node) { ignored().removeAll(node); }

FormFocusNodeManager& FormFocusNodeManager::instance() {
    static FormFocusNodeManager manager;
    return manager;
}

void FormFocusNodeManager::registerFocusNode(FocusNode* node) {
    // Registering is also the moment when entries of deleted nodes are dropped.
    nodes_.removeAll(QPointer<FocusNode>());
    if (node && !nodes_.contains(node)) {
        nodes_.append(node);
    }
}

void FormFocusNodeManager::unregisterFocusNode(FocusNode* node) {
    const auto index = nodes_.indexOf(node);
    if (index >= 0) {
        nodes_.removeAt(index);
    }
}

bool FormFocusNodeManager::hasFormEditableTextFieldFocus() const {
    for (const auto& node : nodes_) {
        if (node && (node->hasPrimaryFocus() || node->hasFocus())) {
            return true;
        }
    }
    return false;
}

// A snapshot of plain pointers, which do not turn null if a node is deleted afterwards.
QList<FocusNode*> FormFocusNodeManager::nodes() const {
    QList<FocusNode*> out;
    for (const auto& node : nodes_) {
        if (node) {
            out.append(node);
        }
    }
    return out;
}

}  // namespace qp
