// The "Equal Radio Stretch" row of a label tab's panels, following the tab's first selected item.
#pragma once

#include <QString>
#include <QWidget>

#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp {

class LabelTab;

class FormSwitch;

// The "Equal Radio Stretch" row for the tab's first selected item of a kind that has it.
class EqualRatioStretchWidget : public QWidget {
    Q_OBJECT
  public:
    explicit EqualRatioStretchWidget(LabelTab& tab, QWidget* parent = nullptr);
    // Reads the first selected item again.
    void refresh();
    FormSwitch* row() const { return row_; }
    static bool hasRow(EditType kind);

  private:
    LabelTab& tab_;
    FormSwitch* row_ = nullptr;
};

}  // namespace qp
