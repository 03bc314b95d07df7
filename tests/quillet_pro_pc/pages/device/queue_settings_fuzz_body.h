// One fuzz input for a system print queue's settings file: the bytes decoded as stored choices and
// merged into a queue's options. Decoding may fail with any std::exception (the holder then keeps
// the queue's current choices); a merge may only choose keys the queue offers.
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "quillet_pro_pc/printing/mac_system_printer_setting_util.h"

namespace qp::fuzz {

inline bool readQueueSettings(const uint8_t* data, size_t size) {
    StoredPPDChoices stored;
    try {
        stored = SystemProfilerModelLocalExt::decodeStoredChoices(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const std::exception&) {
        return true;
    }
    PPDInfo info;
    PPDPrinterOption darkness{QStringLiteral("Darkness"),
                              QStringLiteral("Darkness"),
                              QStringLiteral("Normal"),
                              {{QStringLiteral("Light"), QStringLiteral("Light"), false},
                               {QStringLiteral("Normal"), QStringLiteral("Normal"), true}},
                              QStringLiteral("PickOne")};
    info.groups.push_back({QStringLiteral("General"), QStringLiteral("General"), {darkness}});
    const PPDInfo merged = PPDInfoLocalExt::mergeWithLocal(info, stored);
    const PPDPrinterOption& option = merged.groups.at(0).options.at(0);
    int selected = 0;
    for (const PPDPrinterOptionValue& v : option.availableValues) {
        selected += v.isSelected ? 1 : 0;
    }
    const bool offered =
        option.currentValue == QStringLiteral("Light") || option.currentValue == QStringLiteral("Normal");
    // Written back, the choices read the same.
    const StoredPPDChoices again = SystemProfilerModelLocalExt::decodeStoredChoices(
        PPDInfoLocalExt::encodeLocalMap(PPDInfoLocalExt::toLocalMap(merged)));
    return selected == 1 && offered && again == PPDInfoLocalExt::toLocalMap(merged);
}

}  // namespace qp::fuzz
