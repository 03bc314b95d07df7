// The uploaded-fonts page of the font picker and the "Font Management" dialog on a real label tab,
// against the account's font library on the loopback server: loads (only the newest lands), the
// current font, login first, uploads by keyboard and by synthetic drops, ticks and deletion.
#include "quillet_pro_pc/pages/edit_main/panels/font_upload_panel.h"

#include <QMimeData>
#include <QUrl>
#include <QUrlQuery>

#include "../../widgets/widget_test_support.h"
#include "editor_fixture.h"
#include "quillet_pro_pc/config/feature_toggle_hook.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_apply.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"
#include "quillet_pro_pc/utils/drop_target_guard.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"
#include "support/fuzz_replay.h"
#include "support/screen_grab.h"

namespace qp::test {
namespace {

// Drives the uploaded-fonts page and its management dialog against a loopback server whose default
// font list is built from `served` at request time, so a test changes the account by editing that
// list and causing a reload. Process-wide hooks and state are set before each test and put back
// after it. Tests act through keys or synthetic drag events, then spin the event loop until a load
// count, toast or route count shows that the asynchronous work has ended, and only then check
// rows, ticks and recorded requests.
class FontUploadPanelTest : public EditorFixture {
  protected:
    void SetUp() override {
        // Base set-up runs first and base tear-down last, so the hooks and the login below live
        // inside the editor fixture's lifetime.
        EditorFixture::SetUp();
        // The checks compare English literals such as "Uploaded Fonts (1/10)", so the language
        // must not come from the machine.
        CurrentLanguage::set(SupportedLanguage::english);
        TranslationScope::setRootViewMounted(true);
        // The build hides the upload page; these tests show it.
        containerHook<FeatureToggleHook>() = [](QStringView) { return false; };
        // The cache is static and would carry inspection results from one test into the next.
        FontFileInspector::clearSessionCache();
        login(true);
        // One valid font serves three uses: the picked file, the bytes written for drops, and the
        // body of served downloads.
        font = fixtureBytes(QStringLiteral("fonts/fuzz_corpus/mac_family.ttf"));
        serveAccount();
    }
    void TearDown() override {
        // An empty hook brings back the build's own toggles, under which the picker has no upload
        // page.
        containerHook<FeatureToggleHook>() = {};
        // One test installs a picker lambda that captures this fixture, so the hook must not
        // outlive it.
        containerHook<FontFilePickerHook>() = FontFilePickerHook::makeDefault();
        // A test that stops at a failed ASSERT can leave its dialog or "otherDialog" as drop
        // owner; the reset keeps that from refusing drops in later tests.
        DropTargetGuard::reset();
        TranslationScope::setRootViewMounted(false);
        CurrentLanguage::set(std::nullopt);
        EditorFixture::TearDown();
    }

