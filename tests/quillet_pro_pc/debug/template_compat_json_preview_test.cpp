// The lab's JSON preview on real widgets: the re-indented text and the validator's banners, copying,
// the advanced mode, and uploads of the unchanged bytes through the template service to the loopback
// server, all by keyboard.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "quillet_pro_pc/core/network/http_transfer.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"
#include "support/screen_grab.h"
#include "template_compat_debug/draft/template_compat_draft.h"
#include "template_compat_debug/draft/template_validator.h"
#include "template_compat_lab_fixture.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp::test {
namespace {

// Each test builds a preview page over a JSON text with open(), drives it by Tab and Space through
// press(), and then compares the widgets with what left the page: the clipboard, the recorded
// toasts, the upload log and the requests at the loopback server. open() has to come before
// press(), which starts tabbing at the page's name field. Uploads finish only while the event loop
// runs, so a test spins until the page is idle again before it reads the server's requests.
class TemplateCompatJsonPreviewTest : public TemplateCompatLabFixture {
  protected:
    void open(const QString& json, const QString& name = QStringLiteral("模板-副本"), const QString& hint = {}) {
        page_ = std::make_unique<TemplateCompatJsonPreviewPage>(json, name, hint);
        showPage(page_.get());
    }
    // A control that Tab cannot reach fails the test here, even if a click would work. The ASSERT
    // returns from this helper alone: the failure is recorded, but the calling test runs on.
    void press(QWidget* target) {
        ASSERT_TRUE(tabTo(page_->nameField(), target)) << target->accessibleName().toStdString();
        QTest::keyClick(target, Qt::Key_Space);
    }
    // The text shown for the template in the current mode.
    QString shownJson() const {
        return page_->isAdvanced() ? page_->editor()->toPlainText() : page_->readOnlyView()->toPlainText();
    }

    // Owned by the fixture so that a test can close the page midway with reset(). Otherwise the
    // page lives until the fixture object is destroyed, which is after TearDown().
    std::unique_ptr<TemplateCompatJsonPreviewPage> page_;
};

TEST_F(TemplateCompatJsonPreviewTest, BrokenBytesAreShownUnchangedAndRefusedBeforeAnyUpload) {
    // The server is ready to accept an upload, so the empty request list at the end shows that the
    // page itself held the text back.
    answerUploads();
    const TemplateCompatFixture broken = fixtureById(QStringLiteral("12"));
    const QString text = QString::fromUtf8(broken.bytes);
    open(text, broken.title + QStringLiteral("-副本"), QStringLiteral("预设 12：") + broken.expected);
    EXPECT_TRUE(shownTexts(page_.get()).contains(QStringLiteral("预设 12：") + broken.expected));
    // Text that does not parse cannot be re-indented, so the view has to match the opened text
    // character for character.
    EXPECT_EQ(page_->readOnlyView()->toPlainText(), text);
    EXPECT_TRUE(page_->readOnlyView()->isVisibleTo(page_.get()));
    EXPECT_FALSE(page_->editor()->isVisibleTo(page_.get()));
    EXPECT_EQ(page_->errorBanner()->text(), QStringLiteral("JSON 解析失败，无法上传"));
    EXPECT_TRUE(page_->errorBanner()->isVisibleTo(page_.get()));
    EXPECT_FALSE(page_->warningBanner()->isVisibleTo(page_.get()));
    EXPECT_FALSE(page_->uploadErrorBanner()->isVisibleTo(page_.get()));

    EXPECT_EQ(page_->uploadButton()->text(), QStringLiteral("上传这份 JSON"));
    // The button can still be reached and pressed with broken JSON. The first banner has been
    // there since opening; the press adds the second banner and the toast.
    press(page_->uploadButton());
    EXPECT_EQ(page_->uploadErrorBanner()->text(), QStringLiteral("JSON 解析失败，无法上传"));
    EXPECT_TRUE(page_->uploadErrorBanner()->isVisibleTo(page_.get()));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("JSON 解析失败，无法上传")});
    EXPECT_FALSE(page_->isUploading());
    // Runs the events already queued, so that an upload started by mistake has a chance to show up
    // before the checks for none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(TemplateCompatDebugStore::logs().value().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), page_->uploadButton());
}

