// libFuzzer entry: the files of the printer template folder, read back at start-up.
#include "fuzz_entry.h"
#include "quillet_pro_pc/core/printer/printer_template_file_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readPrinterTemplateFile)
