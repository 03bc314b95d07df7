/*
 * Answers which server environment is in force and derives the API and document addresses from it.
 * The state is one Config object, filled from build settings and shared by the static methods;
 * initServerEnv() chooses the current environment, and later address lookups follow that choice.
 * Texts are turned into enum values by the fromString() functions, which fall back to release, so
 * a mistyped setting leads to the release servers. Feature toggles are separate: a hook, if set,
 * answers in place of the build's list.
 */
#include "quillet_pro_pc/config/server_config.h"

#include "quillet_pro_pc/config/feature_toggle_hook.h"

#ifndef QP_BUILD_TARGET
#define QP_BUILD_TARGET "release"
#endif
#ifndef QP_SERVER_HTTP_BASE_PATH
#define QP_SERVER_HTTP_BASE_PATH "https://api.quilletpro.com/api"
#endif
#ifndef QP_SUPPORT_WHATSAPP
#define QP_SUPPORT_WHATSAPP "+10000000000"
#endif
#ifndef QP_SUPPORT_EMAIL
#define QP_SUPPORT_EMAIL "support@quilletpro.com"
#endif
#ifndef QP_SERVER_ENV
#define QP_SERVER_ENV ""
#endif

namespace qp {

namespace {

// The order of the members matters: initialisers run in declaration order, and `current` is
// computed from `environment`, which therefore has to stand before it.
struct Config {
    QString buildTarget = QStringLiteral(QP_BUILD_TARGET);
    QString environment = QStringLiteral(QP_SERVER_ENV);
    ServerEnvironment current = ServerEnvironmentExt::fromString(environment);
};

// Built on first use and kept for the rest of the run.
Config& config() {
    static Config c;
    return c;
}

// Host names are configuration values of this build.
constexpr const char* kReleaseHost = "https://api.quilletpro.com";
constexpr const char* kTestHost = "http://test.quilletpro.com";
constexpr const char* kLocalHost = "http://192.168.1.100";

}  // namespace

QString BuildPlatformTargetExt::name(BuildPlatformTarget target) {
    return target == BuildPlatformTarget::test ? QStringLiteral("test") : QStringLiteral("release");
}

BuildPlatformTarget BuildPlatformTargetExt::fromString(QStringView name) {
    return name == QLatin1String("test") ? BuildPlatformTarget::test : BuildPlatformTarget::release;
}

QString ServerEnvironmentExt::name(ServerEnvironment environment) {
    switch (environment) {
        case ServerEnvironment::test:
            return QStringLiteral("test");
        case ServerEnvironment::local:
            return QStringLiteral("local");
        case ServerEnvironment::release:
            break;
    }
    return QStringLiteral("release");
}

// Compares exactly and with case: "test" matches, while "Test" or "staging" matches nothing and
// gives release.
ServerEnvironment ServerEnvironmentExt::fromString(QStringView name) {
    for (auto env : {ServerEnvironment::release, ServerEnvironment::test, ServerEnvironment::local}) {
        if (ServerEnvironmentExt::name(env) == name) {
            return env;
        }
    }
    return ServerEnvironment::release;
}

BuildPlatformTarget ServerConfig::buildPlatformTarget() {
    return BuildPlatformTargetExt::fromString(config().buildTarget);
}

// Going through the enum normalises the setting: a compiled text of "staging" is reported as
// "release". Unlike currentEnvName(), this does not follow initServerEnv().
QString ServerConfig::compileEnvName() {
    return ServerEnvironmentExt::name(ServerEnvironmentExt::fromString(config().environment));
}

QString ServerConfig::supportWhatsapp() { return QStringLiteral(QP_SUPPORT_WHATSAPP); }
QString ServerConfig::supportEmail() { return QStringLiteral(QP_SUPPORT_EMAIL); }

QString ServerConfig::currentEnvName() { return ServerEnvironmentExt::name(config().current); }

QString ServerConfig::httpBasePath() { return httpBasePathOf(ServerEnvironmentExt::name(config().current)); }

QString ServerConfig::httpBasePathOf(QStringView environmentName) {
    // Test and local add their port to a fixed host, while release uses the build setting as it
    // stands, path included.
    switch (ServerEnvironmentExt::fromString(environmentName)) {
        case ServerEnvironment::test:
            return QString::fromLatin1(kTestHost) + QStringLiteral(":18080");
        case ServerEnvironment::local:
            return QString::fromLatin1(kLocalHost) + QStringLiteral(":8080");
        case ServerEnvironment::release:
            break;
    }
    return QStringLiteral(QP_SERVER_HTTP_BASE_PATH);
}

// Only release has pages of its own here; the local environment shares those of the test host.
static QString pageBase() {
    if (config().current == ServerEnvironment::release) {
        return QString::fromLatin1(kReleaseHost) + QStringLiteral("/resource/quilletpro/pcFile/");
    }
    return QString::fromLatin1(kTestHost) + QStringLiteral(":19000/printerfile/pcFile/");
}

QString ServerConfig::serviceAgreementPath() { return pageBase() + QStringLiteral("License"); }
QString ServerConfig::privacyPolicyPath() { return pageBase() + QStringLiteral("PrivacyPolicy"); }
QString ServerConfig::pdfTutorialUrl() { return QString::fromLatin1(kReleaseHost) + QStringLiteral("/pdfTutorial/#/"); }

// The name counts only in a build whose target is "test". With the compiled environment "test" and
// the name "local", a release target stays on test and a test target switches to local. An unknown
// name in a test target gives release, not the compiled environment.
void ServerConfig::initServerEnv(std::optional<QString> name) {
    Config& c = config();
    const ServerEnvironment compiled = ServerEnvironmentExt::fromString(c.environment);
    if (buildPlatformTarget() == BuildPlatformTarget::release) {
        c.current = compiled;
    } else {
        c.current = ServerEnvironmentExt::fromString(name.value_or(ServerEnvironmentExt::name(compiled)));
    }
}

void ServerConfig::setCompileTimeValues(QString buildTarget, QString environment) {
    Config& c = config();
    c.buildTarget = std::move(buildTarget);
    c.environment = std::move(environment);
    // Reads the stored member, because the parameter has been moved from.
    c.current = ServerEnvironmentExt::fromString(c.environment);
}

bool FeatureToggleConfig::isHidden(QStringView featureId) {
    // The hook's answer is final: it is not combined with the build's list.
    if (const auto& hook = containerHook<FeatureToggleHook>()) {
        return hook(featureId);
    }
    // The match is exact and case-sensitive, and the split does not trim, so an id written with a
    // space after the comma would not be found under its plain name.
    return buildHiddenFeatures().contains(featureId);
}

}  // namespace qp
