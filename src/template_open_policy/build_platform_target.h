// The build target fixed when the application is built: test builds or the shipped release.
#pragma once

namespace qp {

enum class BuildPlatformTarget { test, release };

}  // namespace qp
