// libFuzzer entry: the server-environment marker file read at start-up.
#include "fuzz_entry.h"
#include "quillet_pro_pc/debug/debug_env_marker_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readEnvMarker)
