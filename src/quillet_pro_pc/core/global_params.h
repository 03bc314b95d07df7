// Process-wide parameters captured at start-up. Only what persistence needs is here so far.
#pragma once

#include <QString>

namespace qp {

class GlobalParams {
  public:
    // The device identifier captured at start-up (empty until set).
    static QString deviceId();
    static void setDeviceId(const QString& id);
    // The running application's version text.
    static QString appversion();
    static void setAppversion(const QString& version);
};

}  // namespace qp
