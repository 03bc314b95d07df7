// libFuzzer entry: the label item reader on arbitrary bytes.
#include "fluxon_module/label_item_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::readLabelItems(data, size)) {
        __builtin_trap();  // a written item did not read back to the same written form
    }
    return 0;
}
