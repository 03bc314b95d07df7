// Build-time configuration of the server the application talks to. The values are fixed when the
// application is built (CMake cache variables QP_SERVER_HTTP_BASE_PATH, QP_SUPPORT_WHATSAPP and
// QP_SUPPORT_EMAIL); nothing changes them at run time.
#pragma once

#include <QString>
#include <QUrl>

namespace qp {

class ServerConfig {
  public:
    // The API base address, e.g. "https://api.quilletpro.com/api".
    static QString httpBasePath();
    // The support contact shown when the server names none.
    static QString supportWhatsapp();
    static QString supportEmail();
};

}  // namespace qp
