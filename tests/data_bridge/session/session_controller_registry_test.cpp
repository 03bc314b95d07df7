/*
 * Checks the life of a controller in a registry: built on the first create, shared until dispose,
 * then replaced by a new one. PictureSessions supplies the builder and counts its calls, while
 * PageController records how far its init and close steps have come. The close step waits on a
 * gate that the test opens, so the state in the middle of a dispose can be observed. A test has to
 * complete that gate before it can wait for a dispose to end.
 */
#include "data_bridge/session/session_controller_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "support/event_loop.h"

namespace qp {
namespace {

struct PageConfig {
    std::string name;
};

struct PageController {
    PageController(PageConfig c, QString t) : config(std::move(c)), tag(std::move(t)) {}
    void onInit() { ++inits; }
    QCoro::Task<void> onClose() {
        closing = true;
        co_await closeGate.future();
        closed = true;
    }
    PageConfig config;
    QString tag;
    int inits = 0;
    bool closing = false;
    bool closed = false;
    Completer<void> closeGate;
};

class PictureSessions : public SessionControllerRegistry<PageController, PageConfig> {
  public:
    // The base is constructed before built gets its value, so the builder may run only after
    // construction, when create is called.
    explicit PictureSessions(DependencyContainer& container)
        : SessionControllerRegistry(
              QStringLiteral("__picture_default__"),
              [this](const PageConfig& config, const QString& tag) {
                  ++built;
                  return std::make_shared<PageController>(config, tag);
              },
              container) {}
    int built = 0;
};

TEST(SessionControllerRegistry, CreateBuildsOnceRegistersAndIgnoresLaterConfigurations) {
    DependencyContainer container;
    PictureSessions sessions(container);
    EXPECT_THROW(sessions.get(), MissingValueError);
    auto first = sessions.create({"one"});
    auto again = sessions.create({"two"});
    EXPECT_EQ(again, first);
    EXPECT_EQ(sessions.built, 1);
    EXPECT_EQ(first->config.name, "one");
    EXPECT_EQ(first->tag, QStringLiteral("__picture_default__"));
    EXPECT_EQ(first->inits, 1);
    EXPECT_EQ(sessions.get(), first);
    EXPECT_EQ(container.find<PageController>(QStringLiteral("__picture_default__")), first);
}

TEST(SessionControllerRegistry, DisposeForgetsAwaitsTheCloseStepAndAllowsANewController) {
    DependencyContainer container;
    PictureSessions sessions(container);
    auto first = sessions.create({"one"});
    bool disposed = false;
    // The lambda captures nothing and takes pointers as parameters, because parameters are copied
    // into the coroutine frame while captures would stay in the closure.
    auto disposer = [](PictureSessions* s, bool* done) -> QCoro::Task<void> {
        co_await s->dispose();
        *done = true;
    };
    disposer(&sessions, &disposed);
    // The controller is already forgotten and unregistered here, although its close step is still
    // waiting.
    EXPECT_THROW(sessions.get(), MissingValueError);
    EXPECT_FALSE(container.isRegistered<PageController>(QStringLiteral("__picture_default__")));
    EXPECT_TRUE(first->closing);
    EXPECT_FALSE(disposed);
    first->closeGate.complete();
    ASSERT_TRUE(test::spinUntil([&] { return disposed; }));
    EXPECT_TRUE(first->closed);

    auto second = sessions.create({"two"});
    EXPECT_NE(second, first);
    EXPECT_EQ(second->config.name, "two");
    // Opening the gate beforehand lets the next dispose finish without a wait.
    second->closeGate.complete();
    test::await(sessions.dispose());
    test::await(sessions.dispose());  // nothing left: no effect
}

}  // namespace
}  // namespace qp
