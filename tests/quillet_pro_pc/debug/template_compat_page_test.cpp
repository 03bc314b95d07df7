// The lab's fixture list page on real widgets: its counts, tiles and levels, the selection driven by
// keyboard alone, and the tiles following the simulated reader while the page stays open.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "../widgets/widget_test_support.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/debug/template_compat/pc_template_compat_config.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "support/screen_grab.h"
#include "template_open_policy/template_reader_policy.h"

namespace qp::test {
namespace {

class TemplateCompatPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        target_ = BuildPlatformTargetExt::name(ServerConfig::buildPlatformTarget());
        environment_ = ServerConfig::compileEnvName();
        ServerConfig::setCompileTimeValues(QStringLiteral("test"), environment_);
        PcTemplateCompatConfig::apply();
        page_ = std::make_unique<TemplateCompatDebugPage>();
        page_->resize(720, 900);
        page_->show();
        QApplication::setActiveWindow(page_.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    }
    void TearDown() override {
        page_.reset();
        TemplateReaderSimulator::setProfile(TemplateReaderSimulator::kCurrent);
        TemplateReaderPolicies::setDebugInspectPolicy(std::nullopt);
        ServerConfig::setCompileTimeValues(target_, environment_);
        TemplateCompatDebug::resetForTesting();
    }

    // Moves the focus to `target` with Tab from the select-core button; false when it is not reached.
    bool tabTo(QWidget* target) {
        page_->selectCoreButton()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 128 && QApplication::focusWidget() != target; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }
    void pressSpace(QWidget* target) {
        ASSERT_TRUE(tabTo(target));
        QTest::keyClick(target, Qt::Key_Space);
    }