TEST_F(TemplateCompatJsonPreviewTest, UploadSendsTheOpenedBytesWithTheValuesOfTheJson) {
    answerUploads();
    // A fixture whose record says otherwise than its own JSON: the preview sends what the JSON says.
    std::optional<TemplateCompatFixture> chosen;
    // Declared outside the loop because its values are needed after the break, when it still
    // belongs to the chosen fixture.
    TemplateCompatFixture fromJson;
    for (const TemplateCompatFixture& fixture : templateCompatFixtures()) {
        fromJson = fixtureFromDraftJson(fixture.title + QStringLiteral("-副本"), QString::fromUtf8(fixture.bytes));
        const TemplateJson root = TemplateJson::parse(fixture.bytes.toStdString(), nullptr, false);
        // is_object() is tested first, so the validator is only asked about a JSON object.
        const bool valid = root.is_object() && TemplateValidator::errors(&root).isEmpty();
        // One differing value is enough. With equal values the test could not tell whether the
        // page sent the fixture's record or the values in the JSON.
        if (valid && (fromJson.version != fixture.version || fromJson.minReader != fixture.minReader ||
                      fromJson.features != fixture.features)) {
            chosen = fixture;
            break;
        }
    }
    ASSERT_TRUE(chosen.has_value());
    open(QString::fromUtf8(chosen->bytes), chosen->title + QStringLiteral("-副本"));
    ASSERT_FALSE(page_->errorBanner()->isVisibleTo(page_.get())) << page_->errorBanner()->text().toStdString();
    // Shown re-indented, sent as opened.
    EXPECT_NE(page_->readOnlyView()->toPlainText().toUtf8(), chosen->bytes);

    press(page_->uploadButton());
    // Checked straight after the key press, before spinUntil() runs the event loop that brings the
    // answer.
    EXPECT_TRUE(page_->isUploading());
    EXPECT_EQ(page_->uploadButton()->text(), QStringLiteral("上传中..."));
    EXPECT_FALSE(page_->uploadButton()->isEnabled());
    // The pressed button has just been disabled and cannot keep the focus, so the focus must have
    // moved on for keyboard use to continue.
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page_->isUploading(); }));
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& sent = server.requests().front();
    EXPECT_EQ(sent.part("templateFile")->data, chosen->bytes);
    EXPECT_EQ(field(sent, "name"), (chosen->title + QStringLiteral("-副本")).toUtf8());
    // Built from the values read out of the JSON, not from the chosen fixture, so sending the
    // fixture's own record would fail in the loop below. A field missing from the request reads as
    // "<missing>" and fails too.
    const TemplateUploadRequest expected = fixtureUploadRequest(fromJson);
    for (const auto& [key, value] : templateFormFields(expected)) {
        EXPECT_EQ(field(sent, key.toUtf8().constData()), value.toUtf8()) << key.toStdString();
    }
    EXPECT_EQ(page_->uploadButton()->text(), QStringLiteral("上传这份 JSON"));
    // The id counter starts at 0 for each test, so the first accepted upload gets "c1".
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已上传：c1")});
    const QList<TemplateCompatDebugLog> logs = TemplateCompatDebugStore::logs().value();
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].name, chosen->title + QStringLiteral("-副本"));
    EXPECT_EQ(logs[0].id, QStringLiteral("c1"));
    EXPECT_TRUE(logs[0].ok);
    // Layer and group are fixed words here, whichever fixture the loop above has chosen.
    EXPECT_EQ(logs[0].layer, QStringLiteral("core"));
    EXPECT_EQ(logs[0].group, QStringLiteral("core"));
    EXPECT_TRUE(logs[0].record.has_value());

    // Refused by the server: logged as failed with the server's message.
    answerUploads({chosen->title + QStringLiteral("-副本")});
    QTest::keyClick(page_->uploadButton(), Qt::Key_Space);
    // Waits for the second log entry, the last thing this part needs. The toast stays general,
    // while the server's own message is found only in the log.
    ASSERT_TRUE(spinUntil([&] { return TemplateCompatDebugStore::logs().value().size() == 2; }));
    EXPECT_EQ(toasts.last(), QStringLiteral("上传失败：检查服务端连通性"));
    const TemplateCompatDebugLog failed = TemplateCompatDebugStore::logs().value().front();
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.id.isEmpty());
    EXPECT_EQ(failed.message, QStringLiteral("名称重复"));
    EXPECT_FALSE(page_->isUploading());
}

