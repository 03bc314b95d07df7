// The account font library against the loopback server: what each call sends, how the answers are
// read (array or "records", a wrongly typed id failing the whole list), and the per-user list cache.
#include "quillet_pro_pc/services/fonts/user_font_service.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <functional>

#include "fluxon_component/values/json_read.h"
#include "font_account_fixture.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"

namespace qp::test {
namespace {

// Runs each call of UserFontService against the loopback server and checks both the request that
// was sent and the value that came back, together with the JSON readers behind it. A test sets the
// route's answer before each call, and setting the same route again changes the answer for the
// calls after it. Settings live in a temporary file for the length of one test. The font list is
// cached there under a key made from the current user, so who is logged in decides which cached
// list is seen.
class UserFontServiceTest : public NetworkFixture {
  protected:
    void SetUp() override {
        NetworkFixture::SetUp();
        // The settings path is built inside this folder, so the set-up stops here if the folder
        // could not be made.
        ASSERT_TRUE(settingsFolder.isValid());
        await(StorageService::instance().init(settingsFolder.filePath(QStringLiteral("settings.ini"))));
    }
    void TearDown() override {
        // The storage is dropped while its folder still exists: settingsFolder is a member and is
        // removed only when the fixture is destroyed, after TearDown.
        StorageService::resetInstance();
        NetworkFixture::TearDown();
    }
    void logInAs(long long userId) {
        UserModel user;
        user.userId = userId;
        user.uuid = QStringLiteral("u");
        user.userName = QStringLiteral("mia@example.com");
        // A failed save leaves this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(await(UserStorageService::saveCurrentUser(user)));
    }
    // Needs at least one request in the log, since back() of an empty container is undefined.
    // Decoding is chosen where an item is read.
    QUrlQuery lastQuery() const { return QUrlQuery(QString::fromUtf8(server.requests().back().query)); }

