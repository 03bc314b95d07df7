// A queue's PPD text as the print scheduler serves it (through libcups), for PPD files this user
// cannot read: CUPS on Linux keeps them readable by root and the "lp" group only.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qp {

// Blocks until the scheduler has answered; run it off the event loop. The text passes through a
// private temporary file that is gone when this returns. None when the scheduler has no PPD for
// the queue; fails (std::runtime_error) when it cannot be asked or the PPD is larger than maxBytes.
std::optional<QByteArray> fetchPpdFromScheduler(const QString& queue, qint64 maxBytes);

}  // namespace qp
