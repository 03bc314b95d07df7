// libFuzzer entry: custom template JSON and template bytes as the template-compatibility lab reads them.
#include "fuzz_entry.h"
#include "template_compat_debug/template_compat_lab_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readLabTemplateJson)
