// libFuzzer entry: the Windows USB printer access on a Win32 layer driven by arbitrary bytes.
#include "fuzz_entry.h"
#include "system_printer_win/win_usb_fuzz_body.h"

// A false answer means a kept record without ids, or a read beyond its buffer.
QP_FUZZ_ENTRY(qp::fuzz::runWinUsbAccess)
