// libFuzzer entry: the stored form of the dithering algorithms, read, written and run.
#include "norvo_printer/dither_json_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readDitherStoredForm)
