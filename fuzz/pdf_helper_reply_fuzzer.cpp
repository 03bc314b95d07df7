// libFuzzer entry: the application's reader of the PDF helper's replies.
#include "fuzz_entry.h"
#include "norvo_picture/pdf_helper_reply_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readPdfHelperReplies)
