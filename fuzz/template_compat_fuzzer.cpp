// libFuzzer entry: template documents inspected, upgraded and normalised.
#include "template_compat_core/template_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readTemplateDocument)
