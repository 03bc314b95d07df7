// libFuzzer entry: IPP responses and the answer readers of the IPP client.
#include "ipp/ipp_message_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readIppMessage)
