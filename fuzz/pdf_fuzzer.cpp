// libFuzzer entry: opening and rendering PDF bytes.
#include "norvo_picture/pdf_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::renderPdf(data, size)) {
        __builtin_trap();  // the rendering broke one of its rules
    }
    return 0;
}
