// libFuzzer entry: the template document reader on arbitrary bytes.
#include "quillet_pro_pc/pages/template_document_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::readTemplateDocument(data, size)) {
        __builtin_trap();  // a written document did not read back to a settled form
    }
    return 0;
}
