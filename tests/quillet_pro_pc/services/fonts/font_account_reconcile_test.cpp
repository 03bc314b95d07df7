// The local font table brought in line with the account's list: re-uploads re-keyed, fonts whose
// file is here given a row, catalogue rows never touched, and the merged list the panels show
// (offline from the cached list, the table left alone).
#include "quillet_pro_pc/services/fonts/font_account_reconcile.h"

#include <QUuid>

#include "font_account_fixture.h"

namespace qp::test {
namespace {

// Checks how the account's fonts are matched with local rows and files, from the bare pairing
// rules up to the merged list. The first test hands id lists and records straight to
// FontCloudDedup and needs no database. The others seed rows and files through the fixture, script
// or pass in the account's fonts, run the reconcile or list call and compare the result. Steps
// within a test build on each other, because table, file store and login carry over from one to
// the next.
FontInfoUser accountFont(qint64 id, const QString& url, const QString& name = {}) {
    FontInfoUser font;
    font.id = id;
    font.fontPath = url;
    if (!name.isEmpty()) {
        font.name = name;
    }
    return font;
}

TEST(FontCloudDedup, UploadOrderAndReuploadPairs) {
    QList<qint64> ids{0, 3, -2, 7};
    // This is no plain descending sort: positive ids lead with the largest first, but among the
    // rest -2 comes before 0.
    std::sort(ids.begin(), ids.end(), FontCloudDedup::compareUploadOrder);
    EXPECT_EQ(ids, (QList<qint64>{7, 3, -2, 0}));
    // The account's ids come first, the local ones second. 3 is on both sides, 0 and -1 are not
    // positive, so 5 and 8 remain in their given order.
    EXPECT_EQ(FontCloudDedup::uploadFontIdsRemovedInCloud({9, 3}, {5, 0, 3, -1, 8}), (QList<qint64>{5, 8}));

    // 4 + 60 characters make the 64 of a SHA-256 in hex. The capitals matter: candidate 12 carries
    // the lower-case form, so the match must ignore case.
    const QString sha = QStringLiteral("A1B2") + QString(60, u'c');
    const QList<FontInfoUser> candidates{
        accountFont(9, QStringLiteral("https://h/f/a1b2.ttf")),
        accountFont(10, QStringLiteral("https://other/x/fifteen_chars_x.ttf")),
        accountFont(11, QStringLiteral("https://other/y/sixteen_chars_xx.ttf")),
        accountFont(12, QStringLiteral("https://h/g/") + sha.toLower() + QStringLiteral(".otf")),
    };
    // Each record holds an id, a hash that may be empty, and an address. Record 5 differs from
    // candidate 9 only by "?x=1", 7 and 8 share just a file name with a candidate, and 13 can
    // match by its hash alone.
    const QList<RemovedFontRecord> removed{
        {5, QString(), QStringLiteral("https://h/f/a1b2.ttf?x=1")},
        {6, QString(), QStringLiteral("https://h/f/a1b2.ttf")},  // the same font: already taken
        {7, QString(), QStringLiteral("https://h/z/fifteen_chars_x.ttf")},
        {8, QString(), QStringLiteral("https://h/z/sixteen_chars_xx.ttf")},
        {13, sha, QStringLiteral("https://h/old/name.ttf")},
    };
    const QHash<qint64, FontInfoUser> pairs = FontCloudDedup::reuploadedFontIdPairs(candidates, removed);
    EXPECT_EQ(pairs.value(5).id, 9);
    EXPECT_FALSE(pairs.contains(6));
    EXPECT_FALSE(pairs.contains(7));  // a 15-character stem never pairs by name
    // "sixteen_chars_xx" has 16 characters, enough to pair by name although host and folder
    // differ.
    EXPECT_EQ(pairs.value(8).id, 11);
    EXPECT_EQ(pairs.value(13).id, 12);
}

class FontAccountReconcileTest : public FontAccountFixture {
  protected:
    FontNameItemDao dao() { return FontNameItemDao::forCurrentUser(); }
    // Queries the table anew on each call, so a result shows the current state. Check that the row
    // exists before using ->, which is undefined on an empty optional.
    std::optional<FontNameItemData> row(qint64 id) {
        for (const FontNameItemData& r : rows()) {
            if (r.id == id) {
                return r;
            }
        }
        return std::nullopt;
    }
};

TEST_F(FontAccountReconcileTest, ReuploadsAreRekeyedAndHeldFilesGetRows) {
    FontNameItemData old = uploadedRow(5, sha);
    // The hash of this row does not occur in the new address, so the pairing with font 9 has to
    // come from this address, compared without its query part.
    old.fontImage = QStringLiteral("https://h/f/a1b2.ttf?x=1");
    // Differs from the 0 a newly made row gets, so the check below can tell a value carried over
    // from one written afresh.
    old.userNum = 4;
    await(dao().insertOrUpDateFontNameItem(old));
    FontNameItemData catalogue;
    catalogue.id = 77;
    catalogue.fontPath = QStringLiteral("https://cdn/cat/Cat.ttf");
    await(dao().insertOrUpDateFontNameItem(catalogue));
    // A file of this sha is here under ".otf", with no row.
    const QString held = QString(64, u'e');
    // The match goes by file name: the saved bytes are the fixture's font, which does not hash to
    // `held`.
    ASSERT_TRUE(await(FontFileStore::instance().save(held + QStringLiteral(".otf"), font)));

    await(FontAccountReconcile::run({accountFont(9, QStringLiteral("https://h/f/a1b2.ttf"), QStringLiteral("Nine")),
                                     accountFont(20, QStringLiteral("https://h/f/") + held + QStringLiteral(".otf"))}));
    // Row 5 has moved to id 9. File, hash and userNum stay as they were, while name and address
    // come from the account.
    EXPECT_FALSE(row(5));
    ASSERT_TRUE(row(9));
    EXPECT_EQ(row(9)->value, sha);
    EXPECT_EQ(row(9)->fontPath, old.fontPath);
    EXPECT_EQ(row(9)->userNum, 4);
    EXPECT_EQ(row(9)->name, QStringLiteral("Nine"));
    EXPECT_EQ(row(9)->fontImage, QStringLiteral("https://h/f/a1b2.ttf"));
    ASSERT_TRUE(row(20));
    EXPECT_EQ(row(20)->fontPath, held + QStringLiteral(".otf"));
    EXPECT_EQ(row(20)->value, held);
    EXPECT_EQ(row(20)->userNum, 0);
    EXPECT_TRUE(row(20)->lUpdateTime.isEmpty());
    EXPECT_TRUE(row(77));  // catalogue rows take no part

    // Logged out nothing changes.
    ASSERT_TRUE(await(UserStorageService::clearCurrentUserToken()));
    // The empty list names neither upload, yet both rows must stay once the token is gone.
    await(FontAccountReconcile::run({}));
    EXPECT_TRUE(row(9) && row(20));
}

TEST_F(FontAccountReconcileTest, ListMergesTheAccountAndFallsBackToTheCacheOffline) {
    await(dao().insertOrUpDateFontNameItem(uploadedRow(3, sha)));
    ASSERT_TRUE(await(FontFileStore::instance().save(sha + QStringLiteral(".ttf"), font)));
    // Font 3 has a local row and file. Font 8 has neither, nor a name, so its entry must be built
    // from the address alone.
    account(QStringLiteral(R"([{"id":3,"name":"Three","fontPath":"https://h/f/three.ttf"},)"
                           R"({"id":8,"fontPath":"https://h/f/plain.TTF?v=1"}])"));
    const std::vector<FontNameItemData> merged = await(FontAccountList::list());
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].id, 8);  // newest upload first
    // The last part of the address without "?v=1", letter case kept; the missing name falls back
    // to the same text.
    EXPECT_EQ(merged[0].fontPath, QStringLiteral("plain.TTF"));
    EXPECT_EQ(merged[0].name, QStringLiteral("plain.TTF"));
    // File and hash come from the local row, the name from the account: "Up 3" gives way to
    // "Three".
    EXPECT_EQ(merged[1].fontPath, sha + QStringLiteral(".ttf"));
    EXPECT_EQ(merged[1].name, QStringLiteral("Three"));
    EXPECT_EQ(merged[1].value, sha);

    // Offline: the cached list is merged; the account fetch fails, so row 3 is not reconciled away.
    server.route("GET", "/api/printer/userFont/getUserFont", HttpTestResponse::json(R"({"code":500})"));
    // Read after the first list() call, so the comparison covers the offline call alone.
    const std::vector<FontNameItemData> before = rows();
    EXPECT_EQ(await(FontAccountList::list()).size(), 2u);
    EXPECT_EQ(rows(), before);
    // This only asks whether there is an answer. Logged in but offline still gives one, while the
    // logged-out case below gives nullopt, which is not the same as an empty list.
    ASSERT_TRUE(await(FontAccountList::verifiedUploadFonts()));

    // The token is still stored here, so the nullopt comes from the hook. The hook is emptied
    // afterwards so that the last check depends on the token instead.
    containerHook<FontLoggedInHook>() = []() -> QCoro::Task<bool> { co_return false; };
    EXPECT_EQ(await(FontAccountList::verifiedUploadFonts()), std::nullopt);
    containerHook<FontLoggedInHook>() = {};
    ASSERT_TRUE(await(UserStorageService::clearCurrentUserToken()));
    // Without a login even the cached list is withheld.
    EXPECT_TRUE(await(FontAccountList::list()).empty());
}

TEST_F(FontAccountReconcileTest, TheMergedListsFilesAreRegisteredBeforeItIsReturned) {
    // Bytes of their own (the engine reads past the tables), so no earlier test loaded this file.
    const QByteArray bytes = font + QUuid::createUuid().toRfc4122();
    // The 16 random bytes change the hash, and with it the file name, on each run.
    const QString own = FontUploadPolicy::sha256OfBytes(bytes);
    ASSERT_TRUE(await(FontFileStore::instance().save(own + QStringLiteral(".ttf"), bytes)));
    account(QStringLiteral(R"([{"id":6,"name":"Six","fontPath":"https://h/f/%1.ttf"}])").arg(own));
    // Without this check the last one could pass although list() had registered nothing.
    ASSERT_FALSE(FontUploadManager::instance().loadedFontFiles().contains(own + QStringLiteral(".ttf")));
    // No row is seeded for font 6; the hash in its address is what ties it to the saved file.
    const std::vector<FontNameItemData> merged = await(FontAccountList::list());
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].fontPath, own + QStringLiteral(".ttf"));
    EXPECT_TRUE(FontUploadManager::instance().loadedFontFiles().contains(own + QStringLiteral(".ttf")));
}

}  // namespace
}  // namespace qp::test
