/*
 * Ties focus nodes to widgets and reports focus changes across the application. Each node adds
 * itself to the manager's list when built and leaves it when destroyed. On Qt's focus change
 * signal the manager refreshes the nodes, then sends its own signal.
 */
#include "ui_kit/focus/focus_node.h"

#include <QApplication>

#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

FocusNode::FocusNode(QObject* parent) : QObject(parent) { FocusManager::instance().nodes_.append(this); }

FocusNode::~FocusNode() { FocusManager::instance().nodes_.removeAll(this); }

// Records the present focus as the baseline without a signal; only later changes are reported.
void FocusNode::attach(QWidget* widget) {
    widget_ = widget;
    lastHasFocus_ = hasFocus();
}

bool FocusNode::hasPrimaryFocus() const { return widget_ && QApplication::focusWidget() == widget_.data(); }

bool FocusNode::hasFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return widget_ && focus && (focus == widget_.data() || widget_->isAncestorOf(focus));
}

bool FocusNode::isAncestorOf(const FocusNode& other) const {
    return widget_ && other.widget_ && (widget_ == other.widget_ || widget_->isAncestorOf(other.widget_));
}

void FocusNode::requestFocus() {
    if (widget_) {
        widget_->setFocus(Qt::OtherFocusReason);
    }
}

void FocusNode::unfocus() {
    // Focus held outside this node's widget is left where it is.
    if (widget_ && hasFocus()) {
        passFocusToScope(QApplication::focusWidget());
    }
}

void FocusNode::refresh() {
    const bool now = hasFocus();
    // Moving focus between two children of the same container leaves hasFocus() true, so nothing
    // is sent.
    if (now != lastHasFocus_) {
        lastHasFocus_ = now;
        emit focusChanged(now);
    }
}

FocusManager& FocusManager::instance() {
    // Never deleted, so nodes destroyed late during shutdown can still remove themselves from the
    // list.
    static FocusManager* manager = new FocusManager();
    return *manager;
}

FocusManager::FocusManager() {
    // The manager is built once, with the first node or instance() call, so the QApplication must
    // exist by then for the connection to be made.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &FocusManager::onApplicationFocusChanged);
    }
}

void FocusManager::onApplicationFocusChanged() {
    // Copy: a node's listener may create or delete nodes.
    const auto nodes = nodes_;
    for (const auto& node : nodes) {
        if (node) {
            node->refresh();
        }
    }
    emit primaryFocusChanged();
}

}  // namespace qp
