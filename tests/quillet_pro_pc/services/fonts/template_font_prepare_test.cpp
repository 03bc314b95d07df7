// Preparing a template's uploaded fonts (load what the store holds, list what it lacks) and fetching
// the missing ones from the account's font library on the loopback server, with real font files.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <QUuid>

#include "font_account_fixture.h"
#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "support/qstring_print.h"

namespace qp::test {
namespace {

// Exercises FontUploadManager against real font bytes and a loopback file host: preparing a
// template's fonts, downloading the missing ones, fetching one uploaded font, preloading, and
// filtering the recent list. Items are built with a font reference, a path list or both, and the
// fixture awaits the manager's tasks so that tests read as plain calls. A test first fills the
// store or publishes the account's list and the file routes, then calls the manager, then compares
// the result with the store, the notifier and the database rows. The manager, store and notifier
// are shared by the process, so file names matter between tests.
DrawAttributeItem textWith(std::optional<VekFontRef> ref, QStringList paths = {}) {
    VEKTextItem text;
    text.content = QStringLiteral("Abc");
    text.fontRef = std::move(ref);
    // An empty list leaves fontPaths at its default, which is not the same as a list holding an
    // empty string; the preparation test uses both forms.
    if (!paths.isEmpty()) {
        text.fontPaths = paths;
    }
    return ItemInit::drawAttributeItemDef(EditType::text, {20, 5}, {1, 1}, {.textItem = text});
}

class TemplateFontsTest : public FontAccountFixture {
  protected:
    TemplateFontPrepareResult prepare(const QList<DrawAttributeItem>& items) {
        return await(FontUploadManager::instance().prepareTemplateFonts(items));
    }
    // The token is taken through a QPointer, so the caller keeps ownership and may pass the
    // address of one on its own stack. Left null, the download has nothing to be cancelled by.
    TemplateFontPrepareResult download(const QList<VekFontRef>& refs, QPointer<CancelToken> token = nullptr,
                                       std::function<void(QString, double)> progress = {}) {
        return await(FontUploadManager::instance().downloadTemplateFonts(refs, token, progress));
    }
    // The /f/ prefix has to match the one the tests give to server.route, otherwise the address
    // leads to no file.
    QString fontUrl(const QString& name) const { return server.url(QStringLiteral("/f/") + name).toString(); }
    // The account serves one font per (id, name, file) on the loopback file host.
    void serve(const QList<std::tuple<int, QString, QString>>& fonts) {
        QStringList list;
        for (const auto& [id, name, file] : fonts) {
            // The id is filled in first, then name and address together in one pass, so a percent
            // sign in a name is not taken for the next marker. Nothing is escaped for JSON, so
            // names must be free of quotes and backslashes.
            list << QStringLiteral(R"({"id":%1,"name":"%2","fontPath":"%3"})").arg(id).arg(name, fontUrl(file));
        }
        account(QLatin1Char('[') + list.join(u',') + QLatin1Char(']'));
    }
};

TEST_F(TemplateFontsTest, PreparationLoadsStoredFilesAndListsTheMissingOnes) {
    // The file has to be in the store before the preparation, which sends no request and so can
    // only find what is already there.
    ASSERT_TRUE(await(FontFileStore::instance().save(QStringLiteral("a.ttf"), font)));
    const VekFontRef uploaded = VekFontRef::upload(QStringLiteral("up.ttf"), QStringLiteral("Up"), 4);
    // Five items give two missing fonts. The first two both come down to a.ttf, since only the
    // last part of b/a.ttf counts and the empty path is passed over; the third keeps Lost.ttf from
    // a path with backslashes.
    const TemplateFontPrepareResult result = prepare({
        textWith(std::nullopt, {QStringLiteral("a.ttf")}),
        textWith(std::nullopt, {QStringLiteral("b/a.ttf"), QString()}),
        textWith(std::nullopt, {QStringLiteral("C:\\fonts\\Lost.ttf")}),
        // Addresses are left to the report; an uploaded font's reference hides the item's paths.
        textWith(std::nullopt, {fontUrl(QStringLiteral("c.ttf"))}),
        textWith(uploaded, {QStringLiteral("ignored.ttf")}),
    });
    // Comparing whole lists also fixes the order, which is that of the items. A bare path becomes
    // a reference with the file name as its font name and no id, while an existing reference comes
    // back unchanged.
    EXPECT_EQ(
        result.missing,
        (QList<VekFontRef>{VekFontRef::upload(QStringLiteral("Lost.ttf"), QStringLiteral("Lost.ttf")), uploaded}));
    EXPECT_TRUE(result.downloaded.isEmpty());
    EXPECT_TRUE(result.failed.isEmpty());
    // The present file was mirrored and is known to load.
    EXPECT_TRUE(QFileInfo::exists(FontFileStore::instance().legacyFileOf(QStringLiteral("a.ttf"))));
    EXPECT_EQ(await(FontFileInspector::inspect(QStringLiteral("a.ttf"))).state, FontFileState::usable);

    // An address alone gives no missing entry. The empty request log checked next covers both
    // preparations of this test.
    EXPECT_TRUE(prepare({textWith(std::nullopt, {fontUrl(QStringLiteral("c.ttf"))})}).missing.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TemplateFontsTest, DownloadFetchesEachServedFontByIdElseByNameAndFailsTheRest) {
    server.route("GET", "/f/one.ttf", HttpTestResponse::text(font));
    server.route("GET", "/f/two.ttf", HttpTestResponse::text(font));
    // The request succeeds but the 200 bytes are no font, so this download can only fail on its
    // content.
    server.route("GET", "/f/junk.ttf", HttpTestResponse::text(QByteArray(200, 'x')));
    // Evil shares one.ttf with One, so its address and bytes are good and only the file name in
    // its reference can make it fail.
    serve({{100, QStringLiteral("One"), QStringLiteral("one.ttf")},
           {101, QStringLiteral("Two"), QStringLiteral("two.ttf")},
           {102, QStringLiteral("Junk"), QStringLiteral("junk.ttf")},
           {103, QStringLiteral("Evil"), QStringLiteral("one.ttf")}});
    QSignalSpy announced(&fontDownloadedNotifier(), &ObservableBase::changed);
    double lastOne = 0;
    const QString one = sha + QStringLiteral(".ttf");
    // Id 100 matches although the name differs; 999 is not served, so Two is found by its name;
    // Nobody matches neither by id nor by name.
    const TemplateFontPrepareResult result =
        download({VekFontRef::upload(one, QStringLiteral("Renamed"), 100),
                  VekFontRef::upload(QStringLiteral("two.ttf"), QStringLiteral("Two"), 999),
                  VekFontRef::upload(QStringLiteral("none.ttf"), QStringLiteral("Nobody"), 555),
                  VekFontRef::upload(QStringLiteral("junk.ttf"), QStringLiteral("Junk"), 102),
                  // A served name that is not one plain file name is never written.
                  VekFontRef::upload(QStringLiteral("../evil.ttf"), QStringLiteral("Evil"), 103)},
                 nullptr, [&](QString file, double fraction) {
                     if (file == one) {
                         lastOne = fraction;
                     }
                 });
    // Successes are listed by file name and failures by font name, both in the order asked for.
    EXPECT_EQ(result.downloaded, (QStringList{one, QStringLiteral("two.ttf")}));
    EXPECT_EQ(result.failed, (QStringList{QStringLiteral("Nobody"), QStringLiteral("Junk"), QStringLiteral("Evil")}));
    EXPECT_TRUE(result.missing.isEmpty());
    EXPECT_DOUBLE_EQ(lastOne, 1.0);
    // Two files arrived but the batch is announced once, with both names in the notifier's value.
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(fontDownloadedNotifier().value(), (QSet<QString>{one, QStringLiteral("two.ttf")}));
    // The path starts from the store's directory, so it names the place just above it where the
    // file would have landed.
    EXPECT_FALSE(
        QFileInfo::exists(QDir(FontFileStore::instance().directory()).filePath(QStringLiteral("../evil.ttf"))));
    EXPECT_EQ(await(FontFileInspector::inspect(one)).state, FontFileState::usable);
    // Without this flag the test would pass when no row has id 100, because the checks in the loop
    // would not run.
    bool rowed = false;
    for (const FontNameItemData& row : rows()) {
        if (row.id == 100) {
            rowed = true;
            // The row keeps three different things: the content's hash in value, the local file
            // name in fontPath and the source address in fontImage.
            EXPECT_EQ(row.value, sha);
            EXPECT_EQ(row.fontPath, one);
            EXPECT_EQ(row.fontImage, fontUrl(QStringLiteral("one.ttf")));
        }
    }
    EXPECT_TRUE(rowed);
}

TEST_F(TemplateFontsTest, DownloadFailsEveryFontWhenLoggedOutAndOnlyTheCancelledOneWhileRunning) {
    serve({{100, QStringLiteral("One"), QStringLiteral("one.ttf")}});
    // An empty token means logged out. The font is in the served list, so the missing login alone
    // makes it fail, and it is reported as a failed entry.
    setToken(QString());
    EXPECT_EQ(download({VekFontRef::upload(QStringLiteral("one.ttf"), QStringLiteral("One"), 100)}).failed,
              QStringList{QStringLiteral("One")});
    EXPECT_TRUE(download({}).failed.isEmpty());

    setToken(QStringLiteral("tok"));
    server.route("GET", "/f/one.ttf", HttpTestResponse::text(font));
    // The stalled answer keeps the second download under way, so that it is the one the cancel
    // meets.
    server.route("GET", "/f/slow.ttf", HttpTestResponse::stalled());
    server.route("GET", "/f/three.ttf", HttpTestResponse::text(font));
    serve({{1, QStringLiteral("One"), QStringLiteral("one.ttf")},
           {2, QStringLiteral("Slow"), QStringLiteral("slow.ttf")},
           {3, QStringLiteral("Three"), QStringLiteral("three.ttf")}});
    CancelToken token;
    // The signal carries the request's position in the server's log. The token is the connection's
    // context object, so the connection ends when the token goes out of scope.
    QObject::connect(&server, &HttpTestServer::requestReceived, &token, [&](int index) {
        if (server.requests()[size_t(index)].path.endsWith(QStringLiteral("slow.ttf"))) {
            // The cancel waits for the next turn of the event loop, so it does not run inside the
            // server's signal.
            QTimer::singleShot(0, &token, &CancelToken::cancel);
        }
    });
    // With Slow in the middle, Three coming through shows that cancelling one entry does not end
    // the batch.
    const TemplateFontPrepareResult result =
        download({VekFontRef::upload(QStringLiteral("one.ttf"), QStringLiteral("One"), 1),
                  VekFontRef::upload(QStringLiteral("slow.ttf"), QStringLiteral("Slow"), 2),
                  VekFontRef::upload(QStringLiteral("three.ttf"), QStringLiteral("Three"), 3)},
                 &token);
    // Only the download under way when the token was cancelled fails.
    EXPECT_EQ(result.downloaded, (QStringList{QStringLiteral("one.ttf"), QStringLiteral("three.ttf")}));
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("Slow")});
    // A token cancelled before the call fails them all.
    EXPECT_EQ(download({VekFontRef::upload(QStringLiteral("three.ttf"), QStringLiteral("Three"), 3)}, &token).failed,
              QStringList{QStringLiteral("Three")});
}

TEST_F(TemplateFontsTest, OneUploadedFontDownloadsWithProgressAndTakesItsNameFromTheFile) {
    FontUploadManager& manager = FontUploadManager::instance();
    server.route("GET", "/f/one.ttf", HttpTestResponse::text(font));
    server.route("GET", "/f/gone.ttf", HttpTestResponse::text("", 404));
    // The stored name survives unless it is only the address's or the file's name.
    struct Case {
        const char* what;
        QString name;
        QString served;
        bool downloaded;
        // Read only for a case that downloaded; the loop goes on to the next case before comparing
        // it otherwise.
        const char* finalName;
    };
    // In the first case the name equals the last part of the address, so the font's own family
    // name replaces it. Mine is neither the address's name nor the file's, so it stays.
    const QList<Case> cases{
        {"address name replaced", QStringLiteral("one.ttf"), QStringLiteral("one.ttf"), true, "Mac Family"},
        {"own name kept", QStringLiteral("Mine"), QStringLiteral("one.ttf"), true, "Mine"},
        {"not served", QStringLiteral("Gone"), QStringLiteral("gone.ttf"), false, "Gone"},
    };
    qint64 id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The id is raised first, giving 41, 42 and 43, and file names such as dl-41.ttf. A name
        // shared by two cases would already count as downloaded in the second. The hash starts
        // empty, so the one stored later comes from the download.
        FontNameItemData row = uploadedRow(++id, QString());
        row.name = c.name;
        row.fontPath = QStringLiteral("dl-%1.ttf").arg(id);
        row.fontImage = fontUrl(c.served);
        EXPECT_FALSE(await(manager.isFontDownloaded(row)));
        // Outside the range 0 to 1, so a callback that is not called shows up against the expected
        // 1.0.
        double last = -1;
        EXPECT_EQ(await(manager.downloadFont(row, [&](double fraction) { last = fraction; })), c.downloaded);
        EXPECT_EQ(await(manager.isFontDownloaded(row)), c.downloaded);
        // Kept in a local because the iterator found next points into it; two separate rows()
        // calls would give begin and end of different vectors.
        const std::vector<FontNameItemData> all = rows();
        const auto stored = std::find_if(all.begin(), all.end(), [&](const FontNameItemData& r) { return r.id == id; });
        if (!c.downloaded) {
            // A failed download must leave no row behind.
            EXPECT_EQ(stored, all.end());
            continue;
        }
        EXPECT_DOUBLE_EQ(last, 1.0);
        EXPECT_TRUE(manager.loadedFontFiles().contains(row.fontPath));
        // A single download announces the file name and the address, whereas the batch download
        // announces file names only.
        EXPECT_EQ(fontDownloadedNotifier().value(), (QSet<QString>{row.fontPath, row.fontImage}));
        ASSERT_NE(stored, all.end());
        EXPECT_EQ(stored->value, sha);
        EXPECT_EQ(stored->name, QString::fromUtf8(c.finalName));
        EXPECT_EQ(stored->fontPath, row.fontPath);
    }
    // A row without a file name, or without an address, asks nothing.
    const size_t asked = server.requests().size();
    FontNameItemData nameless = uploadedRow(50, sha);
    nameless.fontPath.clear();
    nameless.fontImage = fontUrl(QStringLiteral("one.ttf"));
    FontNameItemData local = uploadedRow(51, sha);
    EXPECT_FALSE(await(manager.downloadFont(nameless)));
    EXPECT_FALSE(await(manager.downloadFont(local)));
    EXPECT_EQ(server.requests().size(), asked);
    // Found by its SHA-256 when its own name is missing.
    ASSERT_TRUE(await(FontFileStore::instance().save(sha + QStringLiteral(".otf"), font)));
    // The stored file ends in .otf, so the lookup by hash does not depend on the extension.
    EXPECT_TRUE(await(manager.isFontDownloaded(nameless)));
}

