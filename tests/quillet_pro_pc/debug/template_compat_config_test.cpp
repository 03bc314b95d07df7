// The application's lab configuration, and uploads and deletes through the template service against
// the loopback server.
#include "../core/network/network_fixture.h"
#include "fluxon_component/async/dependency_container.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"
#include "template_compat_debug/host/template_upload_contract.h"

namespace qp::test {
namespace {

// Fixture for tests that install the application's configuration and talk to the loopback server
// of NetworkFixture. The dependency container, the compile-time server values and the debug policy
// last beyond a test, so they are reset or restored around each one.
class TemplateCompatConfigTest : public NetworkFixture {
  protected:
    void SetUp() override {
        // A start-up run by an earlier test may have installed its configuration already.
        DependencyContainer::instance().reset();
        // Runs after the container has been emptied, so nothing the base puts there is wiped with
        // the leftovers.
        NetworkFixture::SetUp();
        target_ = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
        environment_ = ServerConfig::compileEnvName();
    }
    void TearDown() override {
        ServerConfig::setCompileTimeValues(target_, environment_);
        // An empty value takes back a debug policy that a test may have left in force.
        TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
        DependencyContainer::instance().reset();
        NetworkFixture::TearDown();
    }

    QString target_;
    QString environment_;
};

// Returns a copy of the first match. An unknown id gives a default fixture rather than a failure,
// so a mistyped id shows up later as wrong upload values.
TemplateCompatFixture fixtureById(const QString& id) {
    for (const TemplateCompatFixture& f : templateCompatFixtures()) {
        if (f.id == id) {
            return f;
        }
    }
    return {};
}

// Takes the version and the device id from the installed configuration and the rest from the
// fixture, so `PcTemplateCompatConfig::apply` must have run first.
TemplateUploadRequest requestFor(const TemplateCompatFixture& f) {
    const TemplateCompatDebugConfig& config = TemplateCompatDebug::config();
    // The braces fill the fields by position, with height before width. A change in the order of
    // the request's inputs has to be repeated here.
    return buildUploadRequest(
        {config.appVersion, f.bytes, config.deviceId, f.minReader, f.title, f.features, f.height, f.width, f.version});
}

TEST_F(TemplateCompatConfigTest, TheConfigurationHoldsTheAppsValues) {
    // The target and the version are set before `apply`, which reads them while it builds the
    // configuration.
    ServerConfig::setCompileTimeValues(QStringLiteral("test"), environment_);
    GlobalParams::setAppversion(QStringLiteral("4.5.6"));
    const TemplateCompatDebugConfig config = PcTemplateCompatConfig::apply();
    EXPECT_EQ(config.formatVersion, QStringLiteral("1.1.0"));
    EXPECT_EQ(config.hostWriterApp, TemplateWriterApp::labelPc);
    EXPECT_EQ(config.appVersion, QStringLiteral("4.5.6"));
    EXPECT_EQ(config.deviceId, QStringLiteral("device-0001"));
    EXPECT_EQ(config.currentProfileLabel, QStringLiteral("current（当前 App 1.1.0）"));
    EXPECT_EQ(config.paperPresets, (QList<PaperPreset>{{50, 33}, {100, 150}, {70, 38}, {50, 70}, {40, 30}, {60, 40}}));
    EXPECT_EQ(config.writerApps, (QStringList{"label", "label_pc", "zom", "kib", "unknown"}));
    ASSERT_EQ(config.knownFeatures.size(), 10);
    // These three are supported by the reader yet left out of the lab's list; the loop below
    // checks the other direction, that each listed feature is supported.
    for (const QString& left : {"pattern.freeRotation", "canvas.halfInch", "canvas.paperFixedLength"}) {
        EXPECT_FALSE(config.knownFeatures.contains(left));
        EXPECT_TRUE(TemplateCompat::supportedFeatures().contains(left));
    }
    for (const QString& known : config.knownFeatures) {
        EXPECT_TRUE(TemplateCompat::supportedFeatures().contains(known)) << known.toStdString();
    }
    // `inspectPolicy` is a function and is called here; with no simulation running it gives the
    // application's ordinary policy.
    EXPECT_EQ(config.inspectPolicy(), TemplateReaderPolicies::pcTemplatePolicy());
    // A build whose target is test has the simulation hook.
    EXPECT_TRUE(static_cast<bool>(config.setInspectPolicy));
    // Read at build time: a later change of the version does not reach the installed configuration.
    GlobalParams::setAppversion(QStringLiteral("7.0.0"));
    EXPECT_EQ(TemplateCompatDebug::config().appVersion, QStringLiteral("4.5.6"));
}

// The simulator still accepts and remembers a profile, but without the hook it has no effect:
// `isSimulating()` stays false and the inspect policy equals the ordinary one.
TEST_F(TemplateCompatConfigTest, AReleaseBuildHasNoSimulation) {
    ServerConfig::setCompileTimeValues(QStringLiteral("release"), environment_);
    PcTemplateCompatConfig::apply();
    EXPECT_FALSE(static_cast<bool>(TemplateCompatDebug::config().setInspectPolicy));
    TemplateReaderSimulator::setProfile(QStringLiteral("old"));
    EXPECT_EQ(TemplateReaderSimulator::profileId().value(), QStringLiteral("old"));
    EXPECT_FALSE(TemplateReaderSimulator::isSimulating());
    EXPECT_EQ(TemplateReaderPolicies::pcInspectPolicy(), TemplateReaderPolicies::pcTemplatePolicy());
}

TEST_F(TemplateCompatConfigTest, UploadSendsTheFormAndTheBytesAsReceived) {
    PcTemplateCompatConfig::apply();
    // The answer is registered before the upload starts. Its `id` is what should come back both as
    // the result's id and as the pattern's `cloudId`.
    server.route("POST", "/api/printer/template/addUserTemplate",
                 HttpTestResponse::json(R"({"code":200,"data":{"id":"777","name":"n","shapeType":2}})"));
    const TemplateCompatFixture e04 = fixtureById(QStringLiteral("E04"));
    const TemplateUploadResult result = await(PcTemplateCompatConfig::upload(requestFor(e04)));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.id, QStringLiteral("777"));
    // The pointer form of `any_cast` gives null for another type, so the test stops here instead
    // of letting the value form below throw.
    ASSERT_NE(std::any_cast<PatternData>(&result.data), nullptr);
    EXPECT_EQ(std::any_cast<PatternData>(result.data).cloudId, QStringLiteral("777"));

