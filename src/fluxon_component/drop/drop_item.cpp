/*
 * Projects dropped items to their paths and filters them by kind, each in a single pass that keeps
 * order and duplicates and leaves the input list unchanged.
 */
#include "fluxon_component/drop/drop_item.h"

namespace qp::DropItemExt {

QStringList paths(const QList<DropItem>& items) {
    QStringList result;
    result.reserve(items.size());
    for (const DropItem& item : items) {
        result.append(item.path);
    }
    return result;
}

QList<DropItem> whereType(const QList<DropItem>& items, DropItemType type) {
    QList<DropItem> result;
    for (const DropItem& item : items) {
        if (matchesPath(type, item.path)) {
            result.append(item);
        }
    }
    return result;
}

}  // namespace qp::DropItemExt
