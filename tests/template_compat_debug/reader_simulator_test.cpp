// The lab's configuration accessor and the reader simulator against the real inspection policies.
#include "lab_test_config.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"

namespace qp {
namespace {

using test::LabTest;
using test::labTestConfig;

// Checks how the lab's configuration and the chosen reader profile decide what the application can
// open. Selecting a profile changes the policy that pcInspectPolicy() returns, while
// pcTemplatePolicy() keeps describing the real application; the tests inspect the same JSON under
// both to show the difference. The configuration must be installed first, and the first one
// installed wins. This state is shared by the process, so tests that change it use LabTest, which
// resets it around them.
TEST_F(LabTest, EveryOperationNeedingTheConfigurationFailsBeforeItIsInstalled) {
    EXPECT_FALSE(TemplateCompatDebug::isConfigured());
    try {
        TemplateCompatDebug::config();
        // Reached only if config() returns normally; it ends the test as failed. The catch is
        // written out because the message is compared too.
        FAIL() << "no error";
    } catch (const TemplateCompatDebugNotConfigured& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), TemplateCompatDebug::kNotConfiguredMessage);
        EXPECT_EQ(TemplateCompatDebug::kNotConfiguredMessage,
                  QStringLiteral("TemplateCompatDebug 尚未 configure；请在宿主启动早期注入配置"));
    }
    EXPECT_THROW(TemplateReaderSimulator::activeLabel(), TemplateCompatDebugNotConfigured);
    EXPECT_THROW(TemplateReaderSimulator::setProfile(QStringLiteral("old")), TemplateCompatDebugNotConfigured);
    // Listing the fixtures works without a configuration; asking for the application's level is
    // what throws.
    EXPECT_THROW(templateCompatFixtures().first().currentCompat(), TemplateCompatDebugNotConfigured);
    // The fixed old reader needs no configuration.
    EXPECT_TRUE(templateCompatFixtures().first().simulatedReaderCompat().has_value());
}

TEST_F(LabTest, TheFirstInstalledConfigurationStays) {
    TemplateCompatDebug::configure(labTestConfig(true));
    TemplateCompatDebugConfig other = labTestConfig(true);
    other.appVersion = QStringLiteral("0.0.1");
    // The second call is ignored without an error, so a later attempt to change the version to
    // 0.0.1 has no effect.
    TemplateCompatDebug::configure(other);
    EXPECT_EQ(TemplateCompatDebug::config().appVersion, QStringLiteral("9.9.9"));
}

TEST(ReaderProfiles, ThreeFreshProfilesInOrder) {
    auto profiles = templateCompatReaderProfiles();
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0].id, QStringLiteral("next-1x"));
    EXPECT_EQ(profiles[0].label, QStringLiteral("next-1x（1.2.0 全能力）"));
    EXPECT_EQ(profiles[0].readerVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(profiles[0].readerCapabilityVersion, QStringLiteral("1.2.0"));
    // The supported list is compared with the library's own, so a feature added there is expected
    // in this profile as well.
    EXPECT_EQ(profiles[0].supported, TemplateCompat::supportedFeatures());
    EXPECT_EQ(profiles[0].knownEditTypes.size(), 14);
    EXPECT_FALSE(profiles[0].knownEditTypes.contains(99));

    EXPECT_EQ(profiles[1].id, QStringLiteral("v2"));
    EXPECT_EQ(profiles[1].label, QStringLiteral("v2（2.0.0 全能力+）"));
    EXPECT_EQ(profiles[1].readerVersion, QStringLiteral("2.0.0"));
    // v2 knows one feature more than next-1x, and also type 99, which next-1x does not.
    EXPECT_EQ(profiles[1].supported, TemplateCompat::supportedFeatures() + QStringList{"future.x"});
    EXPECT_TRUE(profiles[1].knownEditTypes.contains(99));
    EXPECT_TRUE(profiles[1].knownEditTypes.contains(-1));

    EXPECT_EQ(profiles[2].id, QStringLiteral("old"));
    EXPECT_EQ(profiles[2].label, QStringLiteral("old（1.0.0 读取器 + 新版门禁）"));
    EXPECT_EQ(profiles[2].readerCapabilityVersion, QStringLiteral("1.0.0"));
    EXPECT_EQ(profiles[2].supported, QStringList{"pattern.rotationBaseBox"});

    // A caller changing its list leaves the next call's list alone.
    profiles[0].label = QStringLiteral("changed");
    EXPECT_EQ(templateCompatReaderProfiles()[0].label, QStringLiteral("next-1x（1.2.0 全能力）"));
}

// Fetches the policy anew on each call, so the result reflects the profile selected at that
// moment.
TemplateCompatLevel levelUnderAppPolicy(const char* json) {
    const TemplateVersionPolicy policy = TemplateReaderPolicies::pcInspectPolicy();
    return TemplateCompat::inspect(TemplateJson::parse(json), &policy).level;
}