    // A failed ASSERT here leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    void login(bool in) {
        ASSERT_TRUE(awaitSafe(in ? UserStorageService::saveCurrentUserToken(QStringLiteral("tok"))
                                 : UserStorageService::clearCurrentUserToken()));
    }
    // Listing a font does not serve its file. A test that downloads one registers the matching /f/
    // route itself, as for one.ttf and five.ttf.
    QString fileUrl(const QString& file) const { return server.baseUrl().toString() + QStringLiteral("/f/") + file; }
    // The account's fonts as the server lists them now: (id, name, file on the loopback host).
    void serveAccount() {
        // `served` is read when a request comes in, not when the route is registered, so later
        // edits show at the next load without registering again.
        server.route("GET", "/api/printer/userFont/getUserFont", [this](const RecordedRequest&) {
            QStringList list;
            for (const auto& [id, name, file] : served) {
                // Names go into the JSON unescaped, so a test name must not contain quotes or
                // backslashes. {5, "Five", "five.ttf"} gives id 5 and a path ending in
                // /f/five.ttf.
                list << QStringLiteral(R"({"id":%1,"name":"%2","fontPath":"%3"})").arg(id).arg(name, fileUrl(file));
            }
            return HttpTestResponse::json(QStringLiteral(R"({"code":200,"data":[%1]})").arg(list.join(u',')).toUtf8());
        });
    }
    // Keeps the row order, so comparing the result checks the sorting as well as the content.
    static QList<qint64> idsOf(const std::vector<FontNameItemData>& rows) {
        QList<qint64> ids;
        for (const FontNameItemData& row : rows) {
            ids << row.id;
        }
        return ids;
    }
    // Waits until the top route holds the dialog and its first load has ended. On a timeout the
    // failure is recorded and the pointer may be null, hence the ASSERT_NE in the callers.
    FontManageDialog* openDialog() {
        (void)FontManageDialog::show(&window_);
        FontManageDialog* dialog = nullptr;
        EXPECT_TRUE(spinUntil([&] {
            // Looked up again on every turn, because the route may not be on top yet when the wait
            // begins.
            dialog = RootNavigator::instance().top() ? RootNavigator::instance().top()->findChild<FontManageDialog*>()
                                                     : nullptr;
            return dialog != nullptr && !dialog->isLoading();
        }));
        return dialog;
    }
    // Focus is set explicitly because keyClick sends to the given widget whether or not it has
    // focus.
    static void key(QWidget* target, Qt::Key k) {
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, k);
    }
    // Files dragged from the desktop onto the zone: enter, then a drop (or a leave).
    static QMimeData* filesData(const QStringList& paths) {
        // The caller owns the result. Drag events keep only the pointer, so the data must outlive
        // every event sent with it.
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        data->setUrls(urls);
        return data;
    }
    // Tells whether the drag was accepted. QApplication passes a later drop or leave only to the
    // widget that accepted the enter, so this must come before drop().
    static bool dragEnter(QWidget* zone, QMimeData* data) {
        QDragEnterEvent enter(zone->rect().center(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        return enter.isAccepted();
    }
    static void drop(QWidget* zone, QMimeData* data) {
        QDropEvent event(QPointF(zone->rect().center()), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &event);
    }
    // Counts the upload requests that reached the server, which shows that a refused or ignored
    // drop sent nothing. Requests to checkFontFile are not counted.
    int uploads() const {
        int count = 0;
        for (const RecordedRequest& request : server.requests()) {
            count += request.path.endsWith(QStringLiteral("/uploadFont"));
        }
        return count;
    }

    // The order here is the order of the server's answer; the rows may be sorted differently.
    QList<std::tuple<int, QString, QString>> served;
    QByteArray font;
};

// Without catalogue categories the pages are the recent one and the upload one, and the feature
// toggle decides about the second. The static page list is checked first, then a real picker.
TEST_F(FontUploadPanelTest, ThePickerShowsTheUploadPageOnlyWhereTheFeatureIsShown) {
    EXPECT_EQ(FontSelectorDropdown::pagesOf({}).size(), 2);
    EXPECT_EQ(FontSelectorDropdown::pagesOf({})[1].id, FontNamePageConfig::kUploadId);
    containerHook<FeatureToggleHook>() = {};
    EXPECT_EQ(FontSelectorDropdown::pagesOf({}).size(), 1);
    // Shown again before the picker is built, since its second tab is looked up below.
    containerHook<FeatureToggleHook>() = [](QStringView) { return false; };

    server.route("GET", "/api/printer/font/getFontType", HttpTestResponse::json(R"({"code":200,"data":[]})"));
    FontSelectorDropdown picker([](const FontNameItemData&) {}, std::nullopt, nullptr);
    picker.show();
    // The tabs exist only after the catalogue categories have been answered, here with an empty
    // list.
    ASSERT_TRUE(spinUntil([&] { return picker.tabs() != nullptr; }));
    EXPECT_EQ(picker.tabs()->config().titles, (QStringList{"Recently", "Upload"}));
    // Pages follow the order of the titles, so index 1 is "Upload".
    auto* panel = qobject_cast<FontUploadPanel*>(picker.tabs()->pageController()->widget(1));
    ASSERT_NE(panel, nullptr);
    // Lets the panel's own request end before the picker goes out of scope.
    EXPECT_TRUE(spinUntil([&] { return !panel->isLoading(); }));
}

// Starts a slow load, overtakes it with a fast one, and checks that the late answer changes
// nothing. The rows are then marked from two sources: the selected item's font reference and the
// path given to the panel.
TEST_F(FontUploadPanelTest, OnlyTheNewestLoadLandsAndTheSelectedTextsFontIsMarked) {
    open(label(50, 30, {textItem("a", "A")}));
    // The panel reads the font reference of the selected item, so "a" has to be selected before
    // the panel is made.
    draw()->checkItemOrOutSide(item(QStringLiteral("a")));
    await(draw()->upDataFontName(false, {QStringLiteral("three.ttf")},
                                 VekFontRef::upload(QStringLiteral("three.ttf"), QStringLiteral("Three"), 3)));
    ASSERT_EQ(item(QStringLiteral("a")).textItem->fontRef->fileName, QStringLiteral("three.ttf"));
    // The first answer is slow and names another font: it arrives after the second load's.
    int asked = 0;
    server.route("GET", "/api/printer/userFont/getUserFont", [&](const RecordedRequest&) {
        ++asked;
        const QString list =
            asked == 1
                ? QStringLiteral(R"([{"id":1,"name":"Old","fontPath":"%1"}])").arg(fileUrl("old.ttf"))
                : QStringLiteral(R"([{"id":2,"name":"Two","fontPath":"%1"},{"id":3,"name":"Three","fontPath":"%2"}])")
                      .arg(fileUrl("two.ttf"), fileUrl("three.ttf"));
        HttpTestResponse response =
            HttpTestResponse::json(QStringLiteral(R"({"code":200,"data":%1})").arg(list).toUtf8());
        // The first answer is held back 400 ms and the second goes out at once, so they arrive in
        // reverse order.
        response.delay = std::chrono::milliseconds(asked == 1 ? 400 : 0);
        return response;
    });
    std::vector<FontNameItemData> chosen;
    FontUploadPanel panel([&](const FontNameItemData& row) { chosen.push_back(row); }, QStringLiteral("two.ttf"),
                          &tab());
    panel.show();
    // The second load may start only once the server has seen the first; otherwise the fast answer
    // could go to the wrong load.
    ASSERT_TRUE(spinUntil([&] { return asked == 1; }));
    notifyFontChanged();
    // Both loads must have ended, so that the overtaken answer has had its chance to replace the
    // rows.
    ASSERT_TRUE(spinUntil([&] { return panel.finishedLoads() == 2; }));
    // The server sends 2 before 3, yet 3 is listed first. The dialog test keeps 7 before 5, so the
    // larger id leads in both.
    EXPECT_EQ(idsOf(panel.rows()), (QList<qint64>{3, 2}));
    EXPECT_FALSE(panel.isLoading());
    EXPECT_FALSE(panel.tip()->isVisible());
    EXPECT_EQ(panel.countLabel()->text(), "2");
    QStringList keys;
    QList<bool> selected;
    for (FontNameItemWidget* row : panel.rowWidgets()) {
        keys << row->objectName();
        selected << row->selected();
        EXPECT_TRUE(row->isUploaded());
    }
    EXPECT_EQ(keys, (QStringList{"upload_3", "upload_2"}));
    // Three by the selected item's font reference, two as the current font path.
    EXPECT_EQ(selected, (QList<bool>{true, true}));
    // The copy keeps id 3 but names another file: the id alone does not make a match, and neither
    // does an empty path.
    FontNameItemData other = panel.rows()[0];
    other.fontPath = QStringLiteral("elsewhere.ttf");
    EXPECT_FALSE(panel.isSelectedByFontRef(other));
    other.fontPath.clear();
    EXPECT_FALSE(panel.isSelectedByFontRef(other));
}

// Follows one font from its row through the download to the text item, with a list reload in the
// middle, and then shows that a collection is downloaded but not applied.
TEST_F(FontUploadPanelTest, AChosenUploadedFontDownloadsAndGoesOnTheTextAsAnUploadReference) {
    server.route("GET", "/f/one.ttf", [this](const RecordedRequest&) {
        HttpTestResponse response = HttpTestResponse::text(font);
        // Long enough to see the row downloading and to start a reload before the file is there.
        response.delay = std::chrono::milliseconds(300);
        return response;
    });
    server.route("GET", "/f/pair.ttc",
                 HttpTestResponse::text(fixtureBytes(QStringLiteral("fonts/fuzz_corpus/ttc_first.ttc"))));
    served = {{11, QStringLiteral("One"), QStringLiteral("one.ttf")},
              {12, QStringLiteral("Pair"), QStringLiteral("pair.ttc")}};
    open(label(50, 30, {textItem("a", "A")}));
    draw()->checkItemOrOutSide(item(QStringLiteral("a")));
    std::optional<FontNameItemData> chosen;
    FontUploadPanel panel([&](const FontNameItemData& row) { chosen = row; }, std::nullopt, &tab());
    panel.show();
    ASSERT_TRUE(spinUntil([&] { return panel.finishedLoads() >= 1 && panel.rowWidgets().size() == 2; }));
    // Font 12 is listed before 11, so "One" is the second row.
    FontNameItemWidget* one = panel.rowWidgets()[1];
    ASSERT_EQ(one->row().id, 11);
    // The value is empty until the row has looked for its local file; only then does the mark tell
    // "download" from other states.
    ASSERT_TRUE(spinUntil([&] { return one->downloaded().has_value(); }));
    EXPECT_EQ(one->indicator(), "download");
    key(one, Qt::Key_Return);  // downloads the file, then reports the row
    ASSERT_TRUE(spinUntil([&] { return one->isDownloading(); }));
    // A reload meanwhile keeps the downloading row, which still reports the choice.
    notifyFontChanged();
    // The choice is reported after the download, so the file must already be in the store when it
    // arrives.
    ASSERT_TRUE(spinUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(chosen->id, 11);
    EXPECT_TRUE(QFileInfo::exists(FontFileStore::instance().fileOf(QStringLiteral("one.ttf"))));
    EXPECT_EQ(await(FontApply::applyFont(labelTab_, *chosen)), FontApplyResult::ok);
    const DrawAttributeItem text = item(QStringLiteral("a"));
    ASSERT_TRUE(text.textItem->fontRef.has_value());
    EXPECT_EQ(text.textItem->fontRef->source, VekFontSource::upload);
    EXPECT_EQ(text.textItem->fontRef->fileName, QStringLiteral("one.ttf"));
    EXPECT_EQ(text.textItem->fontRef->id, 11);
    // An uploaded font is loaded by its bare file name, not by the server address it came from.
    EXPECT_EQ(text.textItem->fontLoadPaths(), QStringList{QStringLiteral("one.ttf")});

    // A collection downloads but is not a font the text engine takes.
    ASSERT_TRUE(spinUntil([&] { return panel.rowWidgets().size() == 2; }));
    FontNameItemData pair = panel.rows()[0];
    ASSERT_EQ(pair.id, 12);
    ASSERT_TRUE(await(FontUploadManager::instance().downloadFont(pair)));
    EXPECT_EQ(await(FontApply::applyFont(labelTab_, pair)), FontApplyResult::unsupported);
    // An unsupported font leaves the text with the font it had.
    EXPECT_EQ(item(QStringLiteral("a")).textItem->fontRef->fileName, QStringLiteral("one.ttf"));
}

// A logged-out load still counts as finished, but ends with a tip and no rows. Closing the login
// dialog without logging in must lead to one more load and not to the management dialog.
TEST_F(FontUploadPanelTest, LoggedOutTheEntryAsksForLoginAndOpensNothingWhenItIsClosed) {
    login(false);
    FontUploadPanel panel([](const FontNameItemData&) {}, std::nullopt, nullptr, &window_);
    panel.resize(300, 300);
    panel.show();
    ASSERT_TRUE(spinUntil([&] { return panel.finishedLoads() == 1; }));
    EXPECT_TRUE(panel.tip()->isVisible());
    EXPECT_EQ(panel.tip()->text(), "Log in to use uploaded fonts");
    EXPECT_TRUE(panel.rows().empty());
    // The entry is a named Tab stop; Space opens the login dialog first.
    QWidget* entry = panel.manageEntry();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(entry)->text(QAccessible::Name), "Font Management");
    EXPECT_TRUE(entry->focusPolicy() & Qt::TabFocus);
    key(entry, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().routes().size() == 1; }));
    RootNavigator::instance().popUntilFirst();
    // Going back from the login dialog loads the list again, which makes the second finished load.
    ASSERT_TRUE(spinUntil([&] { return panel.finishedLoads() == 2; }));
    EXPECT_TRUE(RootNavigator::instance().routes().empty());
    // The management dialog owns drops while open, so having no owner confirms that it never
    // opened.
    EXPECT_FALSE(DropTargetGuard::activeOwner().value().has_value());
}

