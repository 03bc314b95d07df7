// The rulers along the left and top edges of a label tab's work area: millimetres or inches from
// the label's top-left corner at the tab's zoom and offset, with the current selection's extent
// highlighted. They follow every change of zoom, offset, label size and selection, and ignore
// pointer input.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "ruler_kit/ruler_overlay.h"
#include "ui_kit/palette/palette.h"

namespace qp {

class LabelTab;

class CanvasRulerConfig {
  public:
    // Left and top rulers over the whole edge, 20 px bands, white faces, grey ticks and labels,
    // the selection's extent on Palette::kRulerHighlight, a corner square above where they meet.
    static RulerOverlayConfig of();
};

class CanvasRulerOverlay : public QWidget {
    Q_OBJECT
  public:
    CanvasRulerOverlay(LabelTab& tab, RulerUnit unit, QWidget* parent = nullptr);

    RulerUnit unit() const { return unit_; }
    RulerOverlay* rulers() const { return rulers_; }
    // What the rulers are fed from the tab now.
    RulerOverlayFields currentFields() const;

  private:
    void refresh();

    LabelTab& tab_;
    RulerUnit unit_;
    QPointer<RulerOverlay> rulers_;
};

}  // namespace qp
