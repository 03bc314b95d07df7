// libFuzzer entry: the method-channel codec (messages, method calls, reply envelopes).
#include "fuzz_entry.h"
#include "runner/channel_codec_fuzz_body.h"

QP_FUZZ_ENTRY(qp::fuzz::readChannelMessage)
