// A panel that opens next to a control and closes on a press outside it or on Escape, and the
// controller through which its owner (or the panel itself) opens and closes it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui_kit/overlay/floating_panel.h"

namespace qp {

// Where a panel opens relative to its control (start and end follow the reading direction).
enum class PopoverAnchor { bottomStart, bottomEnd, topStart, topEnd };

class PopoverController : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool isOpen() const { return open_; }
    void open() { setOpen(true); }
    void close() { setOpen(false); }
    void toggle() { setOpen(!open_); }
    // Records a close that happened by itself (an outside press or Escape).
    void markClosed() {
        if (open_) {
            open_ = false;
            emit openChanged(false);
        }
    }

  signals:
    void openChanged(bool open);

  private:
    void setOpen(bool open) {
        if (open == open_) {
            return;
        }
        open_ = open;
        emit openChanged(open_);
    }
    bool open_ = false;
};

// The panel of a control, floating over the window beside it (FloatingPanel: framed, inside the
// window, a dialog named after its control for assistive technology). A press elsewhere closes it;
// a press on its own control is not passed on, so that the press that closes it does not open it
// again.
class FormPopover : public FloatingPanel {
    Q_OBJECT
  public:
    FormPopover(QWidget* control, QWidget* content);
    // Shows the panel next to the control and gives it the focus.
    void open(PopoverAnchor anchor);

  protected:
    bool swallowsOutsidePress(QWidget* target) const override;

  private:
    QPointer<QWidget> control_;
};

}  // namespace qp
