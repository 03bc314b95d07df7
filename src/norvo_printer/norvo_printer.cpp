#include "norvo_printer/norvo_printer.h"

namespace qp {

std::vector<LocalSupportPrinter>& NorvoPrinter::localSupportPrinters() {
    static std::vector<LocalSupportPrinter> list = allLocalSupportPrinters();
    return list;
}

}  // namespace qp
