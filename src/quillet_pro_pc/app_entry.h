// The entry points the runner resolves in the application library.
#pragma once

#include <QtGlobal>

#include "fluxon_component/channel/method_channel.h"

namespace qp {
// The application's channel messenger (the runner registers its handlers on it).
BinaryMessenger& appMessenger();
}  // namespace qp

extern "C" {
Q_DECL_EXPORT qp::BinaryMessenger* qp_app_messenger();
// Starts the application on the runner's QApplication and runs its event loop; the exit code.
Q_DECL_EXPORT int qp_app_run();
// The PDF helper mode (PdfHelper::run) on the runner's QCoreApplication and its arguments; the exit code.
Q_DECL_EXPORT int qp_app_pdf_helper();
}
