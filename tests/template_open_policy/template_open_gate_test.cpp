// The open decision, this client's policies and the open gate driven through a scripted port.
#include <gtest/gtest.h>

#include <deque>

#include "support/event_loop.h"
#include "template_open_policy/template_compat_gate.h"

namespace qp {
namespace {

// Checks how a compatibility result and an open policy lead to opening, opening read-only,
// updating or cancelling. Template JSON is inspected under the PC policy, and the result goes with
// a TemplateOpenPolicy to TemplateCompatGate::check, which talks to a ScriptedPort in place of a
// screen. The port hands out queued version answers, presses dialog buttons and records calls, so
// a test scripts it before runGate and reads it afterwards. The decision table, version
// comparison, reader policies and shared-open setting are also tested directly, without a port.
TemplateCompatResult inspectPc(const char* json) {
    // The local gives inspect an address that stays valid for the call. A debug policy in force
    // would be picked up here as well, so a test that sets one has to clear it.
    const TemplateVersionPolicy policy = TemplateReaderPolicies::pcInspectPolicy();
    return TemplateCompat::inspect(TemplateJson::parse(json), &policy);
}

// A screen without a screen: every call is recorded, answers are scripted.
class ScriptedPort : public TemplateCompatGatePort {
  public:
    // The button pressed in each dialog. Confirm has an effect only if the dialog shows that
    // button and supplies a handler.
    enum class DialogAction { cancel, confirm };

    // Answers of checkVersion in call order; an empty function makes the call throw.
    std::deque<std::function<VersionCheckResponse()>> versionAnswers;
    DialogAction dialogAction = DialogAction::cancel;
    bool mounted = true;
    // Makes the screen go away while the gate is waiting for the version answer.
    bool unmountDuringCheck = false;
    bool updateSucceeds = true;  // downloadAndPromptClose reports the application updated

    int loadingShown = 0;
    int loadingDismissed = 0;
    int versionChecks = 0;
    QList<TemplateCompatGateDialog> dialogs;
    QStringList toasts;
    QStringList errors;
    QStringList downloads;
    // Result passed to closeGateDialog, empty until then. It is not reset, so a reused port would
    // answer later dialogs with the old result; tests that expect a dialog make a new port for
    // each run.
    std::optional<int> closedWith;

