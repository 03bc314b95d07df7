// Collects the present cells of one decoded table and turns them into its dense grid, within the
// grid bounds of the workbook.
#pragma once

#include "excel_core/decoder/table_decoder.h"

namespace qp {

class TableAccumulator {
  public:
    explicit TableAccumulator(ExcelGridBudget& budget) : budget_(budget) {}

    // Stores a present cell; a later cell at the same place replaces it. Throws ExcelGridLimitError
    // for a place beyond the bounds or when the rows collected pass the cell bound.
    void set(qint64 row, qint64 column, ExcelCellValue value);

    // Fails at once, like set, when count more cells would pass the cell bound (for a run of
    // repeated cells before it is stored).
    void expectCells(qint64 count) const;

    DecodedTable finish(QString name);

  private:
    ExcelGridBudget& budget_;
    ExcelRawGrid rows_;
    qint64 cells_ = 0;
    qsizetype lastWidth_ = 0;  // of the row set last
};

}  // namespace qp
