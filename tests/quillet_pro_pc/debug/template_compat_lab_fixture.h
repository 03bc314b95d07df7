// Shared set-up of the lab's page tests: a build whose target is test, the application's own lab
// configuration with its uploads and deletes going through the template service to a loopback
// server, the toasts recorded as they are shown, and an empty upload log.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "../core/network/network_fixture.h"
#include "fluxon_component/async/dependency_container.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"
#include "template_compat_debug/host/template_upload_contract.h"
#include "template_open_policy/template_reader_policy.h"

namespace qp::test {

class TemplateCompatLabFixture : public NetworkFixture {
  protected:
    static inline const QString kUploadPath = QStringLiteral("/api/printer/template/addUserTemplate");
    static inline const QString kDeletePath = QStringLiteral("/api/printer/template/deleteUserTemplate");

    void SetUp() override {
        // A start-up run by an earlier test may have installed its configuration already.
        DependencyContainer::instance().reset();
        NetworkFixture::SetUp();
        target_ = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
        environment_ = ServerConfig::compileEnvName();
        configureFor(QStringLiteral("test"));
    }
    void TearDown() override {
        TemplateReaderSimulator::setProfile(TemplateReaderSimulator::kCurrent);
        TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
        ServerConfig::setCompileTimeValues(target_, environment_);
        DependencyContainer::instance().reset();
        NetworkFixture::TearDown();
    }

    // Installs the application's configuration as a build with that target does, toasts recorded.
    void configureFor(const QString& target) {
        ServerConfig::setCompileTimeValues(target, environment_);
        TemplateCompatDebugConfig config = PcTemplateCompatConfig::build();
        config.toast = [this](const QString& text) { toasts << text; };
        reconfigure(std::move(config));
    }
    // Installs `config` in place of the installed one (the reader selection goes back to "current").
    static void reconfigure(TemplateCompatDebugConfig config) {
        TemplateCompatDebug::resetForTesting();
        TemplateCompatDebug::configure(std::move(config));
    }

    // Every upload is answered with a new cloud id ("c1", "c2", ...) unless its name is in `refused`,
    // which the server refuses with its message "名称重复".
    void answerUploads(QStringList refused = {}) {
        server.route("POST", kUploadPath, [this, refused](const RecordedRequest& request) {
            const MultipartPart* name = request.part("name");
            if (name && refused.contains(QString::fromUtf8(name->data))) {
                return HttpTestResponse::json(R"({"code":500,"msg":"名称重复"})");
            }
            const QByteArray id = "c" + QByteArray::number(++uploadsAnswered);
            return HttpTestResponse::json(R"({"code":200,"data":{"id":")" + id + R"(","name":"n","shapeType":2}})");
        });
    }
    // The form field of an upload as the server received it.
    static QByteArray field(const RecordedRequest& request, const char* name) {
        const MultipartPart* part = request.part(name);
        return part ? part->data : QByteArray("<missing>");
    }

    static TemplateCompatFixture fixtureById(const QString& id) {
        for (const TemplateCompatFixture& fixture : templateCompatFixtures()) {
            if (fixture.id == id) {
                return fixture;
            }
        }
        ADD_FAILURE() << "no fixture " << id.toStdString();
        return {};
    }

    static void showPage(QWidget* page) {
        page->resize(720, 900);
        page->show();
        QApplication::setActiveWindow(page);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
    }
    // Moves the focus to `target` with Tab from `start`; false when it is not reached.
    static bool tabTo(QWidget* start, QWidget* target) {
        start->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 96 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }
    // The texts of the labels shown in `page`, in creation order.
    static QStringList shownTexts(const QWidget* page) {
        QStringList texts;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->isVisibleTo(page)) {
                texts << label->text();
            }
        }
        return texts;
    }

    QStringList toasts;
    int uploadsAnswered = 0;
    QString target_;
    QString environment_;
};

}  // namespace qp::test
