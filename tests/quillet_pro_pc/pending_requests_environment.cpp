// Pages that load on their own (the home screen's lists, for one) may still have a request running
// when the last test ends. They are let finish before the process exits, so the leak checker never
// sees their coroutines suspended. The per-user databases then finish their queued statements and stop
// their threads, as the application does when its event loop returns: a database thread still writing
// a new file's first rows while the process exits would use objects the exit has already freed.
#include <gtest/gtest.h>

#include <chrono>

#include "quillet_pro_pc/core/database/app_database.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/network/http_transfer.h"
#include "support/event_loop.h"

namespace {

class PendingRequestsEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        qp::test::spinUntil([] { return qp::HttpTransfer::runningCount() == 0; }, std::chrono::seconds(30));
        qp::DatabaseService::resetInstance();
        qp::UserDatabaseService::resetInstance();
        qp::AppDatabase::resetInstances();
    }
};

[[maybe_unused]] ::testing::Environment* const pendingRequests =
    ::testing::AddGlobalTestEnvironment(new PendingRequestsEnvironment);

}  // namespace
