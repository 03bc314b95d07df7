// Puts the network transports into the connector registry: the IPP connector (with its Wi-Fi
// state) and a socket connector, and the factory of Wi-Fi AP printer sessions. Called once at
// start-up, before NorvoPrinter::init.
#pragma once

namespace qp {
void installNetworkConnectors();
}  // namespace qp
