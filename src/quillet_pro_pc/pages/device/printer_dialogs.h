// Installs the printer chooser and the two printer settings dialogs as the contents of their
// navigator dialogs, each over the application's printer state holder.
#pragma once

namespace qp {
void installPrinterDialogs();
}  // namespace qp
