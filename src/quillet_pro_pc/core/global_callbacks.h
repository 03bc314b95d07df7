// Application hooks run after account events.
#pragma once

#include <qcoro/qcorotask.h>

namespace qp {

class GlobalCallbacks {
  public:
    // After an account was registered from the anonymous session: merges the anonymous user's
    // templates and label sizes into the current account, then clears them from the anonymous
    // database. Any failure ends the sequence (before any clear) and is raised.
    static QCoro::Task<void> onDefaultUserRegistered();
};

}  // namespace qp