// Runs a whole session in one dialog: upload, ticking by each route, then deletion. The server
// handlers edit `served`, so the reload after each action shows its effect.
TEST_F(FontUploadPanelTest, ThePickedFontUploadsAndTickedFontsAreDeletedByKeyboard) {
    served = {{5, QStringLiteral("Five"), QStringLiteral("five.ttf")}};
    server.route("GET", "/api/printer/userFont/checkFontFile", HttpTestResponse::json(R"({"code":200,"data":{}})"));
    server.route("POST", "/api/printer/userFont/uploadFont", [this](const RecordedRequest&) {
        // Added when the upload arrives, so the list loaded afterwards holds the new font.
        served.prepend({7, QStringLiteral("Mac Family"), QStringLiteral("seven.ttf")});
        return HttpTestResponse::json(
            QStringLiteral(R"({"code":200,"data":{"id":7,"name":"Mac Family","fontPath":"%1"}})")
                .arg(fileUrl("seven.ttf"))
                .toUtf8());
    });
    QList<QByteArray> deleted;
    server.route("POST", "/api/printer/userFont/deleteUserFont", [&](const RecordedRequest& request) {
        // The query is kept to check which ids were sent, and the emptied list makes the following
        // reload show no rows.
        deleted << request.query;
        served.clear();
        return HttpTestResponse::json(R"({"code":200})");
    });
    // Takes the place of the system file dialog, which a test could not answer.
    containerHook<FontFilePickerHook>() = [this]() -> QCoro::Task<std::optional<PickedFontFile>> {
        co_return PickedFontFile{QStringLiteral("mine.ttf"), font};
    };
    FontManageDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), "Font Management");
    EXPECT_EQ(DropTargetGuard::activeOwner().value(), std::optional<QString>(FontManageDialog::kDropOwner));
    EXPECT_EQ(dialog->usageLabel()->text(), "Uploaded Fonts (1/10)");
    EXPECT_FALSE(dialog->deleteButton()->isButtonEnabled());

    key(dialog->uploadZone(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return toastText() == "Font imported successfully" && dialog->rows().size() == 2; }));
    // The toast and the new row can appear before the busy state ends, so that is awaited
    // separately.
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy() && !dialog->isLoading(); }));
    EXPECT_EQ(idsOf(dialog->rows()), (QList<qint64>{7, 5}));
    EXPECT_EQ(dialog->usageLabel()->text(), "Uploaded Fonts (2/10)");
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    ASSERT_EQ(uploads(), 1);

    // Ticks by Space: one row, then all, then none; the row itself toggles too.
    auto* tick = dialog->findChild<ExcelCheckbox*>(QStringLiteral("manage_tick_7"));
    ASSERT_NE(tick, nullptr);
    key(tick, Qt::Key_Space);
    EXPECT_EQ(dialog->ticked(), QSet<qint64>{7});
    EXPECT_TRUE(dialog->deleteButton()->isButtonEnabled());
    // One tick out of two rows is not "all"; the box turns on only when every row is ticked.
    EXPECT_FALSE(dialog->selectAllBox()->isChecked());
    key(dialog->selectAllBox(), Qt::Key_Space);
    EXPECT_EQ(dialog->ticked(), (QSet<qint64>{5, 7}));
    EXPECT_TRUE(dialog->selectAllBox()->isChecked());
    key(dialog->selectAllBox(), Qt::Key_Space);
    EXPECT_TRUE(dialog->ticked().isEmpty());
    auto* five = dialog->findChild<FontNameItemWidget*>(QStringLiteral("manage_5"));
    ASSERT_NE(five, nullptr);
    EXPECT_FALSE(five->selected());
    ASSERT_TRUE(spinUntil([&] { return five->downloaded().has_value(); }));
    // Registered only now, before the row needs the file; its earlier check found none locally.
    server.route("GET", "/f/five.ttf", HttpTestResponse::text(font));
    key(five, Qt::Key_Return);  // downloads the missing file first, then ticks
    ASSERT_TRUE(spinUntil([&] { return dialog->ticked() == QSet<qint64>{5}; }));
    // With only 5 ticked, the box ticks the rest instead of clearing, so both fonts go to the
    // deletion.
    key(dialog->selectAllBox(), Qt::Key_Space);

    key(dialog->deleteButton(), Qt::Key_Space);
    // Two routes are the dialog and its confirmation; nothing is sent until the confirmation's own
    // button is pressed.
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().routes().size() == 2; }));
    auto* confirm = RootNavigator::instance().top()->findChild<AppButton*>(QStringLiteral("deleteButton"));
    ASSERT_NE(confirm, nullptr);
    key(confirm, Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return toastText() == "Deleted" && dialog->rows().empty(); }));
    ASSERT_EQ(deleted.size(), 1);
    // Decoded fully because the comma may be percent-encoded. The ids come in row order, 7 before
    // 5, although ticks are kept in an unordered set.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(deleted[0])).queryItemValue(QStringLiteral("idList"), QUrl::FullyDecoded),
              "7,5");
    EXPECT_TRUE(dialog->ticked().isEmpty());
    // With no rows there is nothing to select, so the box is disabled and not merely cleared.
    EXPECT_FALSE(dialog->selectAllBox()->isEnabled());

    RootNavigator::instance().popUntilFirst();
    // Closing the dialog has to give up the drop ownership, or other drop zones would stay
    // blocked.
    ASSERT_TRUE(spinUntil([] { return !DropTargetGuard::activeOwner().value().has_value(); }));
}

