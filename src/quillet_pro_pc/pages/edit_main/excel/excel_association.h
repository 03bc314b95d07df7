// The spreadsheet part of the text and code panels (binding switch, output type, column header
// switch and column list) and the hatching that marks a selected bound item on the canvas.
#pragma once

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "fluxon_module/canvas/draw_attribute_item.h"

class QPainter;
class QVBoxLayout;

namespace qp {

class LabelTab;

// Shown only while the tab owns a spreadsheet with rows; empty (zero size) otherwise.
class ExcelAssociationWidget : public QWidget {
  public:
    ExcelAssociationWidget(DrawAttributeItem item, LabelTab& tab, QWidget* parent = nullptr);

    // Index of the output type selector for an item kind: text 0, barcode 1, two-dimensional code 2.
    static int typeIndex(EditType kind);

  private:
    void scheduleRebuild();
    void rebuild();
    void buildUnbound(QVBoxLayout* column);
    void buildBound(QVBoxLayout* column);
    void onTypeSelected(int index);
    DrawAttributeItem currentItem() const;

    DrawAttributeItem item_;
    LabelTab& tab_;
    QPointer<QWidget> body_;
    bool rebuildPending_ = false;
};

namespace ExcelBindingMark {
// Grey lines at 15 % opacity, 0.5 wide, rising at 45° one pixel apart, clipped to the area.
void paintHatch(QPainter& painter, const QRectF& area);
// The hatching over an item's frame when the item is bound.
void paint(QPainter& painter, const DrawAttributeItem& item, const QRectF& frame);
}  // namespace ExcelBindingMark

// Puts the spreadsheet section into the item panels, the mark onto the canvas and the list retries
// into the network recovery.
void installExcelBinding();

}  // namespace qp