    QTemporaryDir settingsFolder;
    UserFontService service;  // the shared client, replaced for each test
};

// The account's font records fail as every reader of outside JSON does: with JsonTypeError, for a
// value that is no object as for a key of the wrong type.
TEST(FontRecordJsonTest, WrongTypesFailWithTheJsonError) {
    // Each reader is wrapped so that its result is dropped and four different return types fit one
    // function type.
    const std::function<void(const Json&)> readers[] = {
        [](const Json& j) { FontType::fromJson(j); },
        [](const Json& j) { FontInfoUser::fromJson(j); },
        [](const Json& j) { CheckFontFileResult::fromJson(j); },
        [](const Json& j) { FontNamePageConfig::fromJson(j); },
    };
    // The first four values are no objects at all. The last is an object with several keys, so
    // that one value holds something wrong for each of the four readers.
    for (const Json& bad : {Json::array(), Json("font"), Json(3), Json(nullptr),
                            Json{{"id", "1"}, {"name", "N"}, {"needUpload", 1}, {"fontType", 2}}}) {
        for (const auto& read : readers) {
            EXPECT_THROW(read(bad), JsonTypeError) << bad.dump();
        }
    }
    // The wrong type sits one level down, in the nested fontType, and its error has to come
    // through the outer reader.
    EXPECT_THROW(FontInfoUser::fromJson(Json{{"fontType", {{"sort", "1"}}}}), JsonTypeError);
    // A number is wrong for this id, while FontInfoUser takes numbers, as the list test shows.
    EXPECT_THROW(FontNamePageConfig::fromJson(Json{{"id", 1}}), JsonTypeError);
}

TEST_F(UserFontServiceTest, ListReadsArraysOrRecordsAndCachesPerUser) {
    const QString path = QStringLiteral("/api/printer/userFont/getUserFont");
    struct Case {
        const char* data;
        std::optional<QList<qint64>> ids;
    };
    // In the second case the bare 7 is passed over and a null fontType is accepted, giving 3 and
    // 9. An object without records reads as empty. The failing case has to follow the empty one,
    // because the check after the loop expects the empty list to be still cached.
    const QList<Case> cases{
        {R"({"records":[{"id":3,"fontType":{"id":1,"name":"T"}}]})", QList<qint64>{3}},
        {R"([{"id":3},7,{"id":9,"fontType":null}])", QList<qint64>{3, 9}},
        {R"({"total":0})", QList<qint64>{}},
        {R"([{"id":"3"}])", std::nullopt},
    };
    logInAs(42);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        server.route("GET", path, HttpTestResponse::json(envelope(c.data)));
        const std::optional<QList<FontInfoUser>> fonts = await(service.getUserFont());
        ASSERT_EQ(fonts.has_value(), c.ids.has_value());
        if (fonts) {
            QList<qint64> ids;
            for (const FontInfoUser& font : *fonts) {
                ids << font.id.value_or(-1);
            }
            EXPECT_EQ(ids, *c.ids);
            EXPECT_EQ(UserFontService::cachedUserFonts(), fonts);
        }
    }
    // The failed fetch left the cache of the empty list in place.
    EXPECT_EQ(Storage::getString(QStringLiteral("font_user_list_cache_v1_42")), QStringLiteral("[]"));
    server.route("GET", path, HttpTestResponse::json(envelope(R"([{"id":5,"name":"Five"}])")));
    ASSERT_TRUE(await(service.getUserFont()));
    const Json stored = Json::parse(Storage::getString(QStringLiteral("font_user_list_cache_v1_42"))->toStdString());
    EXPECT_EQ(stored.size(), 1u);
    // Ten keys are written although the server sent two, so the stored form does not depend on
    // which keys were present; the absent fontType is stored as null.
    EXPECT_EQ(stored[0].size(), 10u);
    EXPECT_TRUE(stored[0]["fontType"].is_null());
    // Another user sees nothing of it; an error answer caches nothing.
    logInAs(7);
    EXPECT_EQ(UserFontService::cachedUserFonts(), std::nullopt);
    server.route("GET", path, HttpTestResponse::json(R"({"code":500,"msg":"no"})"));
    EXPECT_EQ(await(service.getUserFont()), std::nullopt);
    // User 7 had nothing cached before the failing call, so an empty cache here shows that the
    // failure wrote nothing.
    EXPECT_EQ(UserFontService::cachedUserFonts(), std::nullopt);
    ASSERT_TRUE(await(UserStorageService::clearCurrentUser()));
    EXPECT_EQ(UserFontService::cacheKey(), QStringLiteral("font_user_list_cache_v1_default_user"));
}

TEST_F(UserFontServiceTest, CheckUploadAddAndDeleteSendTheirParameters) {
    // Holds characters with a meaning of their own in a query, so a value sent without
    // percent-encoding would come back cut or changed.
    const QString sha = QStringLiteral("ab+/&=cd");
    server.route("GET", "/api/printer/userFont/checkFontFile",
                 HttpTestResponse::json(envelope(R"({"fontFileId":11,"name":"N","fontPath":"https://h/f.ttf"})")));
    const std::optional<CheckFontFileResult> check = await(service.checkFontFile(sha));
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->needUpload);  // absent key
    EXPECT_EQ(check->fontFileId, 11);
    EXPECT_EQ(lastQuery().queryItemValue(QStringLiteral("sha256"), QUrl::FullyDecoded), sha);

    server.route("POST", "/api/printer/userFont/addUserFont", HttpTestResponse::json(envelope(R"({"id":12})")));
    EXPECT_EQ(await(service.addUserFont(sha, QString()))->id, 12);
    // The whole list of items is compared, so an empty name has to be left out and not sent as an
    // empty parameter.
    EXPECT_EQ(lastQuery().queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{QStringLiteral("sha256"), sha}}));
    EXPECT_TRUE(server.requests().back().body.isEmpty());
    await(service.addUserFont(sha, QStringLiteral("我的 字体&")));
    EXPECT_EQ(lastQuery().queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("我的 字体&"));

    server.route("POST", "/api/printer/userFont/uploadFont", HttpTestResponse::json(envelope(R"({"id":13})")));
    EXPECT_EQ(await(service.uploadFont("font-bytes", QStringLiteral("A_B_C.ttf")))->id, 13);
    ASSERT_EQ(server.requests().back().parts.size(), 1u);
    EXPECT_EQ(server.requests().back().parts[0].name, "file");
    EXPECT_EQ(server.requests().back().parts[0].filename, QByteArray("A_B_C.ttf"));
    EXPECT_EQ(server.requests().back().parts[0].data, "font-bytes");

    // Deleting no ids counts as done and must not reach the server, so the request count is taken
    // first.
    const size_t sent = server.requests().size();
    EXPECT_TRUE(await(service.deleteUserFont({})));
    EXPECT_EQ(server.requests().size(), sent);
    server.route("POST", "/api/printer/userFont/deleteUserFont", HttpTestResponse::json(R"({"code":200})"));
    EXPECT_TRUE(await(service.deleteUserFont({4, 9})));
    // The ids travel in one parameter, joined by commas.
    EXPECT_EQ(lastQuery().queryItemValue(QStringLiteral("idList")), QStringLiteral("4,9"));
    server.route("POST", "/api/printer/userFont/deleteUserFont", HttpTestResponse::json(R"({"code":403})"));
    EXPECT_FALSE(await(service.deleteUserFont({4})));

    // Transport failures and error answers become none or false.
    server.route("GET", "/api/printer/userFont/checkFontFile", HttpTestResponse::json(R"({"code":500})"));
    EXPECT_EQ(await(service.checkFontFile(sha)), std::nullopt);
    // The answer itself is a success, but the id has the wrong type; the reader's error ends as no
    // value and does not reach the caller.
    server.route("POST", "/api/printer/userFont/uploadFont", HttpTestResponse::json(envelope(R"({"id":"x"})")));
    EXPECT_EQ(await(service.uploadFont("b", QStringLiteral("b.ttf"))), std::nullopt);
}

TEST_F(UserFontServiceTest, ConnectedUnlessEveryKindIsNone) {
    // An empty list counts as not connected, just as none alone does, while one real kind beside
    // none is enough to be connected.
    const QList<std::pair<QList<ConnectivityKind>, bool>> cases{
        {{ConnectivityKind::none}, false},
        {{}, false},
        {{ConnectivityKind::none, ConnectivityKind::vpn}, true},
        {{ConnectivityKind::wifi}, true},
    };
    for (const auto& [kinds, connected] : cases) {
        KWConnectivity::setConnectivityChecker([kinds] { return kinds; });
        EXPECT_EQ(await(service.isConnected()), connected);
    }
    // A checker that throws counts as connected, the opposite of one that answers with an empty
    // list.
    KWConnectivity::setConnectivityChecker([]() -> QList<ConnectivityKind> { throw std::runtime_error("no answer"); });
    EXPECT_TRUE(await(service.isConnected()));
    // The checker is set on the class and not on the service, so it would stay for later tests; an
    // empty function takes it out.
    KWConnectivity::setConnectivityChecker({});
}

}  // namespace
}  // namespace qp::test
