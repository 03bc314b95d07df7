// Focus nodes: a handle on the widget that takes keyboard focus for a view, with one
// application-wide notification that is sent only after every node has seen the change.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qp {

class FocusNode : public QObject {
    Q_OBJECT
  public:
    explicit FocusNode(QObject* parent = nullptr);
    ~FocusNode() override;

    // The widget this node stands for (a text input, or a container for a whole area).
    void attach(QWidget* widget);
    QWidget* widget() const { return widget_; }

    // This node's widget is the application's focus widget.
    bool hasPrimaryFocus() const;
    // The focus widget is this node's widget or lies inside it.
    bool hasFocus() const;
    // Whether this node's widget is an ancestor of (or is) `other`'s widget.
    bool isAncestorOf(const FocusNode& other) const;

    void requestFocus();
    // Gives up focus: the focus goes to the enclosing focus scope (see passFocusToScope); without
    // one the window keeps no focus widget.
    void unfocus();

  signals:
    void focusChanged(bool hasFocus);

  private:
    friend class FocusManager;
    void refresh();

    QPointer<QWidget> widget_;
    bool lastHasFocus_ = false;
};

// The application-wide focus notification. Nodes are updated (and emit their own signal) first,
// in the order they were created, then `primaryFocusChanged` is emitted.
class FocusManager : public QObject {
    Q_OBJECT
  public:
    static FocusManager& instance();

  signals:
    void primaryFocusChanged();

  private:
    friend class FocusNode;
    FocusManager();
    void onApplicationFocusChanged();

    QList<QPointer<FocusNode>> nodes_;
};

}  // namespace qp