    bool isMounted() const override { return mounted; }
    void showLoading() override { ++loadingShown; }
    void dismissLoading() override { ++loadingDismissed; }
    // As a coroutine it delivers its exceptions where the task is awaited, not at the call. The
    // call is counted first, so failed checks count too.
    QCoro::Task<VersionCheckResponse> checkVersion() override {
        ++versionChecks;
        if (unmountDuringCheck) {
            mounted = false;
        }
        // An unplanned check fails like a broken connection, but with its own message.
        if (versionAnswers.empty()) {
            throw std::runtime_error("no answer scripted");
        }
        // Copied out before pop_front destroys the queued element. Popping before the throw lets
        // the next check move on to the next answer.
        auto answer = versionAnswers.front();
        versionAnswers.pop_front();
        if (!answer) {
            throw std::runtime_error("connection refused");
        }
        co_return answer();
    }
    // The baseline for the scripted servers: 1.2.0 from newerApp is an update, 1.0.0 from sameApp
    // is not.
    QString appVersion() const override { return QStringLiteral("1.0.0"); }
    // Returning the source text lets tests compare dialogs and toasts with the untranslated
    // strings.
    QString translate(const QString& source) const override { return source; }
    // Each argument replaces the first "%s" still left: "%s of %s" with 1 and 2 becomes "1 of %s",
    // then "1 of 2". There must be a placeholder for each argument, since indexOf returns -1 when
    // none is left.
    QString translateWithArgs(const QString& source, const QStringList& args) const override {
        QString out = source;
        for (const auto& a : args) {
            out.replace(out.indexOf(QLatin1String("%s")), 2, a);
        }
        return out;
    }
    QCoro::Task<std::optional<int>> showGateDialog(TemplateCompatGateDialog dialog) override {
        dialogs << dialog;
        // The handler runs before the answer is read, so a flow that closes the dialog inside it
        // decides the result; otherwise the answer is 0.
        if (dialogAction == DialogAction::confirm && dialog.showConfirmButton && dialog.onConfirm) {
            dialog.onConfirm();
        }
        // Closed by the flow, or else the user presses Cancel.
        co_return closedWith.value_or(0);
    }
    void closeGateDialog(int result) override { closedWith = result; }
    // The kind becomes a prefix so that one string checks both kind and text; anything but success
    // is recorded as a warning.
    void showToast(GateToastKind kind, const QString& message) override {
        toasts << (kind == GateToastKind::success ? "success:" : "warning:") + message;
    }
    // The URL is recorded even when the update fails; in that case onUpdated is not called, and
    // the gate ends in cancel.
    QCoro::Task<void> downloadAndPromptClose(QString url, std::function<void()> onUpdated) override {
        downloads << url;
        if (updateSucceeds) {
            onUpdated();
        }
        co_return;
    }
    void logError(const QString& message, const QString& error) override { errors << message + ": " + error; }
};

// The default URL is padded with spaces to show that the gate trims it. The lambda keeps the bare
// pointer, so pass string literals or other text that outlives the answer.
std::function<VersionCheckResponse()> newerApp(const char* url = " https://example.com/app.dmg ") {
    return [url] { return VersionCheckResponse{true, VersionCheckResult{0, "1.2.0", QString(url)}}; };
}
std::function<VersionCheckResponse()> sameApp() {
    return [] { return VersionCheckResponse{true, VersionCheckResult{0, "1.0.0", std::nullopt}}; };
}
// A response that arrives but reports failure, unlike an empty function, which makes the check
// throw.
std::function<VersionCheckResponse()> failedResponse() {
    return [] { return VersionCheckResponse{false, std::nullopt}; };
}

// Own templates are enforced strictly even though the mode here says compatible; the mode matters
// for shared sources, as kSharedFollowGate shows by turning strict.
const TemplateOpenPolicy kOwn{TemplateOpenSource::own, SharedTemplateOpenMode::compatible};
const TemplateOpenPolicy kSharedLibrary{TemplateOpenSource::sharedLibrary, SharedTemplateOpenMode::compatible};
const TemplateOpenPolicy kSharedToken{TemplateOpenSource::sharedToken, SharedTemplateOpenMode::compatible};
const TemplateOpenPolicy kSharedFollowGate{TemplateOpenSource::sharedLibrary, SharedTemplateOpenMode::followGate};

// Version 1.1.0 is what the PC policy reads, so the required reader 1.2.0 is what holds this
// template back.
const char* kMinReader12 = R"({"version":"1.1.0","minReaderVersion":"1.2.0","writerApp":"label_pc","drawInfo":[]})";

// Waits until the gate has finished, so the port's records are complete when this returns. An
// empty result stands for a template without an inspection.
TemplateCompatOpenDecision runGate(const std::shared_ptr<ScriptedPort>& port,
                                   std::optional<TemplateCompatResult> result, TemplateOpenPolicy policy) {
    return test::await(TemplateCompatGate::check(port, std::move(result), policy));
}

TEST(TemplateCompatDecision, SevenRules) {
    auto result = [](TemplateCompatLevel level, QStringList ids) {
        TemplateCompatResult r;
        r.level = level;
        for (const auto& id : ids) {
            // Each hit gets the same severity, so the cases differ only in level, ids and
            // enforcement.
            r.hits << TemplateCompatHit{id, TemplateCompatSeverity::block, std::nullopt};
        }
        return r;
    };
    using L = TemplateCompatLevel;
    using D = TemplateCompatGateDecision;
    const auto strict = TemplateCompatEnforcement::strict;
    const auto compatible = TemplateCompatEnforcement::compatible;
    struct Case {
        TemplateCompatResult r;
        TemplateCompatEnforcement e;
        D d;
    };
    // Structure hits come first: they give unsupported even at level ok, and win over a newer
    // version that alone would open read-only. Ok and warning open. Danger prompts under strict
    // and opens read-only under compatible. Blocked by a newer version does the same, while
    // blocked by another id is unsupported under compatible.
    const Case cases[] = {
        {result(L::blocked, {"structure.kib"}), compatible, D::unsupported},
        {result(L::blocked, {"structure.unknown", "template.version.newer"}), compatible, D::unsupported},
        {result(L::ok, {"structure.kib"}), strict, D::unsupported},
        {result(L::ok, {}), strict, D::open},
        {result(L::warning, {}), compatible, D::open},
        {result(L::danger, {"x"}), compatible, D::openReadOnly},
        {result(L::danger, {"x"}), strict, D::prompt},
        {result(L::blocked, {"template.version.newer"}), strict, D::prompt},
        {result(L::blocked, {"template.version.newer"}), compatible, D::openReadOnly},
        {result(L::blocked, {"x"}), compatible, D::unsupported},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TemplateCompatDecision::resolve(cases[i].r, cases[i].e), cases[i].d) << "case " << i;
    }
    EXPECT_EQ(kOwn.enforcement(), strict);
    EXPECT_EQ(kSharedToken.enforcement(), compatible);
    EXPECT_EQ(kSharedFollowGate.enforcement(), strict);
}

TEST(TemplateOpenGate, OwnTemplateNeedingANewerReaderOffersTheUpdate) {
    auto port = std::make_shared<ScriptedPort>();
    // The first answer decides whether the dialog offers Update; the second is used by the flow
    // that starts when Update is pressed.
    port->versionAnswers = {newerApp(), newerApp()};
    port->dialogAction = ScriptedPort::DialogAction::confirm;
    EXPECT_EQ(runGate(port, inspectPc(kMinReader12), kOwn), TemplateCompatOpenDecision::update);
    ASSERT_EQ(port->dialogs.size(), 1);
    const auto& d = port->dialogs[0];
    EXPECT_EQ(d.title, "Template Version");
    EXPECT_EQ(d.message,
              "This template contains features that this version does not fully support. Please update to the latest "
              "version to use it.");
    EXPECT_TRUE(d.showConfirmButton);
    EXPECT_EQ(d.confirmButtonTitle, "Update");
    EXPECT_EQ(d.cancelButtonTitle, "Cancel");
    EXPECT_FALSE(d.showCloseButton);
    EXPECT_FALSE(d.barrierDismissible);
    EXPECT_EQ(d.width, 440);
    EXPECT_EQ(d.height, 200);
    EXPECT_EQ(port->downloads, QStringList{"https://example.com/app.dmg"});
    // Two version checks are made, but the loading indicator covers just the first.
    EXPECT_EQ(port->loadingShown, 1);
    EXPECT_EQ(port->loadingDismissed, 1);
}

TEST(TemplateOpenGate, NoUpdateMessagesByWriter) {
    struct Case {
        const char* writer;  // nullptr: no writer id
        const char* message;
    };
    const Case cases[] = {
        {"label_pc",
         "This template was saved by a newer version of the PC app. It cannot be opened here yet. Please wait for the "
         "PC app to release a new version before opening it."},
        {"label",
         "This template was saved by a newer version of the mobile app. It cannot be opened here yet. You can view it "
         "in the latest mobile app, or wait for the PC app to update before opening it."},
        {"kib",
         "This template was saved by a newer version. It cannot be opened here yet. View it in the latest version of "
         "the client that saved it, or wait for this app to update."},
        {nullptr,
         "This template was saved by a newer version. It cannot be opened here yet. View it in the latest version of "
         "the client that saved it, or wait for this app to update."},
    };
    for (const auto& c : cases) {
        auto port = std::make_shared<ScriptedPort>();
        port->versionAnswers = {sameApp()};
        // Confirm is scripted on purpose: with no update available the dialog has no such button,
        // so the press does nothing and the gate cancels.
        port->dialogAction = ScriptedPort::DialogAction::confirm;
        TemplateCompatResult r = inspectPc(kMinReader12);
        // Set after inspection, because the JSON itself names label_pc. An unlisted writer such as
        // kib gets the same text as no writer.
        r.writerApp = c.writer ? std::optional<QString>(c.writer) : std::nullopt;
        EXPECT_EQ(runGate(port, r, kOwn), TemplateCompatOpenDecision::cancel);
        ASSERT_EQ(port->dialogs.size(), 1);
        EXPECT_EQ(port->dialogs[0].message, c.message);
        EXPECT_FALSE(port->dialogs[0].showConfirmButton);
        EXPECT_EQ(port->loadingDismissed, 1);
    }
}

TEST(TemplateOpenGate, SharedTemplatesOpenReadOnlyWithoutDialog) {
    // One template asks for a newer reader, the other has a newer version; under compatible
    // enforcement both open read-only without asking the server.
    for (const char* json : {kMinReader12, R"({"version":"2.0.0","drawInfo":[]})"}) {
        for (const auto& policy : {kSharedLibrary, kSharedToken}) {
            auto port = std::make_shared<ScriptedPort>();
            EXPECT_EQ(runGate(port, inspectPc(json), policy), TemplateCompatOpenDecision::openReadOnly) << json;
            EXPECT_TRUE(port->dialogs.isEmpty());
            EXPECT_EQ(port->versionChecks, 0);
        }
    }
}

TEST(TemplateOpenGate, OwnNewerTemplatePromptsWithTheNewerVersionMessage) {
    auto port = std::make_shared<ScriptedPort>();
    port->versionAnswers = {newerApp()};
    EXPECT_EQ(runGate(port, inspectPc(R"({"version":"2.0.0","drawInfo":[]})"), kOwn),
              TemplateCompatOpenDecision::cancel);
    ASSERT_EQ(port->dialogs.size(), 1);
    EXPECT_EQ(port->dialogs[0].message, TemplateCompatGate::kNewerVersionMessage);
    EXPECT_TRUE(port->dialogs[0].showConfirmButton);
}

TEST(TemplateOpenGate, ForeignLayoutNeverOpens) {
    // Strict and compatible policies alike end in cancel. The first JSON has the readable version
    // 1.1.0, so its layout and not its version is what rejects it.
    for (const auto& policy : {kOwn, kSharedLibrary, kSharedToken, kSharedFollowGate}) {
        for (const char* json :
             {R"({"version":"1.1.0","paperSpec":{},"items":[]})", R"({"items":[]})", R"({"foo":1})"}) {
            auto port = std::make_shared<ScriptedPort>();
            port->dialogAction = ScriptedPort::DialogAction::confirm;
            EXPECT_EQ(runGate(port, inspectPc(json), policy), TemplateCompatOpenDecision::cancel) << json;
            ASSERT_EQ(port->dialogs.size(), 1);
            EXPECT_EQ(port->dialogs[0].message, TemplateCompatGate::kNewerVersionMessage);
            EXPECT_FALSE(port->dialogs[0].showConfirmButton);
            // The server is not asked, since the dialog offers no update in this case.
            EXPECT_EQ(port->versionChecks, 0);
        }
    }
}

TEST(TemplateOpenGate, OpenWithoutDialog) {
    auto port = std::make_shared<ScriptedPort>();
    // With no inspection result there is nothing to judge, and the template opens.
    EXPECT_EQ(runGate(port, std::nullopt, kOwn), TemplateCompatOpenDecision::open);
    EXPECT_EQ(runGate(port, inspectPc(R"({"version":"1.1.0","drawInfo":[{"angle":45.0}]})"), kOwn),
              TemplateCompatOpenDecision::open);
    // Confirms that the JSON really reaches the warning level; otherwise the open above could come
    // from a plain ok.
    EXPECT_EQ(inspectPc(R"({"version":"1.1.0","drawInfo":[{"angle":45.0}]})").level, TemplateCompatLevel::warning);
    EXPECT_TRUE(port->dialogs.isEmpty());
}

TEST(TemplateOpenGate, ThrowingVersionCheckStillOffersUpdate) {
    // A throwing check and a failed response are treated alike: the update stays on offer, and
    // loading is dismissed on both paths.
    for (const auto& answer : {std::function<VersionCheckResponse()>(), failedResponse()}) {
        auto port = std::make_shared<ScriptedPort>();
        port->versionAnswers = {answer};
        EXPECT_EQ(runGate(port, inspectPc(kMinReader12), kOwn), TemplateCompatOpenDecision::cancel);
        ASSERT_EQ(port->dialogs.size(), 1);
        EXPECT_TRUE(port->dialogs[0].showConfirmButton);
        EXPECT_EQ(port->loadingShown, 1);
        EXPECT_EQ(port->loadingDismissed, 1);
    }
    auto port = std::make_shared<ScriptedPort>();
    port->versionAnswers = {std::function<VersionCheckResponse()>()};
    // The exception does not reach the caller: it becomes unknown and is logged through the port.
    EXPECT_EQ(test::await(TemplateCompatGate::checkUpdateAvailability(port)),
              TemplateCompatUpdateAvailability::unknown);
    EXPECT_EQ(port->errors, QStringList{"模板兼容门检查更新失败: connection refused"});
}

TEST(TemplateOpenGate, UnmountedDuringCheckCancels) {
    auto port = std::make_shared<ScriptedPort>();
    port->versionAnswers = {newerApp()};
    // The answer itself offers an update, so the cancel comes from the lost screen. Loading must
    // still be dismissed.
    port->unmountDuringCheck = true;
    EXPECT_EQ(runGate(port, inspectPc(kMinReader12), kOwn), TemplateCompatOpenDecision::cancel);
    EXPECT_TRUE(port->dialogs.isEmpty());
    EXPECT_EQ(port->loadingDismissed, 1);
}

TEST(TemplateOpenGate, UpdateFlowOutcomes) {
    struct Case {
        std::function<VersionCheckResponse()> secondCheck;  // empty: throws
        bool updateSucceeds;
        TemplateCompatOpenDecision decision;
        QStringList toasts;
        int errors;
    };
    // The first check offers the update each time; the second settles the outcome. A blank URL
    // counts as a failed check, and a throwing check also logs one error. A download that does not
    // complete cancels without a toast. Only the last case, with a usable URL and a completed
    // update, returns update.
    const Case cases[] = {
        {failedResponse(), true, TemplateCompatOpenDecision::cancel, {"warning:Failed to check for updates"}, 0},
        {sameApp(), true, TemplateCompatOpenDecision::cancel, {"success:Already the latest version"}, 0},
        {newerApp("  "), true, TemplateCompatOpenDecision::cancel, {"warning:Failed to check for updates"}, 0},
        {{}, true, TemplateCompatOpenDecision::cancel, {"warning:Failed to check for updates"}, 1},
        {newerApp(), false, TemplateCompatOpenDecision::cancel, {}, 0},
        {newerApp(), true, TemplateCompatOpenDecision::update, {}, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto port = std::make_shared<ScriptedPort>();
        port->versionAnswers = {newerApp(), cases[i].secondCheck};
        port->updateSucceeds = cases[i].updateSucceeds;
        port->dialogAction = ScriptedPort::DialogAction::confirm;
        EXPECT_EQ(runGate(port, inspectPc(kMinReader12), kOwn), cases[i].decision) << "case " << i;
        EXPECT_EQ(port->toasts, cases[i].toasts) << "case " << i;
        EXPECT_EQ(port->errors.size(), cases[i].errors) << "case " << i;
    }
}

TEST(TemplateOpenGate, UpdateAvailability) {
    using A = TemplateCompatUpdateAvailability;
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(std::nullopt, "1.0.0"), A::unknown);
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{0, "1.0.1", {}}, "1.0.0"), A::available);
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{0, "1.0.0", {}}, "1.0.0"), A::none);
    // A nonzero first field means available even though the versions are equal.
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{2, "1.0.0", {}}, "1.0.0"), A::available);
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{0, "0.9.0", {}}, "1.0.0"), A::none);
    // Server versions are compared leniently: two parts, a "v" prefix and suffixes after the digits count.
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{0, "1.1", {}}, "1.0.0"), A::available);
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{0, "v1.0.1-rc", {}}, "1.0.0"),
              A::available);
    // The absent third part counts as zero, so 1.0 equals 1.0.0.
    EXPECT_EQ(TemplateCompatGate::resolveUpdateAvailability(VersionCheckResult{0, "1.0", {}}, "1.0.0"), A::none);
}

