// libFuzzer entry: the PPD parser on arbitrary bytes.
#include "hostspool/ppd_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::parsePpd(data, size)) {
        __builtin_trap();  // the model broke one of the parser's rules
    }
    return 0;
}
