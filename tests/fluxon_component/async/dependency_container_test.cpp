/*
 * Exercises a registry that keeps shared objects under a type and an optional tag, runs their init
 * step on registration and their close step on removal. The sample types write what happens to
 * them into one journal, so a test can compare the order of steps as text. A gate inside one of
 * them holds its close step open, which lets a test look at the container in the middle of a
 * removal. The last tests use the process-wide instance and the replaceable function hooks that
 * are reset with it.
 */
#include "fluxon_component/async/dependency_container.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <string>
#include <vector>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/container_hook.h"
#include "support/event_loop.h"

namespace qp {
namespace {

// One list for the whole process, because the sample objects have no link to the fixture. Tests on
// the fixture start with it empty through SetUp.
std::vector<std::string>& journal() {
    static std::vector<std::string> log;
    return log;
}

// Closes asynchronously: its close step waits for `closeGate`.
struct TabState {
    explicit TabState(std::string n) : name(std::move(n)) {}
    void onInit() { journal().push_back("init " + name); }
    // Writes "closing" at the call and "closed" after the gate opens, so the gap between the two
    // entries is the time a removal is pending.
    QCoro::Task<void> onClose() {
        journal().push_back("closing " + name);
        co_await closeGate.future();
        journal().push_back("closed " + name);
    }
    std::string name;
    Completer<void> closeGate;
};

// Plain object without init or close steps.
struct Plain {
    int value = 0;
};

// Synchronous close step.
struct SyncClose {
    void onClose() { journal().push_back("sync close"); }
};

struct FailingInit {
    // Throws out of the init step, which put() passes on to its caller.
    void onInit() { throw std::runtime_error("init failed"); }
};

class DependencyContainerTest : public ::testing::Test {
  protected:
    void SetUp() override { journal().clear(); }
    DependencyContainer container;
};

TEST_F(DependencyContainerTest, KeysAreTypeAndTag) {
    auto a = container.put(std::make_shared<TabState>("a"), QStringLiteral("tab-1"));
    auto b = container.put(std::make_shared<TabState>("b"), QStringLiteral("tab-2"));
    auto plain = container.put(std::make_shared<Plain>());
    EXPECT_EQ(container.find<TabState>(QStringLiteral("tab-1")), a);
    EXPECT_EQ(container.find<TabState>(QStringLiteral("tab-2")), b);
    // A lookup without a tag does not fall back to a tagged entry of the same type: both TabState
    // objects have tags, so nothing is found.
    EXPECT_EQ(container.find<TabState>(), nullptr);
    EXPECT_EQ(container.find<Plain>(), plain);
    EXPECT_EQ(container.find<Plain>(QStringLiteral("tab-1")), nullptr);
    EXPECT_TRUE(container.isRegistered<TabState>(QStringLiteral("tab-1")));
    // For an absent key get() throws, where find() returns a null pointer.
    EXPECT_THROW(container.get<Plain>(QStringLiteral("x")), MissingValueError);
    EXPECT_EQ(container.size(), 3);
    // Plain has no init step and leaves no entry, so three registrations give two lines.
    EXPECT_EQ(journal(), (std::vector<std::string>{"init a", "init b"}));
}

TEST_F(DependencyContainerTest, PutOfATakenKeyKeepsTheRegisteredObject) {
    auto first = container.put(std::make_shared<TabState>("first"), QStringLiteral("t"));
    // The losing object is discarded without its init step; the journal check at the end has no
    // "init second".
    auto second = container.put(std::make_shared<TabState>("second"), QStringLiteral("t"));
    EXPECT_EQ(second, first);
    // Counts factory calls. It stays 0 because the key is taken, so no third object is built.
    int made = 0;
    auto viaFactory = container.putIfAbsent<TabState>(QStringLiteral("t"), [&] {
        ++made;
        return std::make_shared<TabState>("third");
    });
    EXPECT_EQ(viaFactory, first);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(journal(), std::vector<std::string>{"init first"});
}

TEST_F(DependencyContainerTest, RemoveUnregistersAtOnceAndAwaitsTheCloseStep) {
    auto state = container.put(std::make_shared<TabState>("a"), QStringLiteral("t"));
    bool removed = false;
    // The container and the flag come in as parameters, which are kept in the coroutine frame
    // while it waits for the close step.
    auto remover = [](DependencyContainer* c, bool* out) -> QCoro::Task<void> {
        *out = co_await c->remove<TabState>(QStringLiteral("t"));
    };
    remover(&container, &removed);
    // The key is already free here although the gate is shut and the close step has not ended.
    EXPECT_FALSE(container.isRegistered<TabState>(QStringLiteral("t")));
    EXPECT_FALSE(removed) << "still waiting for onClose";
    state->closeGate.complete();
    ASSERT_TRUE(test::spinUntil([&] { return removed; }));
    EXPECT_EQ(journal(), (std::vector<std::string>{"init a", "closing a", "closed a"}));
    // With nothing left under the key, a second removal reports false and does not run the close
    // step again.
    EXPECT_FALSE(test::await(container.remove<TabState>(QStringLiteral("t"))));
}

TEST_F(DependencyContainerTest, SynchronousCloseAndObjectsWithoutSteps) {
    container.put(std::make_shared<SyncClose>());
    container.put(std::make_shared<Plain>());
    EXPECT_TRUE(test::await(container.remove<SyncClose>()));
    EXPECT_TRUE(test::await(container.remove<Plain>()));
    EXPECT_EQ(journal(), std::vector<std::string>{"sync close"});
    EXPECT_EQ(container.size(), 0);
}

TEST_F(DependencyContainerTest, FailingInitLeavesNothingRegistered) {
    EXPECT_THROW(container.put(std::make_shared<FailingInit>()), std::runtime_error);
    EXPECT_FALSE(container.isRegistered<FailingInit>());
}

TEST_F(DependencyContainerTest, ResetForgetsWithoutClosing) {
    container.put(std::make_shared<SyncClose>());
    container.reset();
    EXPECT_EQ(container.size(), 0);
    EXPECT_TRUE(journal().empty());
}

// The container is an object of the fluxon_component shared library, not of each module that links
// it: the runner, the application library and the plug-ins all find the same one.
TEST(DependencyContainerInstance, IsOneProcessWideContainer) {
    Dl_info container{};
    // dladdr returns 0 when the address lies in no loaded object, so the check needs an instance
    // in static storage; one on the heap would fail it. On success dli_fname is the path of the
    // library that holds it.
    ASSERT_NE(dladdr(&DependencyContainer::instance(), &container), 0);
    ASSERT_NE(container.dli_fname, nullptr);
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(container.dli_fname)).fileName(),
              QStringLiteral("libfluxon_component.so"));
}

