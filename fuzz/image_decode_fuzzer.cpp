// libFuzzer entry: pictures decoded from outside bytes.
#include "fuzz_entry.h"
#include "norvo_picture/image_decode_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::decodePicture)