TEST_F(TemplateFontsTest, PreloadRegistersEachSingleFontOnceAndSkipsCollectionsAndMissingFiles) {
    FontUploadManager& manager = FontUploadManager::instance();
    // The manager's list of loaded files outlives a test, so a fresh id in the names keeps earlier
    // loads from deciding the checks.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128);
    const QString single = QStringLiteral("pre-%1.ttf").arg(tag);
    const QString collection = QStringLiteral("pre-%1.ttc").arg(tag);
    const QString missing = QStringLiteral("pre-%1-missing.ttf").arg(tag);
    ASSERT_TRUE(await(FontFileStore::instance().save(single, font)));
    // The collection is really in the store, so its absence from the loaded files is not that of a
    // missing file.
    ASSERT_TRUE(await(
        FontFileStore::instance().save(collection, fixtureBytes(QStringLiteral("fonts/fuzz_corpus/ttc_first.ttc")))));
    auto row = [](const QString& file) {
        FontNameItemData r;
        r.fontPath = file;
        return r;
    };
    // The list also holds a duplicate and an empty path, and the call has to get through both.
    await(manager.preloadFonts({row(single), row(collection), row(missing), row(single), row(QString())}));
    EXPECT_TRUE(manager.loadedFontFiles().contains(single));
    EXPECT_FALSE(manager.loadedFontFiles().contains(collection));
    EXPECT_FALSE(manager.loadedFontFiles().contains(missing));
}