struct AnswerHook : ContainerHook<int()> {
    static Function makeDefault() {
        return [] { return 42; };
    }
};
struct EmptyHook : ContainerHook<void(int)> {};

// A hook starts at its default (or empty), keeps a replacement, and the container's one reset returns it
// to its default.
TEST(ContainerHook, ReplacedUntilTheContainerIsReset) {
    // The instance outlives single tests, so hooks replaced earlier in the process must be cleared
    // before the defaults are checked.
    DependencyContainer::instance().reset();
    EXPECT_EQ(containerHook<AnswerHook>()(), 42);
    EXPECT_FALSE(containerHook<EmptyHook>());

    containerHook<AnswerHook>() = [] { return 7; };
    int seen = 0;
    // Holds a reference to a local variable, so the hook has to be replaced or reset before the
    // test returns.
    containerHook<EmptyHook>() = [&seen](int value) { seen = value; };
    EXPECT_EQ(containerHook<AnswerHook>()(), 7);
    containerHook<EmptyHook>()(3);
    EXPECT_EQ(seen, 3);

    DependencyContainer::instance().reset();
    EXPECT_EQ(containerHook<AnswerHook>()(), 42);
    EXPECT_FALSE(containerHook<EmptyHook>());
    DependencyContainer::instance().reset();
}

}  // namespace
}  // namespace qp
