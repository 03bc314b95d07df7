/*
 * Keeps spreadsheet snapshots in memory for a moment and writes them to the settings store as JSON
 * text. saveSoon collects them by tab and a single timer, or an earlier flush, empties the
 * collection. The waiting map has no lock, so the calls belong on one thread.
 */
#include "quillet_pro_pc/document/excel/excel_binding_storage.h"

#include <QCoreApplication>
#include <QMap>
#include <QTimer>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/storage/storage_service.h"

namespace qp::ExcelBindingStorage {

namespace {

// The newest unwritten snapshot of each tab.
struct Waiting {
    QMap<QString, ExcelBindingSnapshot> snapshots;
    bool scheduled = false;
    bool flushesAtQuit = false;
};

Waiting& waiting() {
    static Waiting w;
    return w;
}

QString textOf(const ExcelBindingSnapshot& snapshot) { return QString::fromStdString(snapshot.toJson().dump()); }

}  // namespace

QCoro::Task<void> save(QString storageKey, ExcelBindingSnapshot snapshot) {
    // Drops an older waiting snapshot of this tab, which the timer would otherwise write over the
    // newer one.
    waiting().snapshots.remove(storageKey);
    const QString key = kKeyPrefix + storageKey;
    auto writing = Storage::setString(key, textOf(snapshot));
    co_await std::move(writing);
}

void saveSoon(const QString& storageKey, ExcelBindingSnapshot snapshot) {
    Waiting& w = waiting();
    w.snapshots.insert(storageKey, std::move(snapshot));
    if (!w.flushesAtQuit && QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &flush);
        w.flushesAtQuit = true;
    }
    // One timer serves all tabs: five changes to a tab before the event loop runs leave one
    // snapshot and cause one write.
    if (!w.scheduled) {
        w.scheduled = true;
        QTimer::singleShot(0, [] {
            waiting().scheduled = false;
            flush();
        });
    }
}

void flush() {
    // Takes the map out before writing, so a snapshot added meanwhile lands in an empty map and is
    // not lost.
    const QMap<QString, ExcelBindingSnapshot> snapshots = std::exchange(waiting().snapshots, {});
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it) {
        // The store logs a failed write; the state in memory stands.
        (void)Storage::setString(kKeyPrefix + it.key(), textOf(it.value()));
    }
}

void discardPending() { waiting().snapshots.clear(); }

std::optional<ExcelBindingSnapshot> load(const QString& storageKey) {
    // A waiting snapshot is newer than the stored text, so it has to be written before reading.
    flush();
    try {
        const std::optional<QString> text = Storage::getString(kKeyPrefix + storageKey);
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        const ojson json = OutsideJson::parse(text->toUtf8(), false);
        if (!json.is_object()) {
            return std::nullopt;
        }
        return ExcelBindingSnapshot::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<void> clear(QString storageKey) {
    // Without this, the timer would write the tab's entry back after its removal.
    waiting().snapshots.remove(storageKey);
    const QString key = kKeyPrefix + storageKey;
    auto removing = Storage::remove(key);
    co_await std::move(removing);
}

}  // namespace qp::ExcelBindingStorage
