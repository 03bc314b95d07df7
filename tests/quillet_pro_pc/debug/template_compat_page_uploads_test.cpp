// The lab's fixture list uploading through the template service to the loopback server: batches with
// their progress and disabled controls, single uploads and their toasts, a page closed while an upload
// runs, and the JSON preview of a fixture pushed over the list, all by keyboard.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/core/network/http_transfer.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"
#include "template_compat_lab_fixture.h"

namespace qp::test {
namespace {

// Puts the fixture list page into a navigator, presses its controls by keyboard and follows each
// upload from the page to the loopback server and back into the log and the toasts. Batches and
// single uploads run in the event loop, so tests wait for batchRunning() or uploadingId() to clear
// before they compare results. The page replaces a tile's upload button with a progress display
// while that tile is sending, so its entry among the buttons may be null. Buttons are therefore
// fetched from the page again at each use.
class TemplateCompatPageUploadsTest : public TemplateCompatLabFixture {
  protected:
    void SetUp() override {
        // The base set-up installs the lab configuration, which has to be in place before the page
        // is built.
        TemplateCompatLabFixture::SetUp();
        navigator_ = std::make_unique<PageNavigator>();
        navigator_->push([this](const PageContext&) -> QWidget* {
            page_ = new TemplateCompatDebugPage;
            return page_;
        });
        showPage(navigator_.get());
        fixtures_ = templateCompatFixtures();
    }
    void TearDown() override {
        // The pages go first, while the configuration and the server still exist. For the test
        // that has already closed the navigator this does nothing.
        navigator_.reset();
        TemplateCompatLabFixture::TearDown();
    }

    // For use outside a batch only: tabbing starts at the select-core button, which a batch
    // disables.
    void press(QWidget* target) {
        ASSERT_TRUE(tabTo(page_->selectCoreButton(), target)) << target->accessibleName().toStdString();
        QTest::keyClick(target, Qt::Key_Space);
    }
    // Gives -1 for an id that is not in the list, including the empty id, so callers must check
    // before indexing.
    qsizetype indexOf(const QString& id) const {
        for (qsizetype i = 0; i < fixtures_.size(); ++i) {
            if (fixtures_[i].id == id) {
                return i;
            }
        }
        return -1;
    }
    // Every control a batch disables.
    QList<QWidget*> batchControls() const {
        // Collected anew at each call, since the page may have rebuilt its tiles. The log button
        // is left out because it stays enabled during a batch.
        QList<QWidget*> all{page_->selectCoreButton(), page_->selectExtendedButton(), page_->clearButton(),
                            page_->selectAllBox(),     page_->uploadSelectedButton(), page_->uploadAllButton(),
                            page_->newCustomButton()};
        for (QCheckBox* box : page_->tileBoxes()) {
            all.append(box);
        }
        for (QPushButton* send : page_->tileUploadButtons()) {
            // Null stands for the tile that is uploading and has no button at the moment.
            if (send) {
                all.append(send);
            }
        }
        return all;
    }
    // Returns names rather than a count, so a failed comparison says which control was left
    // enabled.
    QStringList enabledControls() const {
        QStringList names;
        for (QWidget* control : batchControls()) {
            if (control->isEnabled()) {
                names << control->accessibleName();
            }
        }
        return names;
    }
    QStringList logNames() const {
        QStringList names;
        for (const TemplateCompatDebugLog& entry : TemplateCompatDebugStore::logs().value()) {
            // An entry reads "<name> ok c1" or "<name> failed", which lets one list comparison
            // check order, outcome and id together.
            names << entry.name + (entry.ok ? QStringLiteral(" ok ") + entry.id : QStringLiteral(" failed"));
        }
        return names;
    }

