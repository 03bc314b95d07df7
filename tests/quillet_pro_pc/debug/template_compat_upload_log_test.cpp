// The lab's upload log page on real widgets, over uploads and deletes that went through the template
// service to the loopback server: the empty page, the entries, the reader selector and the clean-up,
// all by keyboard.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_upload_log_page.h"
#include "support/screen_grab.h"
#include "template_compat_lab_fixture.h"

namespace qp::test {
namespace {

// Keyboard tests of the upload log page, run against scripted server answers. A test first scripts
// the server with answerUploads, then fills the static TemplateCompatDebugStore through
// uploadAndLog, and only then builds the page with open. After that, press or direct key clicks
// act on the page, and the checks read its accessors, the store, the collected toasts and the
// server's recorded requests. The configuration and the log are shared static state, so a test
// that needs another callback or target reconfigures before it builds the page concerned.
class TemplateCompatUploadLogTest : public TemplateCompatLabFixture {
  protected:
    // Uploads the fixtures through the application's upload function and logs them as the list does.
    void uploadAndLog(const QStringList& ids) {
        // Uploads are awaited one by one, so the server numbers the accepted ones in the order of
        // ids: the first accepted gets c1, the next c2.
        for (const QString& id : ids) {
            const TemplateCompatFixture fixture = fixtureById(id);
            const TemplateUploadResult result =
                await(TemplateCompatDebug::config().upload(fixtureUploadRequest(fixture)));
            // Refused uploads are logged as well; the page needs them for its failure entries.
            TemplateCompatDebugStore::add(
                uploadLogEntry(fixture.title, result, templateFixtureLayerName(fixture.layer), fixture.group));
        }
    }
    void open() {
        page_ = std::make_unique<TemplateCompatUploadLogPage>();
        showPage(page_.get());
    }
    void press(QWidget* target) {
        // A fatal assertion leaves this helper only, so the calling test continues after a null
        // target.
        ASSERT_NE(target, nullptr);
        // The button really takes the focus first, which lets the clean-up test see where the
        // focus goes once that button is gone.
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Space);
    }

