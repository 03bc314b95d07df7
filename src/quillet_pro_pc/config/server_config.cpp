#include "quillet_pro_pc/config/server_config.h"

#ifndef QP_SERVER_HTTP_BASE_PATH
#define QP_SERVER_HTTP_BASE_PATH "https://api.quilletpro.com/api"
#endif
#ifndef QP_SUPPORT_WHATSAPP
#define QP_SUPPORT_WHATSAPP "+10000000000"
#endif
#ifndef QP_SUPPORT_EMAIL
#define QP_SUPPORT_EMAIL "support@quilletpro.com"
#endif

namespace qp {

QString ServerConfig::httpBasePath() { return QStringLiteral(QP_SERVER_HTTP_BASE_PATH); }
QString ServerConfig::supportWhatsapp() { return QStringLiteral(QP_SUPPORT_WHATSAPP); }
QString ServerConfig::supportEmail() { return QStringLiteral(QP_SUPPORT_EMAIL); }

}  // namespace qp
