// libFuzzer entry: the stored form of the dithering algorithms, read, written and run.
#include "fuzz_entry.h"
#include "norvo_picture/dither_json_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readDitherStoredForm)
