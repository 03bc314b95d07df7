// libFuzzer entry: printer replies, their recognisers and the reply cutter of every command language.
#include "fuzz_entry.h"
#include "norvo_printer/printer_reply_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readPrinterReplies)