    std::unique_ptr<PageNavigator> navigator_;
    // Borrowed from the navigator and not to be used once navigator_ is reset.
    TemplateCompatDebugPage* page_ = nullptr;
    QList<TemplateCompatFixture> fixtures_;
};

TEST_F(TemplateCompatPageUploadsTest, ABatchDisablesEveryControlShowsItsProgressAndLogsEachFixture) {
    const qsizetype broken = indexOf(QStringLiteral("12"));
    // Greater than 0 and not merely found: the test needs this fixture to come after the first one
    // in the catalogue.
    ASSERT_GT(broken, 0);
    // The first upload of the batch is refused, so the second shows that the batch goes on after a
    // failure. A refusal uses up no id, which is why the second upload gets "c1".
    answerUploads({fixtures_[0].title});
    EXPECT_EQ(page_->uploadSelectedButton()->text(), QStringLiteral("上传选中（0）"));
    EXPECT_FALSE(page_->uploadSelectedButton()->isEnabled());
    EXPECT_FALSE(page_->selectAllBox()->isChecked());
    EXPECT_EQ(page_->uploadAllButton()->text(), QStringLiteral("一键上传全部（21）"));
    EXPECT_TRUE(page_->uploadAllButton()->isEnabled());
    EXPECT_EQ(page_->logButton()->text(), QStringLiteral("上传记录"));

    // Ticked in reverse order, so that the requests can show that the catalogue and not the order
    // of selection decides.
    press(page_->tileBoxes()[broken]);
    press(page_->tileBoxes()[0]);
    EXPECT_EQ(page_->uploadSelectedButton()->text(), QStringLiteral("上传选中（2）"));
    EXPECT_TRUE(page_->uploadSelectedButton()->isEnabled());

    // What the page shows whenever the server receives an upload.
    struct Seen {
        QString progress;
        QStringList enabled;
        bool busyTile = false;
    };
    QList<Seen> seen;
    // The state has to be recorded while each upload is running, since afterwards the progress is
    // gone and the controls are enabled again. The page is the connection's context, so the
    // connection ends with it.
    QObject::connect(&server, &HttpTestServer::requestReceived, page_, [&](int) {
        // With no upload running the id is empty and the index -1, which makes busyTile false
        // instead of indexing out of range.
        const qsizetype inFlight = indexOf(page_->uploadingId().value_or(QString()));
        seen.append({page_->progressLabel() ? page_->progressLabel()->text() : QString(), enabledControls(),
                     inFlight >= 0 && page_->tileUploadButtons()[inFlight] == nullptr});
    });
    press(page_->uploadSelectedButton());
    EXPECT_TRUE(page_->batchRunning());
    EXPECT_TRUE(page_->logButton()->isEnabled());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page_->batchRunning(); }));

    ASSERT_EQ(seen.size(), 2);
    // The number counts the upload now running, not those finished: the first request arrives at
    // 1/2, the second at 2/2.
    EXPECT_EQ(seen[0].progress, QStringLiteral("上传中 1/2"));
    EXPECT_EQ(seen[1].progress, QStringLiteral("上传中 2/2"));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.enabled, QStringList()) << s.progress.toStdString();
        EXPECT_TRUE(s.busyTile) << s.progress.toStdString();
    }
    EXPECT_EQ(page_->progressLabel(), nullptr);
    // In catalogue order; the broken bytes of "12" go out unchanged.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(field(server.requests()[0], "name"), fixtures_[0].title.toUtf8());
    const RecordedRequest& twelve = server.requests()[1];
    EXPECT_EQ(twelve.part("templateFile")->data, fixtures_[broken].bytes);
    // The form is filled in even though the template bytes cannot be parsed, here with shape type
    // 2 and an unknown writer.
    EXPECT_EQ(field(twelve, "shapeType"), QByteArray("2"));
    EXPECT_EQ(field(twelve, "writerApp"), QByteArray("unknown"));
    // Newest first; the refused one is only logged.
    EXPECT_EQ(logNames(), (QStringList{fixtures_[broken].title + QStringLiteral(" ok c1"),
                                       fixtures_[0].title + QStringLiteral(" failed")}));
    // Index 1 is the older of the two entries, the refused upload.
    const TemplateCompatDebugLog& first = TemplateCompatDebugStore::logs().value()[1];
    EXPECT_EQ(first.layer, QStringLiteral("core"));
    EXPECT_EQ(first.group, fixtures_[0].group);
    EXPECT_EQ(first.message, QStringLiteral("名称重复"));
    // A batch gives one closing toast, and the refusal inside it gets none of its own.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("批量上传完成")});
    EXPECT_EQ(page_->logButton()->text(), QStringLiteral("上传记录（2）"));
    EXPECT_TRUE(page_->uploadAllButton()->isEnabled());
    EXPECT_EQ(page_->selectedIds().size(), 2) << "the selection stays";
    EXPECT_TRUE(page_->tileBoxes()[0]->isChecked());
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

TEST_F(TemplateCompatPageUploadsTest, UploadAllSendsEveryFixtureOnce) {
    answerUploads();
    // The wait below measures progress as requests plus log entries. Each upload adds one of both,
    // so the sum climbs from 0 to 42 for 21 fixtures.
    press(page_->uploadAllButton());
    // Twenty-one uploads one after the other, each redrawing the page: on a busy machine the batch takes
    // as long as it takes, but it fails when no upload went out or came back for a while.
    ASSERT_TRUE(spinWhileProgressing(
        [&] { return !page_->batchRunning(); },
        [&] { return qsizetype(server.requests().size()) + TemplateCompatDebugStore::logs().value().size(); },
        std::chrono::seconds(20)));
    QStringList sent;
    for (const RecordedRequest& request : server.requests()) {
        sent << QString::fromUtf8(field(request, "name"));
    }
    QStringList titles;
    for (const TemplateCompatFixture& fixture : fixtures_) {
        titles << fixture.title;
    }
    // Comparing the whole lists catches a missing, a repeated and a misplaced upload alike.
    EXPECT_EQ(sent, titles);
    EXPECT_EQ(TemplateCompatDebugStore::logs().value().size(), 21);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("批量上传完成")});
}

