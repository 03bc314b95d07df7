// libFuzzer entry: the method-channel codec (messages, method calls, reply envelopes).
#include "runner/channel_codec_fuzz_body.h"
#include "fuzz_entry.h"

QP_FUZZ_ENTRY(qp::fuzz::readChannelMessage)
