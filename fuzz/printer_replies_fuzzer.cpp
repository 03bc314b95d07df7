// libFuzzer entry: printer replies, their recognisers and the reply cutter of every command language.
#include "norvo_printer/printer_reply_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readPrinterReplies)
