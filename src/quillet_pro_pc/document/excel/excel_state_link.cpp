/*
 * Keeps the one process-wide link to the spreadsheet state, so callers can ask it at any time:
 * while nothing is installed, a null object answers no and ignores writes.
 */
#include "quillet_pro_pc/document/excel/excel_state_link.h"

namespace qp {

namespace {

class NoSpreadsheet : public ExcelStateLink {
  public:
    bool belongsTo(const QString&) const override { return false; }
    bool hasExcel() const override { return false; }
    bool hasBindings() const override { return false; }
    bool hasCurrentRow() const override { return false; }
    int currentRow() const override { return 0; }
    void applyRowToCanvas(int, const QString&, CanvasState&) override {}
};

std::shared_ptr<ExcelStateLink>& installed() {
    static std::shared_ptr<ExcelStateLink> state;
    return state;
}

}  // namespace

// The reference does not share ownership; one kept across a later install may dangle.
ExcelStateLink& ExcelStateLink::instance() {
    static NoSpreadsheet none;
    const auto& state = installed();
    return state ? *state : static_cast<ExcelStateLink&>(none);
}

void ExcelStateLink::install(std::shared_ptr<ExcelStateLink> state) { installed() = std::move(state); }

}  // namespace qp
