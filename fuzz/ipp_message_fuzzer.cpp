// libFuzzer entry: IPP responses and the answer readers of the IPP client.
#include "fuzz_entry.h"
#include "ipp/ipp_message_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readIppMessage)
