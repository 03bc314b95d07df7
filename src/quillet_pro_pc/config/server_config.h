// Build-time configuration: build target, server environment and its addresses, feature toggles.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "template_open_policy/build_platform_target.h"

namespace qp {

enum class ServerEnvironment { release, test, local };

namespace BuildPlatformTargetExt {
QString name(BuildPlatformTarget target);
// The first target whose name equals the text, else release.
BuildPlatformTarget fromString(QStringView name);
}  // namespace BuildPlatformTargetExt

namespace ServerEnvironmentExt {
QString name(ServerEnvironment environment);
ServerEnvironment fromString(QStringView name);
}  // namespace ServerEnvironmentExt

class ServerConfig {
  public:
    static BuildPlatformTarget buildPlatformTarget();
    static QString compileEnvName();
    static QString currentEnvName();
    // The API base address; the release environment's is the build setting QP_SERVER_HTTP_BASE_PATH.
    static QString httpBasePath();
    // The API base address of the environment of that name (release for an unknown name).
    static QString httpBasePathOf(QStringView environmentName);
    // The support contact shown when the server names none (build settings QP_SUPPORT_WHATSAPP and
    // QP_SUPPORT_EMAIL).
    static QString supportWhatsapp();
    static QString supportEmail();
    static QString serviceAgreementPath();
    static QString privacyPolicyPath();
    // The PDF-import tutorial page (always the production web host).
    static QString pdfTutorialUrl();

    // Release builds keep the compiled environment; other builds take `name` (or the compiled
    // environment's name when none is given).
    static void initServerEnv(std::optional<QString> name = std::nullopt);

    // Replaces the compile-time texts (tests); resets the current environment to the compiled one.
    static void setCompileTimeValues(QString buildTarget, QString environment);
};

class FeatureToggleConfig {
  public:
    // Whether the feature is hidden: in the build's set unless a test stands in for it
    // (FeatureToggleHook).
    static bool isHidden(QStringView featureId);
    // The features the build hides (the build setting QP_HIDDEN_FEATURES; the shipped build hides
    // "excel", the spreadsheet binding, and "fontUpload", the font upload).
    static QStringList buildHiddenFeatures();
};

}  // namespace qp
