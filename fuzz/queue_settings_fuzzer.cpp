// libFuzzer entry: a system print queue's settings file, decoded and merged into its options.
#include "fuzz_entry.h"
#include "quillet_pro_pc/pages/device/queue_settings_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readQueueSettings)
