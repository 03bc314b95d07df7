/*
 * Matches a characteristic against UUID text in full or short form.
 */
#include "norvo_printer/connector/ble_central.h"

namespace qp {

QString BleCharacteristic::shortUuid() const { return BluetoothDeviceModel::shortServiceUuid(uuid); }

bool BleCharacteristic::uuidMatches(const QString& text) const {
    // Empty text, as from a missing template, matches nothing.
    return !text.isEmpty() && (text == uuid || text == shortUuid());
}

}  // namespace qp
