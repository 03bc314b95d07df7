// A lab configuration as the application installs it, with the real inspection policies, and a
// clean container around every test.
#pragma once

#include <gtest/gtest.h>

#include "fluxon_component/async/dependency_container.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"
#include "template_compat_debug/host/template_compat_debug.h"

namespace qp::test {

// Supplies the lab tests with a fixed configuration, a fixture lookup by id and a reset of shared
// state. LabTest leaves the configuration uninstalled, so a test that needs one calls configure()
// first.
inline TemplateCompatDebugConfig labTestConfig(bool simulation) {
    TemplateCompatDebugConfig config;
    config.formatVersion = QStringLiteral("1.1.0");
    config.hostWriterApp = TemplateWriterApp::labelPc;
    config.appVersion = QStringLiteral("9.9.9");
    config.deviceId = QStringLiteral("device-1");
    config.currentProfileLabel = QStringLiteral("current（当前 App 1.1.0）");
    config.inspectPolicy = &TemplateReaderPolicies::pcInspectPolicy;
    // Without this setter a profile can still be selected, but it cannot replace the inspection
    // policy.
    if (simulation) {
        config.setInspectPolicy = &TemplateReaderPolicies::setDebugInspectPolicy;
    }
    config.knownFeatures = {"pattern.rotationBaseBox", "text.layout.scaled", "text.orientation.arc", "text.fontRef",
                            "shape.roundedCorner",     "shape.dashValues",   "shape.triangle",       "picture.filter",
                            "text.excelBinding",       "canvas.printBg"};
    return config;
}

inline TemplateCompatFixture byId(const QString& id) {
    for (const TemplateCompatFixture& fixture : templateCompatFixtures()) {
        if (fixture.id == id) {
            return fixture;
        }
    }
    // Marks the test as failed but does not stop it, so the caller goes on with an empty fixture.
    ADD_FAILURE() << "no fixture " << id.toStdString();
    return {};
}

class LabTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Runs before and after each test, so that neither a simulated policy nor an installed
    // configuration reaches the next one.
    static void reset() {
        TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
        DependencyContainer::instance().reset();
    }
};

}  // namespace qp::test
