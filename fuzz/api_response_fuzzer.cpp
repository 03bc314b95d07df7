// libFuzzer entry: server answers, their envelope and the record readers of the API services.
#include "fuzz_entry.h"
#include "quillet_pro_pc/services/apis/api_response_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readApiResponse)