// Both versions are 2.0.0, above the configured format 1.1.0, and the template is otherwise
// minimal.
constexpr const char* kVersion2 =
    R"({"version":"2.0.0","minReaderVersion":"2.0.0","canvasInfo":{"size":{"width":50.0,"height":33.0}},"drawInfo":[]})";
// Only the required reader is newer here: the format itself is 1.1.0, which gives danger instead
// of blocked under the real policy.
constexpr const char* kMinReader12 =
    R"({"version":"1.1.0","minReaderVersion":"1.2.0","canvasInfo":{"size":{"width":50.0,"height":33.0}},"drawInfo":[]})";

TEST_F(LabTest, ASimulatedReaderDecidesTheOpeningWhileTheRealWriterStaysStrict) {
    TemplateCompatDebug::configure(labTestConfig(true));
    // Taken before a profile is selected, to serve as the reference for the writing side and for
    // the check that the override is gone.
    const TemplateVersionPolicy real = TemplateReaderPolicies::pcTemplatePolicy();
    EXPECT_EQ(TemplateReaderSimulator::profileId().value(), QStringLiteral("current"));
    EXPECT_EQ(TemplateReaderSimulator::activeLabel(), QStringLiteral("current（当前 App 1.1.0）"));
    EXPECT_EQ(levelUnderAppPolicy(kVersion2), TemplateCompatLevel::blocked);

    QStringList seen;
    // Listening does not report the present value: the list checked at the end begins with v2, not
    // current.
    TemplateReaderSimulator::profileId().listen([&](const QString& id) { seen << id; });
    TemplateReaderSimulator::setProfile(QStringLiteral("v2"));
    EXPECT_TRUE(TemplateReaderSimulator::isSimulating());
    EXPECT_EQ(TemplateReaderSimulator::activeLabel(), QStringLiteral("v2（2.0.0 全能力+）"));
    // Opens under the simulated reader, yet the real policy still blocks writing it.
    EXPECT_EQ(levelUnderAppPolicy(kVersion2), TemplateCompatLevel::ok);
    EXPECT_EQ(TemplateCompat::inspect(TemplateJson::parse(kVersion2), &real).level, TemplateCompatLevel::blocked);

    TemplateReaderSimulator::setProfile(QStringLiteral("next-1x"));
    // The profile reads version 1.2.0, exactly the minimum asked for, and that is enough.
    EXPECT_EQ(levelUnderAppPolicy(kMinReader12), TemplateCompatLevel::ok);
    EXPECT_EQ(TemplateCompat::inspect(TemplateJson::parse(kMinReader12), &real).level, TemplateCompatLevel::danger);

    // Choosing current lifts the override, and both templates return to the levels they have
    // without simulation.
    TemplateReaderSimulator::setProfile(QStringLiteral("current"));
    EXPECT_FALSE(TemplateReaderSimulator::isSimulating());
    EXPECT_EQ(levelUnderAppPolicy(kVersion2), TemplateCompatLevel::blocked);
    EXPECT_EQ(levelUnderAppPolicy(kMinReader12), TemplateCompatLevel::danger);

    TemplateReaderSimulator::setProfile(QStringLiteral("old"));
    EXPECT_EQ(TemplateReaderSimulator::activeLabel(), QStringLiteral("old（1.0.0 读取器 + 新版门禁）"));
    // An id no profile has selects the application's own reader and clears the override.
    TemplateReaderSimulator::setProfile(QStringLiteral("nobody"));
    // The unknown id itself is not kept; the stored value becomes current.
    EXPECT_EQ(TemplateReaderSimulator::profileId().value(), QStringLiteral("current"));
    EXPECT_FALSE(TemplateReaderSimulator::activeProfile().has_value());
    EXPECT_EQ(TemplateReaderSimulator::activeLabel(), QStringLiteral("current（当前 App 1.1.0）"));
    EXPECT_EQ(TemplateReaderPolicies::pcInspectPolicy(), real);
    // One entry for each of the five selections, the last being current in place of nobody.
    EXPECT_EQ(seen, (QStringList{"v2", "next-1x", "current", "old", "current"}));
}

TEST_F(LabTest, WithoutTheHostsOverrideNothingIsSimulated) {
    TemplateCompatDebug::configure(labTestConfig(false));
    TemplateReaderSimulator::setProfile(QStringLiteral("old"));
    // The chosen id is stored, yet isSimulating() is false, because the configuration has no way
    // to replace the policy. Whether a reader is simulated therefore cannot be told from the id
    // alone.
    EXPECT_EQ(TemplateReaderSimulator::profileId().value(), QStringLiteral("old"));
    EXPECT_FALSE(TemplateReaderSimulator::isSimulating());
    EXPECT_EQ(TemplateReaderPolicies::pcInspectPolicy(), TemplateReaderPolicies::pcTemplatePolicy());
    EXPECT_EQ(levelUnderAppPolicy(kMinReader12), TemplateCompatLevel::danger);
}

}  // namespace
}  // namespace qp
