// libFuzzer entry: template documents inspected, upgraded and normalised.
#include "fuzz_entry.h"
#include "template_compat_core/template_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readTemplateDocument)
