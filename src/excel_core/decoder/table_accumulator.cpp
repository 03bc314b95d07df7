#include "excel_core/decoder/table_accumulator.h"

namespace qp {

void TableAccumulator::set(qint64 row, qint64 column, ExcelCellValue value) {
    ExcelGridBudget::checkShape(row + 1, column + 1);
    if (row < 0 || column < 0) {
        return;
    }
    while (rows_.size() <= row) {
        rows_.append(ExcelRawRow());
    }
    ExcelRawRow& cells = rows_[row];
    if (cells.size() <= column) {
        const qint64 grow = column + 1 - cells.size();
        // Every grid cell the collected rows hold is one the dense grid will hold too.
        if (grow > ExcelGridBudget::kMaxCells - budget_.cellsUsed() - cells_) {
            throw ExcelGridBudget::cellLimitError();
        }
        cells_ += grow;
        cells.resize(column + 1);
    }
    cells[column] = std::move(value);
}

DecodedTable TableAccumulator::finish(QString name) {
    DecodedTable table;
    table.name = std::move(name);
    qsizetype rowCount = 0;
    qsizetype columnCount = 0;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (!rows_.at(i).isEmpty()) {
            rowCount = i + 1;
            columnCount = std::max(columnCount, rows_.at(i).size());
        }
    }
    budget_.take(rowCount, columnCount);
    rows_.resize(rowCount);
    for (ExcelRawRow& row : rows_) {
        row.resize(columnCount);
    }
    table.rows = std::move(rows_);
    table.rowCount = int(rowCount);
    table.columnCount = int(columnCount);
    return table;
}

}  // namespace qp