TEST_F(TemplateCompatPageUploadsTest, ASingleUploadToastsItsOutcomeAndNothingAfterThePageClosed) {
    const TemplateCompatFixture refused = fixtures_[11];
    answerUploads({refused.title});
    press(page_->tileUploadButtons()[11]);
    // uploadingId() is optional and equals the id only while an upload is running.
    EXPECT_EQ(page_->uploadingId(), refused.id);
    EXPECT_EQ(page_->tileUploadButtons()[11], nullptr) << "the tile shows its progress";
    // The busy tile has no button and the others are disabled, so a second single upload cannot
    // start meanwhile.
    for (QPushButton* send : page_->tileUploadButtons()) {
        EXPECT_TRUE(!send || !send->isEnabled());
    }
    EXPECT_FALSE(page_->batchRunning());
    EXPECT_TRUE(page_->uploadAllButton()->isEnabled()) << "a batch may start meanwhile";
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !page_->uploadingId(); }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("上传失败：") + refused.title});
    // A refused single upload is both logged and toasted, unlike a refusal within a batch.
    EXPECT_EQ(logNames(), QStringList{refused.title + QStringLiteral(" failed")});

    press(page_->tileUploadButtons()[0]);
    ASSERT_TRUE(spinUntil([&] { return !page_->uploadingId(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("已上传：c1"));
    EXPECT_EQ(page_->logButton()->text(), QStringLiteral("上传记录（2）"));

    // Closed while the answer is on its way: nothing is logged or shown.
    press(page_->tileUploadButtons()[1]);
    // Destroys the page with its upload under way. From here on page_ must not be touched, so the
    // checks use only the server, the log and the toasts.
    navigator_.reset();
    // Three requests: the refused one, the accepted one and the one whose page has just been
    // closed.
    ASSERT_TRUE(server.waitForRequests(3));
    ASSERT_TRUE(spinUntil([] { return HttpTransfer::runningCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(TemplateCompatDebugStore::logs().value().size(), 2);
    EXPECT_EQ(toasts.size(), 2);
}

TEST_F(TemplateCompatPageUploadsTest, AFixturePreviewOpensOverTheListWithItsNameAndHint) {
    answerUploads();
    const qsizetype broken = indexOf(QStringLiteral("12"));
    const TemplateCompatFixture& twelve = fixtures_[broken];
    press(page_->tilePreviewButtons()[broken]);
    // The cast gives null if the list is still on top, so it also checks that a preview was
    // pushed.
    auto* preview = qobject_cast<TemplateCompatJsonPreviewPage*>(navigator_->currentWidget());
    ASSERT_NE(preview, nullptr);
    // The raw bytes can be compared directly because this fixture does not parse and is shown
    // unchanged; a valid one would be re-indented.
    EXPECT_EQ(preview->readOnlyView()->toPlainText().toUtf8(), twelve.bytes);
    EXPECT_EQ(preview->nameField()->text(), twelve.title + QStringLiteral("-副本"));
    QString hint = QStringLiteral("预设 12：") + twelve.expected;
    // The note is optional; when there is one it follows the expected outcome in full-width
    // brackets.
    if (!twelve.note.isEmpty()) {
        hint += QStringLiteral("（") + twelve.note + QStringLiteral("）");
    }
    EXPECT_TRUE(shownTexts(preview).contains(hint)) << shownTexts(preview).join(QLatin1Char('|')).toStdString();
    // The focus is set directly because press() starts from the list page, which the preview now
    // covers.
    preview->uploadButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(preview->uploadButton(), Qt::Key_Space);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("JSON 解析失败，无法上传")});
    EXPECT_TRUE(server.requests().empty());

    // Bytes that are no UTF-8 text cannot be previewed.
    navigator_->pop();
    ASSERT_EQ(navigator_->currentWidget(), page_);
    TemplateCompatFixture unreadable = twelve;
    unreadable.id = QStringLiteral("X1");
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so the text cannot be decoded although
    // its frame looks like JSON.
    unreadable.bytes = QByteArray("{\"a\":\"\xff\xfe\"}");
    // Called directly, since this made-up fixture is not in the catalogue and has no tile to
    // press.
    page_->previewFixture(unreadable);
    EXPECT_EQ(toasts.last(), QStringLiteral("预设 X1 不是可读文本"));
    EXPECT_EQ(navigator_->currentWidget(), page_);
}

}  // namespace
}  // namespace qp::test
