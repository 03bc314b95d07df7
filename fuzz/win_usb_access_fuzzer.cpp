// libFuzzer entry: the Windows USB printer access on a Win32 layer driven by arbitrary bytes.
#include "system_printer_win/win_usb_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qp::fuzz::runWinUsbAccess(data, size)) {
        __builtin_trap();  // a kept record without ids, or a read beyond its buffer
    }
    return 0;
}
