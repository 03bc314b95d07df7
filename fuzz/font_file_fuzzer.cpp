// libFuzzer entry: font files from outside (uploads, downloads): container header and naming table.
#include "fuzz_entry.h"
#include "quillet_pro_pc/services/fonts/font_file_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readFontFile)
