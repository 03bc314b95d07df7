/*
 * Tests a helper that calls a task factory up to three times until it yields true. Scripted
 * answers drive the attempts, and captured log lines show how many were left after a failure. An
 * exception is no "no": it ends the retries and reaches the caller.
 */
#include "fluxon_component/async/retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "fluxon_component/async/event_loop_post.h"
#include "log_capture.h"
#include "support/event_loop.h"

namespace qp {
namespace {

TEST(Retry, StopsAtTheFirstYesAndGivesUpAfterThreeNos) {
    struct Case {
        std::vector<bool> answers;
        bool result;
        int calls;
        QStringList lines;
    };
    const QString left =
        QStringLiteral("[retry] attempt %1 failed, %2 attempts left, next attempt after 0:00:00.000000");
    const QString failed = QStringLiteral("[retry] retrying failed after 3 attempts");
    // With the answers no, no, yes the log has "1 failed, 2 left" and "2 failed, 1 left", and the
    // third call succeeds without a line. After three times no, the third line reports 0 left and
    // the final failure line follows.
    const std::vector<Case> cases = {
        {{true}, true, 1, {}},
        {{false, true}, true, 2, {left.arg(1).arg(2)}},
        {{false, false, true}, true, 3, {left.arg(1).arg(2), left.arg(2).arg(1)}},
        {{false, false, false}, false, 3, {left.arg(1).arg(2), left.arg(2).arg(1), left.arg(3).arg(0), failed}},
    };
    for (const auto& c : cases) {
        test::LogCapture capture;
        int calls = 0;
        const bool result = test::await(retry([&]() -> QCoro::Task<bool> {
            // at() throws if there are more calls than scripted answers, so an extra attempt fails
            // the test instead of reading past the end.
            const bool answer = c.answers.at(static_cast<size_t>(calls++));
            // The answer is passed as a parameter so that it is copied into the coroutine frame
            // and outlives this call.
            return [](bool a) -> QCoro::Task<bool> {
                co_await yieldToEventLoop();
                co_return a;
            }(answer);
        }));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(capture.matching(QStringLiteral("[retry]")), c.lines);
    }
}

TEST(Retry, ATaskFailureIsNotCaught) {
    int calls = 0;
    EXPECT_THROW(test::await(retry([&]() -> QCoro::Task<bool> {
                     ++calls;
                     return [](int call) -> QCoro::Task<bool> {
                         co_await yieldToEventLoop();
                         // The first call gives false and causes a retry, the second throws. A
                         // count of 2 shows that no third attempt followed.
                         if (call == 2) {
                             throw std::runtime_error("broken task");
                         }
                         co_return false;
                     }(calls);
                 })),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace qp
