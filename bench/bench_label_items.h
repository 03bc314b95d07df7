// A large label for the editing and document benchmarks: text items, every (items / pictures)-th one a
// picture of `pictureBytes` random bytes (fixed seeds, so every run sees the same data).
#pragma once

#include <QList>
#include <QRandomGenerator>

#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp::bench {

inline QList<DrawAttributeItem> largeLabelItems(int items, int pictures, qsizetype pictureBytes) {
    QList<DrawAttributeItem> list;
    for (int i = 0; i < items; ++i) {
        DrawAttributeItem item;
        if (i % (items / pictures) == 0) {
            QByteArray bytes(pictureBytes, Qt::Uninitialized);
            QRandomGenerator(i).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            NpFileImage image{bytes, 1024, 512, NpFileImageType::png};
            item = ItemInit::drawAttributeItemDef(
                EditType::picture, {20, 10}, {1.0 * i, 0},
                {.pictureItem = VEKPictureItem{EditAndFilterModel{image, image, std::nullopt, nullptr}}});
        } else {
            VEKTextItem text;
            text.content = QStringLiteral("item %1").arg(i);
            item = ItemInit::drawAttributeItemDef(EditType::text, {20, 5}, {1.0 * i, 10}, {.textItem = text});
        }
        item.selected = false;
        list << item;
    }
    return list;
}

}  // namespace qp::bench
