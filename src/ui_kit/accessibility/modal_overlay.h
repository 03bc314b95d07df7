// An overlay inside a window that acts as a modal dialog: it reports the dialog role and its title
// to assistive technology, keeps Tab and Shift+Tab among its own controls, hands Escape to its
// escape action (a dismissible dialog closes; one that must not be dismissed sets none), and gives
// the keyboard focus back to where it was when it opened, so that the window's shortcuts work at
// once after it closes.
//
//   class MyOverlay : public ModalOverlay {
//       MyOverlay(QWidget* window) : ModalOverlay(window) {
//           setTitle([] { return translate("Settings"); });
//           setEscapeAction([this] { close(); return true; });
//       }
//       void close() { restoreFocus(); hide(); deleteLater(); }
//   };
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

class ModalOverlay : public QWidget {
    Q_OBJECT
  public:
    // Remembers the widget of `window` that has the focus now.
    explicit ModalOverlay(QWidget* window);

    // The dialog's accessible name.
    void setTitle(AccessibleText title);
    // What Escape does; true when it handled the key. None leaves Escape to the window.
    void setEscapeAction(std::function<bool()> action) { escapeAction_ = std::move(action); }
    // Where the focus goes back to (the widget that had it when the overlay opened, or the widget a
    // menu it was opened from names), or null.
    QWidget* focusBefore() const { return focusBefore_; }
    // Gives the focus back: to `focusBefore()` while it can still take it, otherwise to the topmost
    // other overlay of the window that is still shown. Call it before the overlay hides.
    void restoreFocus();

  protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPointer<QWidget> focusBefore_;
    std::function<bool()> escapeAction_;
};

}  // namespace qp
