// The stored spreadsheet state of each label tab: one JSON text per tab in the settings store,
// under "excel_binding_v1_" + the tab id.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "excel_core/binding/excel_semantics.h"

namespace qp {

namespace ExcelBindingStorage {
inline const QString kKeyPrefix = QStringLiteral("excel_binding_v1_");
QCoro::Task<void> save(QString storageKey, ExcelBindingSnapshot snapshot);
// None when the value is absent, empty, not a JSON object or not readable as a snapshot.
std::optional<ExcelBindingSnapshot> load(const QString& storageKey);
QCoro::Task<void> clear(QString storageKey);
}  // namespace ExcelBindingStorage

}  // namespace qp
