#include "excel_core/decoder/table_accumulator.h"

#include <algorithm>

namespace qp {

void TableAccumulator::set(qint64 row, qint64 column, ExcelCellValue value) {
    ExcelGridBudget::checkShape(row + 1, column + 1);
    if (row < 0 || column < 0) {
        return;
    }
    if (rows_.size() <= row) {
        budget_.charge((row + 1 - rows_.size()) * qint64(sizeof(ExcelRawRow)));
        rows_.resize(row + 1);
    }
    ExcelRawRow& cells = rows_[row];
    const qint64 grow = std::max<qint64>(0, column + 1 - cells.size());
    // Every grid cell the collected rows hold is one the grid counts too.
    if (grow > ExcelGridBudget::kMaxCells - budget_.cellsUsed() - cells_) {
        throw ExcelGridBudget::cellLimitError();
    }
    budget_.charge(grow * qint64(sizeof(ExcelCellValue)) + ExcelGridBudget::cellBytes(value) -
                   qint64(sizeof(ExcelCellValue)));
    if (grow > 0) {
        cells_ += grow;
        if (cells.isEmpty()) {
            // Rows are mostly as wide as the one before: room for that at once (for narrow rows
            // only, so room never asked for stays small beside the cells counted).
            cells.reserve(std::max<qsizetype>(column + 1, std::min<qsizetype>(lastWidth_, 64)));
        }
        cells.resize(column + 1);
    }
    cells[column] = std::move(value);
    lastWidth_ = cells.size();
}

void TableAccumulator::expectCells(qint64 count) const {
    if (count > ExcelGridBudget::kMaxCells - budget_.cellsUsed() - cells_) {
        throw ExcelGridBudget::cellLimitError();
    }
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
    table.rows = std::move(rows_);
    table.rowCount = int(rowCount);
    table.columnCount = int(columnCount);
    return table;
}

}  // namespace qp
