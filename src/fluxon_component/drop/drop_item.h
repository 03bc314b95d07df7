// Files dropped on a workspace or picked in a file dialog, filtered by kind.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "fluxon_component/drop/drop_item_type.h"

namespace qp {

// One dropped file.
struct DropItem {
    QString path;

    friend bool operator==(const DropItem&, const DropItem&) = default;
};

namespace DropItemExt {

// The path of each item, in drop order.
QStringList paths(const QList<DropItem>& items);

// A new list of the items whose path matches `type`, in drop order.
QList<DropItem> whereType(const QList<DropItem>& items, DropItemType type);

inline QList<DropItem> wherePdf(const QList<DropItem>& items) { return whereType(items, DropItemType::pdf); }
inline QList<DropItem> whereImagePc(const QList<DropItem>& items) { return whereType(items, DropItemType::imagePc); }

}  // namespace DropItemExt

// On the path of a file picked in a file dialog.
namespace KWPickedFileExt {

inline bool isSvg(const QString& path) { return matchesPath(DropItemType::svg, path); }
inline bool isPcImage(const QString& path) { return matchesPath(DropItemType::imagePc, path); }

}  // namespace KWPickedFileExt

namespace KWXFileExt = KWPickedFileExt;

}  // namespace qp