TEST(TemplateReaderPolicies, PcPolicyAndDebugInspection) {
    const TemplateVersionPolicy& pc = TemplateReaderPolicies::pcTemplatePolicy();
    EXPECT_EQ(pc.supported.size(), 10);
    EXPECT_FALSE(pc.supported.contains("pattern.freeRotation"));
    EXPECT_EQ(pc.writerApp, TemplateWriterApp::labelPc);
    EXPECT_EQ(pc.readVersion(), "1.1.0");
    EXPECT_EQ(pc.editTypes().size(), 14);

    TemplateCompatReaderProfile old{"old", "Old reader", "1.0.0", "1.0.0", {"text.fontRef"}, {0, 1, 2}};
    const TemplateVersionPolicy debug = old.toPolicy();
    EXPECT_EQ(debug.writerApp, TemplateWriterApp::labelPc);
    EXPECT_EQ(debug.readVersion(), "1.0.0");

    // The debug policy takes effect only together with the test build target. Under release it
    // stays set but is ignored, and the PC policy comes back.
    TemplateReaderPolicies::setDebugInspectPolicy(debug);
    TemplateReaderPolicies::overrideBuildPlatformTargetForTesting(BuildPlatformTarget::test);
    EXPECT_TRUE(TemplateReaderPolicies::isDebugSimulatingUpgrade());
    EXPECT_EQ(TemplateReaderPolicies::pcInspectPolicy(), debug);
    TemplateReaderPolicies::overrideBuildPlatformTargetForTesting(BuildPlatformTarget::release);
    EXPECT_FALSE(TemplateReaderPolicies::isDebugSimulatingUpgrade());
    EXPECT_EQ(TemplateReaderPolicies::pcInspectPolicy(), pc);
    // Both overrides are static and would carry over into later tests that call inspectPc, so they
    // are cleared here.
    TemplateReaderPolicies::overrideBuildPlatformTargetForTesting(std::nullopt);
    TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
    EXPECT_FALSE(TemplateReaderPolicies::isDebugSimulatingUpgrade());
    EXPECT_EQ(TemplateReaderPolicies::pcInspectPolicy(), pc);
}

TEST(SharedTemplateOpenMode, ParsingAndBuildSetting) {
    // Surrounding spaces and letter case are ignored.
    EXPECT_EQ(SharedTemplateOpenModeExt::tryParse("  FollowGATE "), SharedTemplateOpenMode::followGate);
    EXPECT_EQ(SharedTemplateOpenModeExt::tryParse("compatible"), SharedTemplateOpenMode::compatible);
    EXPECT_EQ(SharedTemplateOpenModeExt::tryParse("strict"), std::nullopt);
    EXPECT_EQ(SharedTemplateOpenModeExt::tryParse("  "), std::nullopt);
    EXPECT_EQ(resolveSharedTemplateOpenMode(""), SharedTemplateOpenMode::compatible);
    // tryParse rejects "strict", yet the build setting accepts it and maps it to followGate; an
    // empty setting means compatible.
    EXPECT_EQ(resolveSharedTemplateOpenMode("strict"), SharedTemplateOpenMode::followGate);
    EXPECT_EQ(resolveSharedTemplateOpenMode(" followgate "), SharedTemplateOpenMode::followGate);
    EXPECT_EQ(resolveSharedTemplateOpenMode(), SharedTemplateOpenMode::compatible);
}

}  // namespace
}  // namespace qp
