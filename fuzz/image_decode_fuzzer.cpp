// libFuzzer entry: pictures decoded from outside bytes.
#include "norvo_printer/image_decode_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::decodePicture)
