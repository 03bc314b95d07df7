// libFuzzer entry: the BLE-module bridge codecs on arbitrary bytes.
#include "feasy_ble/ble_bridge_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::decodeBridgeMessage(data, size)) {
        __builtin_trap();  // a message read did not write back to a stable form
    }
    return 0;
}