    std::unique_ptr<TemplateCompatDebugPage> page_;
    QString target_;
    QString environment_;
};

TEST_F(TemplateCompatPageTest, ListsEveryFixtureWithItsOutcomeAndBothLevels) {
    EXPECT_EQ(page_->heading()->text(), QStringLiteral("21 个预设（核心 12 + 扩展 9）"));
    EXPECT_EQ(page_->selectCoreButton()->text(), QStringLiteral("选核心 12"));
    EXPECT_EQ(page_->selectExtendedButton()->text(), QStringLiteral("选扩展 9"));
    const QList<TemplateCompatFixture> fixtures = templateCompatFixtures();
    ASSERT_EQ(page_->tileBoxes().size(), fixtures.size());
    for (const QString& section : {QStringLiteral("核心 12 条（12）"), QStringLiteral("扩展夹具（9）")}) {
        bool found = false;
        for (QLabel* label : page_->findChildren<QLabel*>()) {
            found = found || label->text() == section;
        }
        EXPECT_TRUE(found) << section.toStdString();
    }
    const TemplateCompatFixture& first = fixtures.front();
    EXPECT_EQ(page_->tileBoxes().front()->accessibleName(), QStringLiteral("【核心/P0/core】") + first.title);
    EXPECT_TRUE(page_->tileBoxes().back()->accessibleName().startsWith(QStringLiteral("【扩展/")));
    // "12" is not readable as a template: no level under either reader.
    const qsizetype broken =
        std::find_if(fixtures.begin(), fixtures.end(), [](const auto& f) { return f.id == QStringLiteral("12"); }) -
        fixtures.begin();
    const QString subtitle = page_->tileSubtitles()[broken]->text();
    EXPECT_TRUE(subtitle.startsWith(QStringLiteral("预期：") + fixtures[broken].expected + QStringLiteral("\n产物：")));
    EXPECT_TRUE(subtitle.contains(QStringLiteral("\ncurrent（当前 App 1.1.0）：—\u3000模拟旧读取器：—")))
        << subtitle.toStdString();
    // "03" reads as L1 with the application's reader.
    const QString third = page_->tileSubtitles()[2]->text();
    EXPECT_TRUE(third.contains(QStringLiteral("current（当前 App 1.1.0）：L1\u3000"))) << third.toStdString();
}

TEST_F(TemplateCompatPageTest, KeyboardSelectsCoreExtendedSingleTilesAndClears) {
    QCheckBox* all = page_->selectAllBox();
    EXPECT_FALSE(all->isChecked());

    pressSpace(page_->selectCoreButton());
    EXPECT_EQ(page_->selectedIds().size(), 12);
    EXPECT_TRUE(page_->tileBoxes().front()->isChecked());
    EXPECT_FALSE(page_->tileBoxes().back()->isChecked());
    EXPECT_FALSE(all->isChecked());

    pressSpace(page_->selectExtendedButton());
    EXPECT_EQ(page_->selectedIds().size(), 21);
    EXPECT_TRUE(all->isChecked());

    // A tile's box removes its fixture, which unticks "全选"; ticking it again selects every fixture.
    pressSpace(page_->tileBoxes().back());
    EXPECT_FALSE(page_->selectedIds().contains(QStringLiteral("E09")));
    EXPECT_FALSE(all->isChecked());
    pressSpace(all);
    EXPECT_EQ(page_->selectedIds().size(), 21);
    EXPECT_TRUE(page_->tileBoxes().back()->isChecked());
    pressSpace(all);
    EXPECT_TRUE(page_->selectedIds().isEmpty());

    pressSpace(page_->tileBoxes()[1]);
    EXPECT_EQ(page_->selectedIds(), QSet<QString>{QStringLiteral("02")});
    pressSpace(page_->clearButton());
    EXPECT_TRUE(page_->selectedIds().isEmpty());
    EXPECT_FALSE(page_->tileBoxes()[1]->isChecked());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(TemplateCompatPageTest, TilesFollowTheSimulatedReaderAndKeepTheSelection) {
    pressSpace(page_->tileBoxes()[0]);
    TemplateReaderSimulator::setProfile(QStringLiteral("old"));
    QApplication::processEvents();
    for (QLabel* subtitle : page_->tileSubtitles()) {
        EXPECT_TRUE(subtitle->text().contains(QStringLiteral("\nold（1.0.0 读取器 + 新版门禁）：")))
            << subtitle->text().toStdString();
    }
    EXPECT_TRUE(page_->tileBoxes()[0]->isChecked());
    // The rebuilt tile keeps the keyboard focus.
    EXPECT_EQ(QApplication::focusWidget(), page_->tileBoxes()[0]);

    TemplateReaderSimulator::setProfile(QStringLiteral("next-1x"));
    QApplication::processEvents();
    EXPECT_TRUE(page_->tileSubtitles()[2]->text().contains(QStringLiteral("：L0\u3000")))
        << page_->tileSubtitles()[2]->text().toStdString();
}

// Drawn by an X server: the page with the core fixtures selected under the "old" reader, captured
// from the screen (artifacts/template_compat_fixtures_xvfb.png).
class TemplateCompatPageXvfb : public TemplateCompatPageTest {};

TEST_F(TemplateCompatPageXvfb, ThePageIsDrawnWithItsWarningAndTiles) {
    pressSpace(page_->selectCoreButton());
    TemplateReaderSimulator::setProfile(QStringLiteral("old"));
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page_->tileBoxes().front()->isVisible(); }, 5000));
    // The top of the list, with the notes and the selection buttons.
    page_->findChild<QScrollArea*>()->verticalScrollBar()->setValue(0);
    QTest::qWait(0);
    const QImage shot = grabScreen(*page_);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(saveArtifact(shot, QStringLiteral(QP_ARTIFACT_DIR "/template_compat_fixtures_xvfb.png")));
    // The red warning line and dark text are on screen.
    const auto [red, dark] = countPixels(shot, isWarningRed, isDarkPixel);
    EXPECT_GT(red, 20);
    EXPECT_GT(dark, 200);
}

}  // namespace
}  // namespace qp::test