TEST_F(TemplateFontsTest, RecentFontsKeepUploadedOnesOnlyWhileTheLoggedInAccountListsThem) {
    FontNameItemData catalogue;
    catalogue.id = 7;
    catalogue.fontPath = fontUrl(QStringLiteral("cat.ttf"));
    // The catalogue font, whose path is an address, stands between two uploaded ones, so the kept
    // ids also show that the order is preserved.
    const std::vector<FontNameItemData> recent{uploadedRow(4, sha), catalogue, uploadedRow(3, sha)};
    const std::vector<FontNameItemData> account{uploadedRow(3, sha)};
    auto ids = [](const std::vector<FontNameItemData>& rows) {
        QList<qint64> out;
        for (const FontNameItemData& r : rows) {
            out << r.id;
        }
        return out;
    };
    struct Case {
        bool loggedIn;
        // No value means that the account's list is not known, an empty vector that it is known to
        // be empty. Uploaded fonts are dropped in both cases.
        std::optional<std::vector<FontNameItemData>> account;
        QList<qint64> kept;
    };
    // The account lists only 3, so the first case drops 4 and keeps 7 and 3. Logged out, the same
    // list counts for nothing and only the catalogue font stays.
    const QList<Case> cases{
        {true, account, {7, 3}},
        {true, std::nullopt, {7}},
        {true, std::vector<FontNameItemData>{}, {7}},
        {false, account, {7}},
    };
    for (const Case& c : cases) {
        setToken(c.loggedIn ? QStringLiteral("tok") : QString());
        EXPECT_EQ(ids(await(FontUploadManager::recentFontsOfAccount(recent, c.account))), c.kept)
            << c.loggedIn << " " << c.account.has_value();
    }
}

}  // namespace
}  // namespace qp::test
