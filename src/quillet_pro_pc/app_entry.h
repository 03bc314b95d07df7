// The entry points the runner resolves in the application library.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include "fluxon_component/channel/method_channel.h"

class QImage;

namespace qp {

// An application icon picture: PNG bytes of at most kIconPngMaxBytes and kIconPngMaxSide pixels a side,
// decoded by libpng into Format_RGBA8888 (reading it through QImage would load every image format
// plug-in, Qt Svg among them, at start). A null image for anything else.
inline constexpr qsizetype kIconPngMaxBytes = 4 * 1024 * 1024;
inline constexpr int kIconPngMaxSide = 1024;
QImage decodeIconPng(const QByteArray& bytes);

// Names the application to Qt: its name, the id of its desktop entry and the version of this build
// (what the About page and the server's App-Version header read as the application's version).
void applyApplicationIdentity();
}  // namespace qp

extern "C" {
Q_DECL_EXPORT qp::BinaryMessenger* qp_app_messenger();
// Starts the application on the runner's QApplication and runs its event loop; the exit code.
Q_DECL_EXPORT int qp_app_run();
// The PDF helper mode (PdfHelper::run) on the runner's QCoreApplication and its arguments; the exit code.
Q_DECL_EXPORT int qp_app_pdf_helper();
}
