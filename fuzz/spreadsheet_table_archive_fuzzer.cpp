// libFuzzer entry: arbitrary bytes through one spreadsheet reader (table_archive).
#include "excel_core/spreadsheet_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::readSpreadsheet(qp::fuzz::SpreadsheetTarget::tableArchive, data, size)) {
        __builtin_trap();
    }
    return 0;
}
