/*
 * Creates the shared messenger on first use and never deletes it.
 */
#include "quillet_pro_pc/services/platform/app_messenger.h"

namespace qp {

BinaryMessenger& appMessenger() {
    static auto* messenger = new BinaryMessenger();
    return *messenger;
}

}  // namespace qp
