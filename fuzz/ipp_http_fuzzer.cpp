// libFuzzer entry: the HTTP response reader of the IPP client.
#include "fuzz_entry.h"
#include "ipp/ipp_http_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readIppHttp)
