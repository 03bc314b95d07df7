// Uploading the user's own fonts against the loopback font library: the naming and format rules, the
// quota, the order of the refusals (none of which reaches the server), the upload with its local
// file and row, the id found afterwards, duplicates, the picker, and deletion.
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "font_account_fixture.h"

namespace qp::test {
namespace {

TEST(FontUploadPolicy, NamesExtensionsAndRows) {
    // Only a dot in the last path part counts, after either kind of slash: "dir.v2/font" and
    // "C:\f.d\n" have no extension. A trailing dot gives none either, and letters are lowered.
    const QList<std::pair<QString, QString>> extensions{
        {"FONT.TTF", ".ttf"}, {"x.OTF", ".otf"}, {"a.ttc", ".ttc"},   {"font.woff", ".woff"},
        {"font", ""},         {"a.", ""},        {"dir.v2/font", ""}, {"C:\\f.d\\n", ""},
    };
    for (const auto& [name, extension] : extensions) {
        EXPECT_EQ(FontUploadPolicy::extensionOf(name), extension) << name.toStdString();
        // .woff is read as an extension but is not among those accepted for upload.
        EXPECT_EQ(FontUploadPolicy::isUploadSupportExt(name),
                  extension == u".ttf" || extension == u".otf" || extension == u".ttc");
    }
    // FIPS 180-4 test vector.
    EXPECT_EQ(FontUploadPolicy::sha256OfBytes("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The stored name depends on the bytes and the extension only, so the same font picked under
    // another name maps to the same file. Without an extension, .ttf is assumed.
    EXPECT_EQ(FontUploadPolicy::buildFontFileName("abc", QStringLiteral("x.OTF")),
              FontUploadPolicy::sha256OfBytes("abc") + QStringLiteral(".otf"));
    EXPECT_EQ(FontUploadPolicy::buildFontFileName("abc", QStringLiteral("noext")),
              FontUploadPolicy::sha256OfBytes("abc") + QStringLiteral(".ttf"));
    // Each of the nine characters that are refused in file names becomes one underscore, so runs
    // of them are not shortened.
    EXPECT_EQ(FontUploadPolicy::safeFontName(QStringLiteral("A/B:C*?\"<>|\\")), QStringLiteral("A_B_C_______"));

    const QString sha = FontUploadPolicy::sha256OfBytes("abc");
    FontNameItemData catalogue;
    catalogue.id = 7;
    catalogue.fontPath = QStringLiteral("https://h/f/Cat.ttf");
    FontNameItemData plainFile = catalogue;
    // Same id 7 as the catalogue row; only the path differs. A plain file name marks an upload, a
    // URL does not.
    plainFile.fontPath = QStringLiteral("Local.ttf");
    // Id 0 is a font saved here that the server has not numbered yet, and it counts as uploaded;
    // id -1 does not, though its row has the same sha.
    const QList<std::pair<FontNameItemData, bool>> rows{
        {uploadedRow(0, sha), true}, {uploadedRow(-1, sha), false}, {catalogue, false},
        {plainFile, true},           {FontNameItemData{}, false},
    };
    for (const auto& [row, uploaded] : rows) {
        EXPECT_EQ(FontUploadManager::isUploadFont(row), uploaded) << row.toString().toStdString();
    }
}

TEST(FontUploadPolicy, QuotaCountsLocalUploadsAndAccountFontsHeldNowhere) {
    const QString sha = FontUploadPolicy::sha256OfBytes("abc");
    std::vector<FontNameItemData> rows;
    for (int i = 0; i < 10; ++i) {
        rows.push_back(uploadedRow(100 + i, sha));
    }
    // Built from the same account list the other tests serve, with ids from 100 on, matching the
    // ten local rows above.
    const QList<FontInfoUser> same = [] {
        QList<FontInfoUser> fonts;
        for (const Json& f : Json::parse(accountList(10).toStdString())) {
            fonts << FontInfoUser::fromJson(f);
        }
        return fonts;
    }();
    // The quota is a union, not a sum: ten local rows and the same ten account fonts use 10
    // places, not 20. Either side alone is counted in full, as the next two lines show.
    EXPECT_EQ(FontUploadManager::usedUploadQuota(rows, same), 10);
    EXPECT_EQ(FontUploadManager::usedUploadQuota({}, same), 10);
    EXPECT_EQ(FontUploadManager::usedUploadQuota(std::vector<FontNameItemData>(rows.begin(), rows.begin() + 3), {}), 3);
    // A local row found by URL holds the account font too; the same id twice counts once.
    std::vector<FontNameItemData> byUrl{uploadedRow(1, sha)};
    byUrl[0].fontImage = QStringLiteral("https://h/f/100.ttf");
    // Takes fonts 100 and 101, then 101 again. The local row covers 100 by its URL and 101 counts
    // once, which gives 1 + 1 = 2.
    QList<FontInfoUser> twice = same.mid(0, 2);
    twice << same[1];
    EXPECT_EQ(FontUploadManager::usedUploadQuota(byUrl, twice), 2);

    CheckFontFileResult check;
    check.needUpload = false;
    // The query and fragment are ignored when URLs are compared, so this finds font 101.
    check.fontPath = QStringLiteral("https://h/f/101.ttf?v=3#x");
    EXPECT_EQ(FontCloudDedup::matchCloudFile(check, same)->id, 101);
    // Without a path the file id is what remains to match on, and no listed font has 5.
    check.fontPath.reset();
    check.fontFileId = 5;
    EXPECT_EQ(FontCloudDedup::matchCloudFile(check, same), std::nullopt);
    // When the server asks for an upload there is no match, even though the path now set is
    // exactly that of font 101.
    check.needUpload = true;
    check.fontPath = QStringLiteral("https://h/f/101.ttf");
    EXPECT_EQ(FontCloudDedup::matchCloudFile(check, same), std::nullopt);
}

TEST(FontUploadStrings, MessagesOfResults) {
    CurrentLanguage::set(SupportedLanguage::english);
    TranslationScope::setRootViewMounted(true);
    // Language and mounted state are shared by the whole process, so they are put back however the
    // test ends.
    const auto restore = qScopeGuard([] {
        TranslationScope::setRootViewMounted(false);
        CurrentLanguage::set(std::nullopt);
    });
    EXPECT_EQ(FontUploadStrings::ofResult(FontUploadResult::offline),
              translate(QStringLiteral("Network error, please check and retry")));
    // Two causes share one message: the user is not told whether reading or sending failed.
    for (const FontUploadResult failed : {FontUploadResult::networkError, FontUploadResult::readBytesFailed}) {
        EXPECT_EQ(FontUploadStrings::ofResult(failed), translate(QStringLiteral("Font upload failed")));
    }
    // A cancelled pick has no message at all, since the user closed the picker on purpose.
    EXPECT_EQ(FontUploadStrings::ofResult(FontUploadResult::cancelled), QString());
    EXPECT_EQ(FontUploadStrings::uploadedFontCountText(3, 10), QStringLiteral("Uploaded Fonts (3/10)"));
    // Beyond three names the text shows the first three and then the total, 5, not the 2 left out.
    // With exactly three, all are shown and no total is added.
    const QString five = FontUploadStrings::fontUnavailableText(
        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")});
    EXPECT_TRUE(five.contains(QStringLiteral("A、B、C 等5个"))) << five.toStdString();
    const QString three =
        FontUploadStrings::fontUnavailableText({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_TRUE(three.contains(QStringLiteral("A、B、C")) && !three.contains(QStringLiteral("等")));
}

using FontUploadTest = FontAccountFixture;

TEST_F(FontUploadTest, RefusalsComeInOrderWithoutAnyRequest) {
    // The four leading bytes form a valid single-font tag, so a file of this size passes the
    // content check. Adding one more byte makes size the only possible reason for a refusal.
    QByteArray exactLimit(FontUploadManager::kMaxUploadBytes, '\0');
    exactLimit.replace(0, 4, QByteArray::fromHex("00010000"));
    struct Case {
        const char* what;
        QByteArray bytes;
        QString name;
        FontUploadResult result;
    };
    // The first two cases use the bytes of a real font, so the name alone is at fault; the last
    // has an accepted name and wrong contents. A refusal here must come before anything is sent.
    const QList<Case> cases{
        {"woff by name", font, QStringLiteral("font.woff"), FontUploadResult::invalidFormat},
        {"no extension", font, QStringLiteral("font"), FontUploadResult::invalidFormat},
        {"one byte too many", exactLimit + "x", QStringLiteral("big.ttf"), FontUploadResult::tooLarge},
        {"not a font inside", "%PDF-1.7 ...", QStringLiteral("FONT.TTF"), FontUploadResult::invalidFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(upload(c.bytes, c.name), c.result);
    }
    EXPECT_TRUE(server.requests().empty());
    // Exactly 30 MiB passes the size test and reaches the server.
    account(QStringLiteral("[]"));
    // Makes the server's first answer a failure, so the upload ends early. The result matters less
    // than the requests: they show that the size test was passed.
    server.route("GET", "/api/printer/userFont/checkFontFile", HttpTestResponse::json(R"({"code":500})"));
    EXPECT_EQ(upload(exactLimit, QStringLiteral("big.ttf")), FontUploadResult::networkError);
    EXPECT_FALSE(server.requests().empty());

    // Earlier requests are cleared so that the final check covers only the refusals below.
    server.clearRequests();
    KWConnectivity::setConnectivityChecker([] { return QList<ConnectivityKind>{ConnectivityKind::none}; });
    // A .woff name would be an invalid format, so this answer shows that the connection is checked
    // before the name.
    EXPECT_EQ(upload(font, QStringLiteral("font.woff")), FontUploadResult::offline);
    ASSERT_TRUE(await(UserStorageService::clearCurrentUserToken()));
    // Still offline, and the answer is now about the login: that check comes first of all.
    // pickAndUpload makes it too, before any file is chosen.
    EXPECT_EQ(upload(font, QStringLiteral("a.ttf")), FontUploadResult::notLoggedIn);
    EXPECT_EQ(await(FontUploadManager::instance().pickAndUpload({})), FontUploadResult::notLoggedIn);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FontUploadTest, UploadSavesTheFileAndRowThenFindsTheDuplicate) {
    account(QStringLiteral("[]"));
    server.route("GET", "/api/printer/userFont/checkFontFile",
                 HttpTestResponse::json(envelope(R"({"needUpload":true})")));
    server.route("POST", "/api/printer/userFont/uploadFont",
                 HttpTestResponse::json(envelope(R"({"id":21,"typeId":4,"fontPath":"https://h/f/up.ttf"})")));
    // The picked name gives only the extension, lowered. The name sent to the server is read from
    // the font's own naming table, hence "Mac Family.ttf" and not "x.ttf".
    EXPECT_EQ(upload(font, QStringLiteral("x.TTF")), FontUploadResult::success);
    const RecordedRequest& sent = server.requests().back();
    ASSERT_EQ(sent.parts.size(), 1u);
    EXPECT_EQ(sent.parts[0].filename, QByteArray("Mac Family.ttf"));
    EXPECT_EQ(sent.parts[0].data, font);
    const std::vector<FontNameItemData> saved = rows();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].id, 21);
    EXPECT_EQ(saved[0].name, QStringLiteral("Mac Family"));
    EXPECT_EQ(saved[0].value, sha);
    EXPECT_EQ(saved[0].typeId, 4);
    // The row holds both places of the font: fontPath is the local file named by its sha,
    // fontImage the URL on the server.
    EXPECT_EQ(saved[0].fontPath, sha + QStringLiteral(".ttf"));
    EXPECT_EQ(saved[0].fontImage, QStringLiteral("https://h/f/up.ttf"));
    EXPECT_TRUE(stored(sha + QStringLiteral(".ttf")));
    // The font can be used in this session at once, without being loaded again.
    EXPECT_TRUE(FontUploadManager::instance().loadedFontFiles().contains(sha + QStringLiteral(".ttf")));
    EXPECT_EQ(await(FontUploadManager::instance().fileNameOfSha(sha)), sha + QStringLiteral(".ttf"));

    // The account lists it and the file is usable: a duplicate, even with the quota used up.
    account(accountList(10).chopped(1) + QStringLiteral(R"(,{"id":21,"fontPath":"https://h/f/up.ttf"}])"));
    server.clearRequests();
    EXPECT_EQ(upload(font, QStringLiteral("again.ttf")), FontUploadResult::duplicate);
    // One request is enough here: the server is not asked about the file's contents when the row,
    // the account's list and the local file agree.
    EXPECT_EQ(server.requests().size(), 1u);
    // Its file gone, the upload goes on to the quota.
    QFile::remove(FontFileStore::instance().fileOf(sha + QStringLiteral(".ttf")));
    // Both copies must go, since the store also finds a file that is only in the mirror. The
    // session cache must be cleared as well, or the remembered usable verdict would still make the
    // font a duplicate.
    QFile::remove(FontFileStore::instance().legacyFileOf(sha + QStringLiteral(".ttf")));
    FontFileInspector::clearSessionCache();
    EXPECT_EQ(upload(font, QStringLiteral("again.ttf")), FontUploadResult::limitReached);

    // The server already holds the file for this account: saved again under the sha, row rewritten.
    account(QStringLiteral(R"([{"id":21,"fontFileId":8,"name":"Cloud Name","fontPath":"https://h/f/up2.ttf"}])"));
    // The answer has no path, so the account's font is found by its fontFileId, 8.
    server.route("GET", "/api/printer/userFont/checkFontFile",
                 HttpTestResponse::json(envelope(R"({"needUpload":false,"fontFileId":8})")));
    // The result is again a duplicate, but the local side is repaired: the file is saved under the
    // new extension and the one row is rewritten in place. Its name and URL now come from the
    // account's entry, not from the font.
    EXPECT_EQ(upload(font, QStringLiteral("again.OTF")), FontUploadResult::duplicate);
    EXPECT_TRUE(stored(sha + QStringLiteral(".otf")));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].fontPath, sha + QStringLiteral(".otf"));
    EXPECT_EQ(rows()[0].name, QStringLiteral("Cloud Name"));
    EXPECT_EQ(rows()[0].fontImage, QStringLiteral("https://h/f/up2.ttf"));
}

TEST_F(FontUploadTest, AnIdMissingFromTheAnswerIsLookedUpByNameOrUrl) {
    // No upload is needed, yet the account list has no font that fits this answer, so the font is
    // added by addUserFont, whose answer has a URL but no id.
    server.route("GET", "/api/printer/userFont/checkFontFile",
                 HttpTestResponse::json(envelope(R"({"needUpload":false})")));
    server.route("POST", "/api/printer/userFont/addUserFont",
                 HttpTestResponse::json(envelope(R"({"id":null,"fontPath":"https://h/f/new.ttf"})")));
    account(QStringLiteral(R"([{"id":3,"name":"Other","fontPath":"https://h/f/other.ttf"}])"));
    // The list has neither the font's name nor its URL, so no id can be found and the upload
    // counts as failed. No row and no file may stay behind, or the user would see a font the
    // account does not have.
    EXPECT_EQ(upload(font, QStringLiteral("a.ttf")), FontUploadResult::networkError);
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(stored(sha + QStringLiteral(".ttf")));
    // The name still differs; only the URL now equals the one in the answer, and the row takes id
    // 3 from that entry.
    account(QStringLiteral(R"([{"id":3,"name":"Other","fontPath":"https://h/f/new.ttf"}])"));
    EXPECT_EQ(upload(font, QStringLiteral("a.ttf")), FontUploadResult::success);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].id, 3);
}

TEST_F(FontUploadTest, PickerOutcomes) {
    account(QStringLiteral("[]"));
    int picks = 0;
    // The hook refers to this variable, so each step below changes the picker's outcome by
    // assigning a new function, without setting the hook again. picks counts how often the picker
    // opens, picked how often the caller's callback runs.
    std::function<QCoro::Task<std::optional<PickedFontFile>>()> answer;
    containerHook<FontFilePickerHook>() = [&]() -> QCoro::Task<std::optional<PickedFontFile>> {
        ++picks;
        co_return co_await answer();
    };
    int picked = 0;
    answer = []() -> QCoro::Task<std::optional<PickedFontFile>> { co_return std::nullopt; };
    EXPECT_EQ(await(FontUploadManager::instance().pickAndUpload([&] { ++picked; })), FontUploadResult::cancelled);
    // Has no co_return, so it throws as soon as it is called. That happens inside the hook's
    // coroutine, whose task carries the exception to pickAndUpload, which turns it into a result.
    answer = []() -> QCoro::Task<std::optional<PickedFontFile>> { throw std::runtime_error("portal gone"); };
    EXPECT_EQ(await(FontUploadManager::instance().pickAndUpload([&] { ++picked; })), FontUploadResult::networkError);
    answer = []() -> QCoro::Task<std::optional<PickedFontFile>> {
        // A file was chosen but no bytes came with it, which is told apart from a cancelled pick.
        co_return PickedFontFile{QStringLiteral("a.ttf"), {}};
    };
    EXPECT_EQ(await(FontUploadManager::instance().pickAndUpload([&] { ++picked; })), FontUploadResult::readBytesFailed);
    answer = []() -> QCoro::Task<std::optional<PickedFontFile>> {
        co_return PickedFontFile{QStringLiteral("a.woff"), "wOFF"};
    };
    EXPECT_EQ(await(FontUploadManager::instance().pickAndUpload([&] { ++picked; })), FontUploadResult::invalidFormat);
    // Of the four picks only the .woff file had bytes. The callback thus runs once a file has
    // really been read, and before the upload rules refuse it.
    EXPECT_EQ(picked, 1);
    // With the quota used up the picker does not open.
    account(accountList(10));
    EXPECT_EQ(await(FontUploadManager::instance().pickAndUpload([&] { ++picked; })), FontUploadResult::limitReached);
    // Still 4: the quota is checked before the picker opens, so the user does not choose a file in
    // vain.
    EXPECT_EQ(picks, 4);
}

TEST_F(FontUploadTest, DeletingLocalOnlyRowsNeedsNoNetwork) {
    FontNameItemDao dao = FontNameItemDao::forCurrentUser();
    // The three rows share one sha and differ only in id, so the deletions below must go by id.
    for (const qint64 id : {0, -1, 5}) {
        await(dao.insertOrUpDateFontNameItem(uploadedRow(id, sha)));
    }
    KWConnectivity::setConnectivityChecker([] { return QList<ConnectivityKind>{ConnectivityKind::none}; });
    // Font 5 is known to the server, which cannot be reached, so nothing is deleted, not even the
    // local row. Otherwise the account would keep a font that this computer no longer shows.
    EXPECT_FALSE(await(FontUploadManager::instance().deleteFonts({uploadedRow(5, sha)})));
    EXPECT_EQ(rows().size(), 3u);
    // Ids 0 and -1 were never given by the server, so deleting these rows is purely local and
    // works offline.
    EXPECT_TRUE(await(FontUploadManager::instance().deleteFonts({uploadedRow(0, sha), uploadedRow(-1, sha)})));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(server.requests().empty());

    // Online, only ids the account still has are sent.
    KWConnectivity::setConnectivityChecker([] { return QList<ConnectivityKind>{ConnectivityKind::wifi}; });
    account(QStringLiteral(R"([{"id":5}])"));
    server.route("POST", "/api/printer/userFont/deleteUserFont", HttpTestResponse::json(R"({"code":200})"));
    // Id 6 is not in the account's list, so it is left out of the request and does not make the
    // deletion fail.
    EXPECT_TRUE(await(FontUploadManager::instance().deleteFonts({uploadedRow(5, sha), uploadedRow(6, sha)})));
    EXPECT_TRUE(rows().empty());
    // Without this flag the loop would pass silently if no delete request had been sent.
    bool sentDelete = false;
    for (const RecordedRequest& request : server.requests()) {
        if (request.path.endsWith(QStringLiteral("deleteUserFont"))) {
            sentDelete = true;
            EXPECT_EQ(QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("idList")),
                      QStringLiteral("5"));
        }
    }
    EXPECT_TRUE(sentDelete);
}

TEST_F(FontUploadTest, FontDownloadsStopBeyondTheSizeLimit) {
    // Lowers the limit to 1,000 bytes, so that a small body is enough to exceed it.
    containerHook<FontDownloadLimitHook>() = [] { return qint64(1000); };
    // The body starts with a real font and is padded with 2,000 bytes, so the header is in order
    // and the size alone must stop it.
    server.route("GET", "/fonts/Big.ttf", HttpTestResponse::text(font + QByteArray(2000, 'x')));
    server.route("GET", "/fonts/Small.ttf", HttpTestResponse::text(font));
    const QString base = server.baseUrl().toString();
    EXPECT_FALSE(await(FontFileManagerString::saveAndReadBytesAndLoadFont(base + QStringLiteral("/fonts/Big.ttf"))));
    // A download that was stopped must leave no partial file, which a later look at the folder
    // would take for the font.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("mirror/fonts/Big.ttf"))));
    EXPECT_TRUE(await(FontFileManagerString::saveAndReadBytesAndLoadFont(base + QStringLiteral("/fonts/Small.ttf"))));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("mirror/fonts/Small.ttf"))));
    // Put back so that the small limit does not outlive this test.
    containerHook<FontDownloadLimitHook>() = FontDownloadLimitHook::makeDefault();
}

}  // namespace
}  // namespace qp::test
