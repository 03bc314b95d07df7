// The open gate on the application's dialog frame: what the user sees and what each button answers.
#include "quillet_pro_pc/pages/pattern_screen/template_compat_gate_port.h"

#include <gtest/gtest.h>

#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/widget_test_support.h"

namespace qp {
namespace {

using test::click;
using test::finish;

// Runs the open gate through its real application port and real dialogs, with only the version
// check and the download replaced by local coroutines. Each test sets the global app version,
// starts a check that stays pending while its dialog is up, reads the dialog, clicks a button and
// takes the decision from finish. The replaced calls record themselves in the fixture, so a test
// can also tell what the gate asked for.
class TemplateGatePortTest : public test::HostWindowTest {
  public:
    // Settles first, so a dialog still opening or closing is not misread; null means none is open.
    DialogRoute* top() {
        settle();
        return RootNavigator::instance().top();
    }
    // Also gives null when no dialog is open, so tests assert top() before they take null as a
    // missing button.
    template <typename W>
    W* find(const char* name) {
        DialogRoute* route = top();
        return route ? route->findChild<W*>(name) : nullptr;
    }
    QString shownMessage() {
        DialogRoute* route = top();
        if (!route) {
            return {};
        }
        for (auto* text : route->findChildren<MessageText*>()) {
            return text->text();
        }
        return {};
    }

    int checks = 0;
    QStringList downloads;
    // The callbacks write to this fixture, so the port must not be used after the test ends.
    std::shared_ptr<TemplateCompatGateAppPort> port(QString newest) {
        return std::make_shared<TemplateCompatGateAppPort>(
            &window_,
            [this, newest]() -> QCoro::Task<VersionCheckResponse> {
                ++checks;
                co_return VersionCheckResponse{true, VersionCheckResult{0, newest, QString("https://example.com/app")}};
            },
            [this](QWidget*, QString url, std::function<void()> onUpdated) -> QCoro::Task<void> {
                downloads << url;
                // Reports the update as finished at once, which lets the test see the dialog close
                // without a real download.
                onUpdated();
                co_return;
            });
    }
};

TemplateCompatResult inspect(const char* json) {
    const TemplateVersionPolicy policy = TemplateReaderPolicies::pcTemplatePolicy();
    return TemplateCompat::inspect(TemplateJson::parse(json), &policy);
}

// The JSON has no version fields. Although 9.0.0 is on offer to an app at 1.0.0, no confirm button
// appears and the version check is never called.
TEST_F(TemplateGatePortTest, ForeignLayoutShowsOnlyCancel) {
    GlobalParams::setAppversion("1.0.0");
    auto task =
        TemplateCompatGate::check(port("9.0.0"), inspect(R"({"paperSpec":{},"items":[]})"), TemplateOpenPolicy{});
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(shownMessage(), TemplateCompatGate::kNewerVersionMessage);
    EXPECT_EQ(find<AppButton>("confirmButton"), nullptr);
    click(find<AppButton>("cancelButton"));
    EXPECT_EQ(finish(task), TemplateCompatOpenDecision::cancel);
    EXPECT_EQ(checks, 0);
}

// The template needs reader 1.2.0, the app is 1.0.0 and the check offers 1.2.0, so updating helps
// and the confirm button is there. The whole flow makes two version checks and one download.
TEST_F(TemplateGatePortTest, UpdateClosesTheDialogOnceUpdated) {
    GlobalParams::setAppversion("1.0.0");
    auto task = TemplateCompatGate::check(port("1.2.0"),
                                          inspect(R"({"version":"1.1.0","minReaderVersion":"1.2.0","drawInfo":[]})"),
                                          TemplateOpenPolicy{});
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(shownMessage(), TemplateCompatGate::kUnsupportedFeaturesMessage);
    click(find<AppButton>("confirmButton"));
    EXPECT_EQ(finish(task), TemplateCompatOpenDecision::update);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(downloads, QStringList{"https://example.com/app"});
    EXPECT_EQ(top(), nullptr);
}

TEST_F(TemplateGatePortTest, NoUpdateCancelAnswersCancel) {
    // Texts in English through the string table, as once the root view exists.
    const auto saved = CurrentLanguage::value();
    // Language and root view state are global, so both are put back at the end of the test.
    CurrentLanguage::set(SupportedLanguage::english);
    TranslationScope::setRootViewMounted(true);
    GlobalParams::setAppversion("1.2.0");
    auto task = TemplateCompatGate::check(
        port("1.2.0"),
        inspect(R"({"version":"1.1.0","minReaderVersion":"1.2.0","writerApp":"label_pc","drawInfo":[]})"),
        TemplateOpenPolicy{});
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(shownMessage(),
              "This template was saved by a newer version of the PC app. It cannot be opened here yet. Please wait for "
              "the PC app to release a new version before opening it.");
    // The newest version, 1.2.0, equals the installed one, so there is no update to offer and
    // cancel is the way out.
    EXPECT_EQ(find<AppButton>("confirmButton"), nullptr);
    click(find<AppButton>("cancelButton"));
    EXPECT_EQ(finish(task), TemplateCompatOpenDecision::cancel);
    TranslationScope::setRootViewMounted(false);
    CurrentLanguage::set(saved);
}

}  // namespace
}  // namespace qp