TEST_F(TemplateCompatJsonPreviewTest, AdvancedModeEditsACopyAndUploadsTheEditedText) {
    answerUploads();
    const TemplateCompatFixture first = templateCompatFixtures().front();
    const QString opened = QString::fromUtf8(first.bytes);
    // The expected text for both modes; only an edit in the advanced mode makes the shown text
    // differ from it.
    const QString pretty = compatPrettyJson(opened);
    open(opened);

    // Copying in the read-only mode copies the re-indented text.
    press(page_->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), pretty);
    // size() counts UTF-16 units, so a Chinese character in the template counts as one and not as
    // its three UTF-8 bytes.
    EXPECT_EQ(toasts.last(),
              QStringLiteral("已复制 JSON（") + QString::number(pretty.size()) + QStringLiteral(" 字符）"));

    press(page_->advancedSwitch());
    ASSERT_TRUE(page_->isAdvanced());
    EXPECT_TRUE(page_->editor()->isVisibleTo(page_.get()));
    EXPECT_FALSE(page_->readOnlyView()->isVisibleTo(page_.get()));
    EXPECT_EQ(page_->editor()->toPlainText(), pretty);

    // An edit that breaks the JSON shows the parse error at once.
    ASSERT_TRUE(tabTo(page_->nameField(), page_->editor()));
    // Ctrl+End and Backspace remove the closing brace, the last character of the re-indented text.
    // The cursor stays there, so the "}" typed later makes the JSON whole again.
    QTest::keyClick(page_->editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(page_->editor(), Qt::Key_Backspace);
    EXPECT_EQ(page_->errorBanner()->text(), QStringLiteral("JSON 解析失败，无法上传"));
    EXPECT_TRUE(page_->errorBanner()->isVisibleTo(page_.get()));
    press(page_->uploadButton());
    EXPECT_TRUE(page_->uploadErrorBanner()->isVisibleTo(page_.get()));
    // Typing clears the upload error.
    ASSERT_TRUE(tabTo(page_->nameField(), page_->editor()));
    QTest::keyClicks(page_->editor(), QStringLiteral("}"));
    EXPECT_FALSE(page_->uploadErrorBanner()->isVisibleTo(page_.get()));
    EXPECT_FALSE(page_->errorBanner()->isVisibleTo(page_.get()));

    // Off and on again: the text the page was opened with.
    QTest::keyClick(page_->editor(), Qt::Key_Home, Qt::ControlModifier);
    // A leading space keeps the JSON valid but makes the text differ from the opened one, so a
    // kept edit would show after switching back.
    QTest::keyClicks(page_->editor(), QStringLiteral(" "));
    press(page_->advancedSwitch());
    EXPECT_FALSE(page_->isAdvanced());
    EXPECT_EQ(shownJson(), pretty);
    press(page_->advancedSwitch());
    EXPECT_EQ(page_->editor()->toPlainText(), pretty);

    // An edit that keeps the JSON valid is sent as typed, and copied as typed.
    QTest::keyClick(page_->editor(), Qt::Key_Home, Qt::ControlModifier);
    // Leading blanks are legal in JSON, so the upload is allowed. Re-indenting would drop them, so
    // finding them in the clipboard and in the request proves that the text went out as typed.
    QTest::keyClicks(page_->editor(), QStringLiteral("  "));
    const QString edited = page_->editor()->toPlainText();
    press(page_->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), edited);
    press(page_->uploadButton());
    ASSERT_TRUE(spinUntil([&] { return !page_->isUploading(); }));
    // One request in total: the earlier press with the brace missing sent nothing.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests().front().part("templateFile")->data, edited.toUtf8());
    EXPECT_EQ(field(server.requests().front(), "name"), QByteArray("模板-副本"));
}

TEST_F(TemplateCompatJsonPreviewTest, APageClosedDuringItsUploadLogsNothing) {
    answerUploads();
    open(QString::fromUtf8(templateCompatFixtures().front().bytes));
    press(page_->uploadButton());
    // Without a running upload the rest of the test would pass without proving anything.
    ASSERT_TRUE(page_->isUploading());
    page_.reset();
    // The request still reaches the server although its page is gone. Waiting for it, then for the
    // transfer to end, then for queued events gives a late callback every chance to log or toast.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(spinUntil([] { return HttpTransfer::runningCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(TemplateCompatDebugStore::logs().value().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

// Drawn by an X server: the preview of a fixture with a warning, captured from the screen
// (artifacts/template_compat_json_preview_xvfb.png).
class TemplateCompatJsonPreviewXvfb : public TemplateCompatJsonPreviewTest {};

TEST_F(TemplateCompatJsonPreviewXvfb, ThePreviewIsDrawnWithItsBannersAndText) {
    // The element starts at x 1 and is 40 wide, so it ends at 41 on paper 30 wide. Vertically it
    // ends at 11 of 20 and fits. This calls for the warning banner.
    const QString json =
        QStringLiteral(R"({"canvasInfo":{"size":{"width":30.0,"height":20.0}},"drawInfo":[{"id":"a","editType":0,)"
                       R"("size":{"width":40.0,"height":10.0},"origin":{"x":1.0,"y":1.0}}]})");
    open(json, QStringLiteral("宽元素-副本"), QStringLiteral("预设 X：横向超出纸张"));
    ASSERT_TRUE(page_->warningBanner()->isVisibleTo(page_.get()));
    // Lets pending paint events run before the screen is captured.
    QTest::qWait(0);
    const QImage shot = grabScreen(*page_);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(saveArtifact(shot, QStringLiteral(QP_ARTIFACT_DIR "/template_compat_json_preview_xvfb.png")));
    // The orange warning banner's ground and dark text are on screen.
    const auto [orange, dark] = countPixels(
        shot, [](const QColor& c) { return c == QColor(0xff, 0xf3, 0xe0); }, isDarkPixel);
    // Only lower bounds are checked, because the exact pixel counts depend on the fonts and their
    // smoothing.
    EXPECT_GT(orange, 200);
    EXPECT_GT(dark, 200);
}

}  // namespace
}  // namespace qp::test
