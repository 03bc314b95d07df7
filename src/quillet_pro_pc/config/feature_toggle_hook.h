// Whether a feature is hidden, standing in for the build's set of hidden features (tests show the
// hidden ones); empty keeps the build's set.
#pragma once

#include <QStringView>

#include "fluxon_component/async/container_hook.h"

namespace qp {

struct FeatureToggleHook : ContainerHook<bool(QStringView)> {};

}  // namespace qp
