// One page of a print job: the printer settings for it, the print direction and the printable item
// that renders it. Copies are tasks that share one item.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "norvo_printer/printer_info_template/printer_setting.h"
#include "quillet_pro_pc/printing/ip_base_item.h"
#include "quillet_pro_pc/printing/p_direction_type.h"

namespace qp {

struct PrintTaskModel {
    PrinterSetting printerSetting;
    PDirectionType directionType = PDirectionType::d0;
    IpBaseItemPtr imagePrintPreviewModel;

    friend bool operator==(const PrintTaskModel& a, const PrintTaskModel& b) {
        const bool sameItem = a.imagePrintPreviewModel == b.imagePrintPreviewModel ||
                              (a.imagePrintPreviewModel && b.imagePrintPreviewModel &&
                               a.imagePrintPreviewModel->equals(*b.imagePrintPreviewModel));
        return a.printerSetting == b.printerSetting && a.directionType == b.directionType && sameItem;
    }

    QString toString() const {
        return QStringLiteral("PrintTaskModel{printerSetting: %1, directionType: %2, imagePrintPreviewModel: %3}")
            .arg(printerSetting.toString(), PDirectionTypeExt::toString(directionType),
                 imagePrintPreviewModel ? imagePrintPreviewModel->toString() : QStringLiteral("null"));
    }
};

inline size_t qHash(const PrintTaskModel& t, size_t seed = 0) {
    return qHash(t.printerSetting, seed) ^ std::hash<int>()(int(t.directionType)) ^
           std::hash<const void*>()(t.imagePrintPreviewModel.get());
}

}  // namespace qp
