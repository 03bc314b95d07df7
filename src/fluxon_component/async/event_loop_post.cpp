/*
 * Hands callbacks to the application object's event queue, and builds a coroutine pause on top by
 * posting the resumption of the suspended handle.
 */
#include "fluxon_component/async/event_loop_post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <coroutine>

namespace qp {

void postToEventLoop(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

namespace {

struct NextTurnAwaiter {
    // Never ready, so each await goes through await_suspend and its post.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        postToEventLoop([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> yieldToEventLoop() {
    NextTurnAwaiter awaiter;
    co_await awaiter;
}

}  // namespace qp
