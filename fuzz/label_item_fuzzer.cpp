// libFuzzer entry: the label item reader on arbitrary bytes.
#include "fluxon_module/label_item_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readLabelItems)
