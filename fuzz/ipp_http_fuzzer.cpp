// libFuzzer entry: the HTTP response reader of the IPP client.
#include "ipp/ipp_http_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readIppHttp)