    // Owned here, so the page is destroyed before the members of the base fixture it was shown
    // with.
    std::unique_ptr<TemplateCompatUploadLogPage> page_;
};

TEST_F(TemplateCompatUploadLogTest, AnEmptyLogShowsOnlyItsNote) {
    open();
    // Compared as a whole list, so an extra text on the empty page fails the test too.
    EXPECT_EQ(shownTexts(page_.get()), (QStringList{QStringLiteral("上传记录"), QStringLiteral("暂无记录")}));
    EXPECT_EQ(page_->readerSelector(), nullptr) << "no reader before the first upload of the run";
    EXPECT_EQ(page_->summary(), nullptr);
    EXPECT_EQ(page_->cleanupButton(), nullptr);
}

TEST_F(TemplateCompatUploadLogTest, ListsTheUploadsNewestFirstAndOpensARecord) {
    const TemplateCompatFixture refused = fixtureById(QStringLiteral("02"));
    // The titles given here are the ones the server refuses; other uploads are accepted.
    answerUploads({refused.title});
    uploadAndLog({QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("E04")});
    QList<std::any> opened;
    // A copy of the active configuration with one callback replaced keeps the upload function and
    // the target as they were.
    TemplateCompatDebugConfig config = TemplateCompatDebug::config();
    config.openCloudRecord = [&opened](QWidget*, std::any record) -> QCoro::Task<void> {
        opened << record;
        co_return;
    };
    reconfigure(config);
    open();

    ASSERT_NE(page_->summary(), nullptr);
    // Three entries, one of them refused, leave two with a cloud id that can be deleted.
    EXPECT_EQ(page_->summary()->text(), QStringLiteral("共 3 条，可清理 2 条云端记录"));
    const TemplateCompatFixture e04 = fixtureById(QStringLiteral("E04"));
    QStringList titles;
    QStringList subtitles;
    for (qsizetype i = 0; i < page_->entryTitles().size(); ++i) {
        titles << page_->entryTitles()[i]->text();
        subtitles << page_->entrySubtitles()[i]->text();
    }
    EXPECT_EQ(titles, (QStringList{e04.title, refused.title, fixtureById(QStringLiteral("01")).title}));
    // A refused upload uses up no id: 01 got c1, 02 got none, and E04 got c2. Newest first, c2
    // therefore stands on top.
    EXPECT_EQ(subtitles,
              (QStringList{QStringLiteral("[extended/") + e04.group + QStringLiteral("] cloudId: c2"),
                           QStringLiteral("上传失败：名称重复"), QStringLiteral("[core/core] cloudId: c1")}));
    // The list has a place for each entry, null where there is no button, so an index means the
    // same entry here as in entryTitles.
    ASSERT_EQ(page_->editButtons().size(), 3);
    EXPECT_EQ(page_->editButtons()[1], nullptr) << "a failed upload has no template to open";
    ASSERT_NE(page_->editButtons()[0], nullptr);
    EXPECT_EQ(page_->editButtons()[0]->toolTip(), QStringLiteral("直接编辑"));

    press(page_->editButtons()[0]);
    ASSERT_EQ(opened.size(), 1);
    // The pointer form of any_cast gives null for a wrong type, so the cast by value below cannot
    // throw once this has passed.
    ASSERT_NE(std::any_cast<PatternData>(&opened[0]), nullptr);
    EXPECT_EQ(std::any_cast<PatternData>(opened[0]).cloudId, QStringLiteral("c2"));
}

TEST_F(TemplateCompatUploadLogTest, TheReaderSelectorDrivesTheFixtureListUnderneath) {
    answerUploads();
    uploadAndLog({QStringLiteral("01")});
    // Built before the choice is made, so its subtitles have to follow the change while the page
    // is alive.
    TemplateCompatDebugPage list;
    open();
    QComboBox* reader = page_->readerSelector();
    ASSERT_NE(reader, nullptr);
    QStringList entries;
    for (int i = 0; i < reader->count(); ++i) {
        entries << reader->itemText(i);
    }
    QStringList expected{QStringLiteral("current（当前 App 1.1.0）")};
    for (const TemplateCompatReaderProfile& profile : templateCompatReaderProfiles()) {
        expected << profile.label;
    }
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(reader->currentText(), expected.front());
    EXPECT_TRUE(shownTexts(page_.get())
                    .contains(QStringLiteral(
                        "打开/弹框按所选 Profile 走；页面解析与写回仍是真实策略。真实写入能力覆盖不了的模板保持只读；"
                        "本次 debug 会话内保持。")));

    // Each choice rebuilds the page; the new selector keeps the focus, so the keys go on.
    reader->setFocus(Qt::TabFocusReason);
    // The index is read before the keys are sent, because reader may be gone after the first
    // rebuild. The selector starts at index 0, so an entry at index 3 takes three Down presses.
    const int old = reader->findData(QStringLiteral("old"));
    for (int i = 0; i < old; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    EXPECT_EQ(TemplateReaderSimulator::profileId().value(), QStringLiteral("old"));
    EXPECT_EQ(page_->readerSelector()->currentText(), QStringLiteral("old（1.0.0 读取器 + 新版门禁）"));
    EXPECT_EQ(QApplication::focusWidget(), page_->readerSelector());
    for (QLabel* subtitle : list.tileSubtitles()) {
        EXPECT_TRUE(subtitle->text().contains(QStringLiteral("\nold（1.0.0 读取器 + 新版门禁）：")))
            << subtitle->text().toStdString();
    }

    // A build whose target is release never shows the selector.
    configureFor(QStringLiteral("release"));
    // The log still holds the upload, so the summary is there although the selector is not.
    TemplateCompatUploadLogPage release;
    EXPECT_EQ(release.readerSelector(), nullptr);
    ASSERT_NE(release.summary(), nullptr);
    EXPECT_FALSE(shownTexts(&release).contains(QStringLiteral("模拟读取器 Profile")));
}

TEST_F(TemplateCompatUploadLogTest, CleanUpDeletesTheUploadsAndEmptiesTheLogOnlyWhenTheServerAgrees) {
    const TemplateCompatFixture refused = fixtureById(QStringLiteral("03"));
    answerUploads({refused.title});
    uploadAndLog({QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("05")});
    open();
    ASSERT_TRUE(page_->cleanupButton()->isEnabled());

    // The refusal is a code in the JSON body, not a failed connection.
    server.route("POST", kDeletePath, HttpTestResponse::json(R"({"code":500,"msg":"busy"})"));
    press(page_->cleanupButton());
    // The deletion is asynchronous; the toast is the sign that it has ended.
    ASSERT_TRUE(spinUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("清理失败，请检查网络")});
    EXPECT_EQ(TemplateCompatDebugStore::logs().value().size(), 3) << "kept for another try";
    EXPECT_EQ(page_->summary()->text(), QStringLiteral("共 3 条，可清理 2 条云端记录"));

    server.route("POST", kDeletePath, HttpTestResponse::json(R"({"code":200})"));
    // The button is asked for again, since the page may have been rebuilt after the first try.
    press(page_->cleanupButton());
    // The first toast is still in the list, so the wait is for the second one.
    ASSERT_TRUE(spinUntil([&] { return toasts.size() == 2; }));
    EXPECT_EQ(toasts.last(), QStringLiteral("已清理 2 条云端记录"));
    // Fixture 03 was refused, so 05 received c2; the ids go out newest first in one request.
    EXPECT_EQ(server.requests().back().queryItems().queryItemValue(QStringLiteral("ids")), QStringLiteral("c2,c1"));
    EXPECT_TRUE(TemplateCompatDebugStore::logs().value().isEmpty()) << "the failed entry goes too";
    EXPECT_EQ(shownTexts(page_.get()), (QStringList{QStringLiteral("上传记录"), QStringLiteral("暂无记录")}));
    EXPECT_EQ(page_->cleanupButton(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), page_.get()) << "the focus stays on the page";
}

TEST_F(TemplateCompatUploadLogTest, OnlyFailedUploadsLeaveNothingToCleanUp) {
    answerUploads({fixtureById(QStringLiteral("01")).title});
    uploadAndLog({QStringLiteral("01")});
    open();
    EXPECT_EQ(page_->summary()->text(), QStringLiteral("共 1 条，可清理 0 条云端记录"));
    // With entries but nothing to delete the button exists disabled, unlike the empty log, where
    // it is null.
    EXPECT_FALSE(page_->cleanupButton()->isEnabled());
}

// Drawn by an X server: the log with a good and a failed upload, captured from the screen
// (artifacts/template_compat_upload_log_xvfb.png).
class TemplateCompatUploadLogXvfb : public TemplateCompatUploadLogTest {};

TEST_F(TemplateCompatUploadLogXvfb, TheLogIsDrawnWithItsEntriesAndWarning) {
    answerUploads({fixtureById(QStringLiteral("02")).title});
    uploadAndLog({QStringLiteral("01"), QStringLiteral("02")});
    open();
    // Gives pending layout and paint events a turn before the screen is read.
    QTest::qWait(0);
    const QImage shot = grabScreen(*page_);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(saveArtifact(shot, QStringLiteral(QP_ARTIFACT_DIR "/template_compat_upload_log_xvfb.png")));
    // The green and red cloud marks, the red note and dark text are on screen.
    const auto [green, red, dark] = countPixels(
        shot, [](const QColor& c) { return c.green() > 100 && c.red() < 80 && c.blue() < 80; }, isWarningRed,
        isDarkPixel);
    // These are lower bounds, so small differences in font rendering do not matter.
    EXPECT_GT(green, 20);
    EXPECT_GT(red, 20);
    EXPECT_GT(dark, 200);
}

}  // namespace
}  // namespace qp::test
