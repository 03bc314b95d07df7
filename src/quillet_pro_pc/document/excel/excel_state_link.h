// What saving a label needs of the spreadsheet state shared by the label tabs: whether the state
// belongs to a tab and holds a spreadsheet with bindings and a current row, and filling the tab's
// bound items with that row. Until the spreadsheet binding is installed the answer is "no
// spreadsheet".
#pragma once

#include <QString>
#include <memory>

namespace qp {

class CanvasState;

class ExcelStateLink {
  public:
    virtual ~ExcelStateLink() = default;

    virtual bool belongsTo(const QString& tabId) const = 0;
    virtual bool hasExcel() const = 0;
    virtual bool hasBindings() const = 0;
    virtual bool hasCurrentRow() const = 0;
    virtual int currentRow() const = 0;
    // Fills the bound items of the tab (its canvas state) with that row's values.
    virtual void applyRowToCanvas(int rowIndex, const QString& tabId, CanvasState& canvas) = 0;

    // The installed state, or one that belongs to no tab and holds no spreadsheet.
    static ExcelStateLink& instance();
    // Installs the state (none restores "no spreadsheet").
    static void install(std::shared_ptr<ExcelStateLink> state);
};

}  // namespace qp