TEST_F(FontUploadPanelTest, TheUsageBarTextsFitInLongerLanguages) {
    served = {{5, QStringLiteral("Five"), QStringLiteral("five.ttf")}};
    FontManageDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Kept to prove that the language really changed; without it the overflow checks could pass on
    // English text.
    const QString english = dialog->usageLabel()->text();
    inLongerLanguages([&](const std::string& name) {
        EXPECT_NE(dialog->usageLabel()->text(), english) << name;
        EXPECT_EQ(PDialog::shownTitle(RootNavigator::instance().top()), translate(QStringLiteral("Font Management")))
            << name;
        EXPECT_EQ(overflowingLabels(dialog), QStringList()) << name;
        EXPECT_EQ(overflowingButtons(dialog), QStringList()) << name;
    });
    RootNavigator::instance().popUntilFirst();
    ASSERT_TRUE(spinUntil([] { return !DropTargetGuard::activeOwner().value().has_value(); }));
}

// Sends synthetic drags through the zone's states in turn: refused file, highlight and leave,
// upload, busy, and owned by another dialog. The upload count shows which drops had an effect.
TEST_F(FontUploadPanelTest, DropsUploadTheFirstFileOnlyAndAreRefusedWhileBusyOrOwnedElsewhere) {
    server.route("GET", "/api/printer/userFont/checkFontFile", HttpTestResponse::json(R"({"code":200,"data":{}})"));
    server.route("POST", "/api/printer/userFont/uploadFont", [this](const RecordedRequest&) {
        served.prepend({8, QStringLiteral("Mac Family"), QStringLiteral("eight.ttf")});
        HttpTestResponse response = HttpTestResponse::json(
            QStringLiteral(R"({"code":200,"data":{"id":8,"fontPath":"%1"}})").arg(fileUrl("eight.ttf")).toUtf8());
        // Keeps the dialog busy long enough for a second drop and a key press to land during the
        // upload.
        response.delay = std::chrono::milliseconds(200);
        return response;
    });
    const QString first = dir_.filePath(QStringLiteral("first.ttf"));
    const QString woff = dir_.filePath(QStringLiteral("second.woff"));
    writeFile(first, font);
    // The same valid bytes as first.ttf under another extension, so the refusal can only come from
    // the file name.
    writeFile(woff, font);
    FontManageDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    FontUploadZone* zone = dialog->uploadZone();

    // A refused file: its message, and no upload.
    std::unique_ptr<QMimeData> refused(filesData({woff}));
    // Even an unsupported file is accepted while dragging; its type is judged on the drop, where
    // the message can be shown.
    ASSERT_TRUE(dragEnter(zone, refused.get()));
    drop(zone, refused.get());
    ASSERT_TRUE(spinUntil([&] { return toastText() == "Only ttf, otf and ttc font files are supported"; }));
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy(); }));
    EXPECT_EQ(uploads(), 0);

    // Dragging highlights the zone; leaving clears it.
    std::unique_ptr<QMimeData> three(filesData({first, woff, woff}));
    ASSERT_TRUE(dragEnter(zone, three.get()));
    EXPECT_TRUE(dialog->isDragging());
    EXPECT_EQ(zone->title()->text(), translate(QStringLiteral("释放文件进行上传")));
    QDragLeaveEvent leave;
    QApplication::sendEvent(zone, &leave);
    EXPECT_FALSE(dialog->isDragging());
    EXPECT_EQ(zone->title()->text(), "Click or drag a font file here");

    // Three files: the first is uploaded; a drop meanwhile only clears the highlight.
    ASSERT_TRUE(dragEnter(zone, three.get()));
    drop(zone, three.get());
    ASSERT_TRUE(spinUntil([&] { return dialog->isBusy(); }));
    EXPECT_TRUE(SmartDialog::isLoadingShown());
    // The zone still accepts the drag while busy but shows no highlight, and the drop that follows
    // uploads nothing.
    EXPECT_TRUE(dragEnter(zone, three.get()));
    EXPECT_FALSE(dialog->isDragging());  // not while busy
    drop(zone, three.get());
    key(zone, Qt::Key_Space);  // a click does nothing while busy either
    ASSERT_TRUE(spinUntil([&] { return !dialog->isBusy() && idsOf(dialog->rows()) == QList<qint64>{8}; }));
    // Two drops of three files and a key press made one request.
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(toastText(), "Font imported successfully");
    EXPECT_FALSE(SmartDialog::isLoadingShown());

    // Another owner of drops keeps this zone from taking them until it releases them.
    const std::function<void()> release = DropTargetGuard::push(QStringLiteral("otherDialog"));
    EXPECT_FALSE(dragEnter(zone, three.get()));
    release();
    EXPECT_TRUE(dragEnter(zone, three.get()));
}

