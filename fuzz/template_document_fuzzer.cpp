// libFuzzer entry: the template document read chain, then a write and read back of what it read.
#include "fuzz_entry.h"
#include "quillet_pro_pc/pages/template_document_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readTemplateDocument)
