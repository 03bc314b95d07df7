// The application's channel messenger: the runner registers the handlers of its native plug-ins on it
// (through `qp_app_messenger`), and the platform services call them through it.
#pragma once

#include "fluxon_component/channel/method_channel.h"

namespace qp {

BinaryMessenger& appMessenger();

}  // namespace qp