// Covers the ticks that must go, those of fonts no longer listed, and the ticks that must stay
// after a failed delete so that the user can try again.
TEST_F(FontUploadPanelTest, ATickWithoutItsFontIsDroppedAndAFailedDeleteKeepsTheTicks) {
    served = {{5, QStringLiteral("Five"), QStringLiteral("five.ttf")},
              {6, QStringLiteral("Six"), QStringLiteral("six.ttf")}};
    server.route("POST", "/api/printer/userFont/deleteUserFont", HttpTestResponse::json(R"({"code":500})"));
    FontManageDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->toggleAll();
    EXPECT_EQ(dialog->ticked(), (QSet<qint64>{5, 6}));

    // Font 6 was removed from the account elsewhere.
    served.removeLast();
    await(dialog->reload());
    // Pruned on reload, so a later delete does not send an id that the account no longer has.
    EXPECT_EQ(dialog->ticked(), QSet<qint64>{5});
    EXPECT_TRUE(dialog->selectAllBox()->isChecked());

    // Held instead of awaited: it waits for the confirmation, which this same test has to press
    // below.
    auto deleting = dialog->deleteSelected();
    ASSERT_TRUE(spinUntil([] { return RootNavigator::instance().routes().size() == 2; }));
    key(RootNavigator::instance().top()->findChild<AppButton*>(QStringLiteral("deleteButton")), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return toastText() == "Delete failed"; }));
    EXPECT_EQ(dialog->ticked(), QSet<qint64>{5});
    EXPECT_EQ(idsOf(dialog->rows()), QList<qint64>{5});

    // Cancelling the file dialog shows neither a toast nor the overlay.
    clearToast();
    // No value means that the user closed the file dialog without picking.
    containerHook<FontFilePickerHook>() = []() -> QCoro::Task<std::optional<PickedFontFile>> {
        co_return std::nullopt;
    };
    await(dialog->pick());
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    EXPECT_FALSE(dialog->isBusy());
}

