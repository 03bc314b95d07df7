// Every test starts with the application's pages registered with the navigator, as the root view
// registers them at start-up; a test that resets the DependencyContainer would otherwise leave the
// tests after it without them.
#include <gtest/gtest.h>

#include "quillet_pro_pc/app_pages.h"

namespace qp::test {
namespace {

class AppPagesRegistrationListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { registerAppPages(); }
};

[[maybe_unused]] const bool appPagesListenerInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AppPagesRegistrationListener);
    return true;
}();

}  // namespace
}  // namespace qp::test
