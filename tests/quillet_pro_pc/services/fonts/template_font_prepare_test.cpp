// Preparing a template's uploaded fonts (load what the store holds, list what it lacks) and fetching
// the missing ones from the account's font library on the loopback server, with real font files.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include "font_account_fixture.h"
#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "support/qstring_print.h"

namespace qp::test {
namespace {

DrawAttributeItem textWith(std::optional<VekFontRef> ref, QStringList paths = {}) {
    VEKTextItem text;
    text.content = QStringLiteral("Abc");
    text.fontRef = std::move(ref);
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
    TemplateFontPrepareResult download(const QList<VekFontRef>& refs, QPointer<CancelToken> token = nullptr,
                                       std::function<void(QString, double)> progress = {}) {
        return await(FontUploadManager::instance().downloadTemplateFonts(refs, token, progress));
    }
    QString fontUrl(const QString& name) const { return server.url(QStringLiteral("/f/") + name).toString(); }
    // The account serves one font per (id, name, file) on the loopback file host.
    void serve(const QList<std::tuple<int, QString, QString>>& fonts) {
        QStringList list;
        for (const auto& [id, name, file] : fonts) {
            list << QStringLiteral(R"({"id":%1,"name":"%2","fontPath":"%3"})").arg(id).arg(name, fontUrl(file));
        }
        account(QLatin1Char('[') + list.join(u',') + QLatin1Char(']'));
    }
};

TEST_F(TemplateFontsTest, PreparationLoadsStoredFilesAndListsTheMissingOnes) {
    ASSERT_TRUE(await(FontFileStore::instance().save(QStringLiteral("a.ttf"), font)));
    const VekFontRef uploaded = VekFontRef::upload(QStringLiteral("up.ttf"), QStringLiteral("Up"), 4);
    const TemplateFontPrepareResult result = prepare({
        textWith(std::nullopt, {QStringLiteral("a.ttf")}),
        textWith(std::nullopt, {QStringLiteral("b/a.ttf"), QString()}),
        textWith(std::nullopt, {QStringLiteral("C:\\fonts\\Lost.ttf")}),
        // Addresses are left to the report; an uploaded font's reference hides the item's paths.
        textWith(std::nullopt, {fontUrl(QStringLiteral("c.ttf"))}),
        textWith(uploaded, {QStringLiteral("ignored.ttf")}),
    });
    EXPECT_EQ(
        result.missing,
        (QList<VekFontRef>{VekFontRef::upload(QStringLiteral("Lost.ttf"), QStringLiteral("Lost.ttf")), uploaded}));
    EXPECT_TRUE(result.downloaded.isEmpty());
    EXPECT_TRUE(result.failed.isEmpty());
    // The present file was mirrored and is known to load.
    EXPECT_TRUE(QFileInfo::exists(FontFileStore::instance().legacyFileOf(QStringLiteral("a.ttf"))));
    EXPECT_EQ(await(FontFileInspector::inspect(QStringLiteral("a.ttf"))).state, FontFileState::usable);

    EXPECT_TRUE(prepare({textWith(std::nullopt, {fontUrl(QStringLiteral("c.ttf"))})}).missing.isEmpty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TemplateFontsTest, DownloadFetchesEachServedFontByIdElseByNameAndFailsTheRest) {
    server.route("GET", "/f/one.ttf", HttpTestResponse::text(font));
    server.route("GET", "/f/two.ttf", HttpTestResponse::text(font));
    server.route("GET", "/f/junk.ttf", HttpTestResponse::text(QByteArray(200, 'x')));
    serve({{100, QStringLiteral("One"), QStringLiteral("one.ttf")},
           {101, QStringLiteral("Two"), QStringLiteral("two.ttf")},
           {102, QStringLiteral("Junk"), QStringLiteral("junk.ttf")},
           {103, QStringLiteral("Evil"), QStringLiteral("one.ttf")}});
    QSignalSpy announced(&fontDownloadedNotifier(), &ObservableBase::changed);
    double lastOne = 0;
    const QString one = sha + QStringLiteral(".ttf");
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
    EXPECT_EQ(result.downloaded, (QStringList{one, QStringLiteral("two.ttf")}));
    EXPECT_EQ(result.failed, (QStringList{QStringLiteral("Nobody"), QStringLiteral("Junk"), QStringLiteral("Evil")}));
    EXPECT_TRUE(result.missing.isEmpty());
    EXPECT_DOUBLE_EQ(lastOne, 1.0);
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(fontDownloadedNotifier().value(), (QSet<QString>{one, QStringLiteral("two.ttf")}));
    EXPECT_FALSE(
        QFileInfo::exists(QDir(FontFileStore::instance().directory()).filePath(QStringLiteral("../evil.ttf"))));
    EXPECT_EQ(await(FontFileInspector::inspect(one)).state, FontFileState::usable);
    bool rowed = false;
    for (const FontNameItemData& row : rows()) {
        if (row.id == 100) {
            rowed = true;
            EXPECT_EQ(row.value, sha);
            EXPECT_EQ(row.fontPath, one);
            EXPECT_EQ(row.fontImage, fontUrl(QStringLiteral("one.ttf")));
        }
    }
    EXPECT_TRUE(rowed);
}

TEST_F(TemplateFontsTest, DownloadFailsEveryFontWhenLoggedOutAndOnlyTheCancelledOneWhileRunning) {
    serve({{100, QStringLiteral("One"), QStringLiteral("one.ttf")}});
    setToken(QString());
    EXPECT_EQ(download({VekFontRef::upload(QStringLiteral("one.ttf"), QStringLiteral("One"), 100)}).failed,
              QStringList{QStringLiteral("One")});
    EXPECT_TRUE(download({}).failed.isEmpty());

    setToken(QStringLiteral("tok"));
    server.route("GET", "/f/one.ttf", HttpTestResponse::text(font));
    server.route("GET", "/f/slow.ttf", HttpTestResponse::stalled());
    server.route("GET", "/f/three.ttf", HttpTestResponse::text(font));
    serve({{1, QStringLiteral("One"), QStringLiteral("one.ttf")},
           {2, QStringLiteral("Slow"), QStringLiteral("slow.ttf")},
           {3, QStringLiteral("Three"), QStringLiteral("three.ttf")}});
    CancelToken token;
    QObject::connect(&server, &HttpTestServer::requestReceived, &token, [&](int index) {
        if (server.requests()[size_t(index)].path.endsWith(QStringLiteral("slow.ttf"))) {
            QTimer::singleShot(0, &token, &CancelToken::cancel);
        }
    });
    const TemplateFontPrepareResult result =
        download({VekFontRef::upload(QStringLiteral("one.ttf"), QStringLiteral("One"), 1),
                  VekFontRef::upload(QStringLiteral("slow.ttf"), QStringLiteral("Slow"), 2),
                  VekFontRef::upload(QStringLiteral("three.ttf"), QStringLiteral("Three"), 3)},
                 &token);
    EXPECT_EQ(result.downloaded.first(), QStringLiteral("one.ttf"));
    EXPECT_EQ(result.failed.first(), QStringLiteral("Slow"));
}

}  // namespace
}  // namespace qp::test