// Drawn by an X server: the dialog with two fonts, one ticked, captured from the screen
// (artifacts/font_manage_xvfb.png).
class FontManageXvfb : public FontUploadPanelTest {};

// Checks by pixel counts that the zone, ticks and button really reach the screen, and keeps the
// capture as an artifact.
TEST_F(FontManageXvfb, TheDialogIsDrawnWithItsZoneUsageAndTicks) {
    served = {{5, QStringLiteral("Five"), QStringLiteral("five.ttf")},
              {6, QStringLiteral("Six"), QStringLiteral("six.ttf")}};
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    FontManageDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->toggleSelection(6);
    // Each row's mark depends on its file check, so the capture waits until both checks have
    // answered.
    ASSERT_TRUE(spinUntil([&] {
        const QList<FontNameItemWidget*> rows = dialog->rowWidgets();
        return rows.size() == 2 && std::all_of(rows.begin(), rows.end(),
                                               [](FontNameItemWidget* row) { return row->downloaded().has_value(); });
    }));
    // "Delete" turns red once a font is ticked (its colour eases in).
    ASSERT_TRUE(spinUntil([&] { return dialog->deleteButton()->groundColor() == QColor::fromRgba(0xFFFF4D4D); }));
    QApplication::processEvents();
    const QImage shot = grabScreen(window_);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(saveArtifact(shot, QStringLiteral(QP_ARTIFACT_DIR "/font_manage_xvfb.png")));
    // The ticked font's green tick and the red "Delete" button are on screen, with dark text.
    const auto [green, red, dark] = countPixels(
        shot, [](const QColor& c) { return c.green() > 150 && c.red() < 90 && c.blue() < 140; },
        [](const QColor& c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; }, isDarkPixel);
    EXPECT_GT(green, 20);
    EXPECT_GT(red, 200);
    EXPECT_GT(dark, 200);
}

}  // namespace
}  // namespace qp::test