    const auto& parts = server.requests().back().parts;
    QList<QByteArray> names;
    for (const auto& part : parts) {
        names << part.name;
    }
    EXPECT_EQ(names, (QList<QByteArray>{"width", "height", "name", "shapeType", "appVersion", "version",
                                        "minReaderVersion", "requiredFeatures", "writerApp", "deviceId",
                                        "commonTemplateId", "thumbnail", "templateFile"}));
    // Stops the test before the indexing below, which goes up to `parts[12]`.
    ASSERT_EQ(parts.size(), 13);
    // Sizes travel with one decimal, so a width of 50 is sent as "50.0".
    EXPECT_EQ(parts[0].data, "50.0");
    EXPECT_EQ(parts[1].data, "33.0");
    EXPECT_EQ(parts[2].data, e04.title.toUtf8());
    EXPECT_EQ(parts[3].data, "2");
    // A template without required features sends an empty JSON list; the field is not left out.
    EXPECT_EQ(parts[7].data, "[]");
    // `requestFor` passes no writer app, so this value does not come from the arguments given
    // there.
    EXPECT_EQ(parts[8].data, "zom");
    EXPECT_EQ(parts[9].data, "device-0001");
    EXPECT_EQ(parts[10].data, "");
    // An empty `commonTemplateId` is still sent, as a plain field; a filename would turn it into a
    // file part like the two after it.
    EXPECT_FALSE(parts[10].filename.has_value());
    EXPECT_EQ(parts[11].filename, QByteArray("canvasThumbnail.png"));
    EXPECT_EQ(parts[11].data, compatDebugThumbnail());
    EXPECT_EQ(parts[12].filename, QByteArray("templateFile.qx"));
    // The template goes out byte for byte as the fixture holds it, with no parsing and rewriting
    // on the way.
    EXPECT_EQ(parts[12].data, e04.bytes);
}

TEST_F(TemplateCompatConfigTest, RefusedUploadsAndDeletesComeBackAsFailures) {
    PcTemplateCompatConfig::apply();
    // Two kinds of refusal: a success code without data, which brings no id, and an error code
    // with a message. Both must give a result with `ok` false, an empty id and no data.
    for (const char* answer : {R"({"code":200})", R"({"code":500,"msg":"名称重复"})"}) {
        server.route("POST", "/api/printer/template/addUserTemplate", HttpTestResponse::json(answer));
        const TemplateUploadResult refused = await(PcTemplateCompatConfig::upload(requestFor(fixtureById("12"))));
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.id.isEmpty());
        EXPECT_FALSE(refused.data.has_value());
    }
    server.route("POST", "/api/printer/template/deleteUserTemplate", HttpTestResponse::json(R"({"code":200})"));
    EXPECT_TRUE(await(PcTemplateCompatConfig::deleteCloud({QStringLiteral("1"), QStringLiteral("2")})));
    // The ids are joined by a comma into one query parameter, so "1" and "2" arrive as "1,2".
    EXPECT_EQ(server.requests().back().queryItems().queryItemValue(QStringLiteral("ids")), QStringLiteral("1,2"));
    server.route("POST", "/api/printer/template/deleteUserTemplate", HttpTestResponse::json(R"({"code":401})"));
    EXPECT_FALSE(await(PcTemplateCompatConfig::deleteCloud({QStringLiteral("1")})));

    // Nobody listening.
    NetworkService::resetInstance(NetworkSettings{QUrl(QStringLiteral("http://127.0.0.1:1/api"))});
    const TemplateUploadResult offline = await(PcTemplateCompatConfig::upload(requestFor(fixtureById("01"))));
    EXPECT_FALSE(offline.ok);
    // A failed connection comes back as a result with a message, not as an exception; the check
    // guards the dereference on the next line.
    ASSERT_TRUE(offline.message.has_value());
    EXPECT_FALSE(offline.message->isEmpty());
    EXPECT_FALSE(await(PcTemplateCompatConfig::deleteCloud({QStringLiteral("1")})));
}

}  // namespace
}  // namespace qp::test
