// libFuzzer entry: application icon pictures (the installed icon theme's PNG files).
#include "fuzz_entry.h"
#include "quillet_pro_pc/shell/icon_png_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readIconPng)
