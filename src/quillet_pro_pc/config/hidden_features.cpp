// The features this build hides: the build setting QP_HIDDEN_FEATURES, compiled into this file alone
// (as feature ids separated by commas), so that a test can link the application's other files with
// another set.
#include <QStringList>

#include "quillet_pro_pc/config/server_config.h"

#ifndef QP_HIDDEN_FEATURES
#error "QP_HIDDEN_FEATURES, the build setting of the hidden features, is not defined"
#endif

namespace qp {

QStringList FeatureToggleConfig::buildHiddenFeatures() {
    return QStringLiteral(QP_HIDDEN_FEATURES).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace qp
