// The stored spreadsheet state of each label tab: one JSON text per tab in the settings store,
// under "excel_binding_v1_" + the tab id.
//
// Ticking rows writes the whole row selection; on a large sheet that write costs far more than the tick
// itself, so changes go through saveSoon: the newest snapshot of each tab is kept and written once,
// when the event loop next runs. Every reader and writer below writes the waiting snapshots first, and
// so does flush (saving, printing and quitting call it), so no tick is lost.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "excel_core/binding/excel_semantics.h"

namespace qp {

namespace ExcelBindingStorage {
inline const QString kKeyPrefix = QStringLiteral("excel_binding_v1_");
QCoro::Task<void> save(QString storageKey, ExcelBindingSnapshot snapshot);
// Keeps the snapshot as the tab's newest and writes it when the event loop next runs (or at the next
// flush, load, save or clear); a later snapshot of the same tab replaces it. Write failures are ignored
// (the state in memory stands).
void saveSoon(const QString& storageKey, ExcelBindingSnapshot snapshot);
// Writes every waiting snapshot now.
void flush();
// Tests: forgets the waiting snapshots without writing them.
void discardPending();
// None when the value is absent, empty, not a JSON object or not readable as a snapshot.
std::optional<ExcelBindingSnapshot> load(const QString& storageKey);
QCoro::Task<void> clear(QString storageKey);
}  // namespace ExcelBindingStorage

}  // namespace qp
