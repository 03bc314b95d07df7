// Buttons of which exactly one is chosen (the print direction, a crop ratio), as assistive
// technology and a keyboard user expect of such a choice: a named group of radio buttons, one Tab
// stop (the chosen button, the first while none is), and the arrow keys, Home and End choosing
// another button and taking the keyboard there (Left and Right mirrored right to left).
//
//   auto* group = new ChoiceGroup(row, {zero, ninety, oneEighty, twoSeventy},
//                                 [] { return translate("Print Direction"); });
//
// The owner keeps the chosen value and checks the buttons (setChecked); a button chosen by key is
// clicked, as a pointer would.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

class ChoiceGroup : public QObject {
    Q_OBJECT
  public:
    // `container` holds the buttons and becomes the named group; the group lives as long as it.
    ChoiceGroup(QWidget* container, QList<QAbstractButton*> buttons, AccessibleText name);

    const QList<QPointer<QAbstractButton>>& buttons() const { return buttons_; }
    // The button that is the group's Tab stop.
    QAbstractButton* tabStop() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();
    void choose(int index);

    QList<QPointer<QAbstractButton>> buttons_;
};

}  // namespace qp
