// libFuzzer entry: the reader of the string table's file.
#include "fuzz_entry.h"
#include "quillet_pro_pc/l10n/string_table_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readStringTable)
