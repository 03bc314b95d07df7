// libFuzzer entry: the PDF helper's reader of the requests the application sends it.
#include "fuzz_entry.h"
#include "norvo_picture/pdf_helper_request_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readPdfHelperRequests)
