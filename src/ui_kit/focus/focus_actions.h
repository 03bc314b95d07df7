// Taking the keyboard focus away from whatever holds it, and telling whether a form field is
// being edited.
#pragma once

#include <QList>
#include <QPointer>

#include "ui_kit/focus/focus_node.h"

namespace qp {

class FocusActions {
  public:
    // The nodes `unfocus` leaves alone (the keyboard-shortcut listeners register theirs).
    static const QList<QPointer<FocusNode>>& needIgnoredFocus();

    // Takes focus from the primary focus node, unless there is none or it is an ignored node.
    static void unfocus();
    static void addIgnoredFocus(FocusNode* node);
    static void removeIgnoredFocus(FocusNode* node);

  private:
    static QList<QPointer<FocusNode>>& ignored();
};

// The focus nodes of the form text and number fields that are being edited.
class FormFocusNodeManager {
  public:
    static FormFocusNodeManager& instance();

    void registerFocusNode(FocusNode* node);
    void unregisterFocusNode(FocusNode* node);
    // True when a registered node has the primary focus or is an ancestor of the focus widget.
    bool hasFormEditableTextFieldFocus() const;
    QList<FocusNode*> nodes() const;

  private:
    FormFocusNodeManager() = default;
    QList<QPointer<FocusNode>> nodes_;
};

}  // namespace qp
