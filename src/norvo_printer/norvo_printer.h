#pragma once

#include <vector>

#include "norvo_printer/printer_info_template/local_support_printer.h"

namespace qp {

// Process-wide settings of the printer SDK.
class NorvoPrinter {
  public:
    // The built-in models that the template registry loads on init; all models in declaration order
    // until the application replaces the list (before the SDK is initialised).
    static std::vector<LocalSupportPrinter>& localSupportPrinters();
};

}  // namespace qp
