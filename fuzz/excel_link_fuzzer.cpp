// libFuzzer entry: stored spreadsheet links, binding snapshots and server file records.
#include "excel_core/excel_link_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readExcelLink)
