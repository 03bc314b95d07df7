/*
 * Checks the stored PDF history and the client for macOS file bookmarks. History rows live in a
 * SQLite table while their passwords go to a replaceable credential store, and the DAO joins the
 * two when reading. The tests swap in stores that refuse or answer late, and look at the raw
 * column to see where a password really is. The bookmark test serves the method channel itself and
 * turns its replies into successes, empty answers and errors.
 */
#include "quillet_pro_pc/pages/image/pdf_history.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

#include "../persist/persist_fixture.h"
#include "fluxon_component/channel/method_channel.h"
#include "quillet_pro_pc/core/database/pdf_history_dao.h"
#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"

namespace qp::test {
namespace {

// `lastAccessed` is in whole seconds since the epoch, and the row counts as added a minute
// earlier: 36000 gives an addedAt of 35940.
PdfHistoryCompanion companion(const QString& path, const QString& name, qint64 lastAccessed,
                              std::optional<QString> password = std::nullopt) {
    PdfHistoryCompanion c;
    c.path = path;
    c.name = name;
    c.displayName = name;
    c.size = 1234;
    c.fileCreatedAt = std::optional<QDateTime>();
    c.addedAt = QDateTime::fromSecsSinceEpoch(lastAccessed - 60, Qt::UTC);
    c.lastAccessedAt = QDateTime::fromSecsSinceEpoch(lastAccessed, Qt::UTC);
    c.password = password;
    c.bookmarkData = std::optional<QString>(QStringLiteral("Ym9va21hcms="));
    return c;
}

// A credential store that refuses every write.
class RefusingStore : public MemoryCredentialStore {
  public:
    // Only writing is overridden, so reads still go to the memory store, which stays empty. A
    // password can then be found nowhere but in the table column.
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
};

// A credential store that answers on a later turn of the event loop, as the system keyring does (its
// jobs finish with a signal), instead of at once as the memory store does.
class LaterAnsweringStore : public MemoryCredentialStore {
  public:
    // The key is taken by value so that the coroutine owns it across the suspension.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Even a zero delay suspends until the event loop turns, so the caller cannot get its
        // answer within the call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        auto reading = MemoryCredentialStore::read(std::move(key));
        co_return co_await std::move(reading);
    }
    // Key and secret are both owned by the coroutine, since the caller's strings may be gone when
    // the loop resumes it.
    QCoro::Task<bool> write(QString key, QString secret) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        auto writing = MemoryCredentialStore::write(std::move(key), std::move(secret));
        co_return co_await std::move(writing);
    }
    QCoro::Task<bool> remove(QString key) override {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        auto removing = MemoryCredentialStore::remove(std::move(key));
        co_return co_await std::move(removing);
    }
};

class PdfHistoryTest : public PersistFixture {
  protected:
    // The base fixture is set up before the database service, and dao() is used only after both.
    void SetUp() override {
        PersistFixture::SetUp();
        initDatabaseService();
    }
    PdfHistoryDao dao() { return PdfHistoryDao::current(); }
    // Reads the column with plain SQL, past the DAO, which would fill in the password from the
    // credential store. A missing row and a NULL column both give nullopt, so a test has to know
    // by other means that the row exists.
    std::optional<QString> passwordColumn(const QString& path) {
        auto db = raw(QStringLiteral("default_user"));
        SQLite::Statement q(*db, "SELECT password FROM pdf_history WHERE path = ?");
        // SQLite numbers bound parameters from 1 but result columns from 0.
        q.bind(1, path.toStdString());
        if (!q.executeStep() || q.getColumn(0).isNull()) {
            return std::nullopt;
        }
        return QString::fromStdString(q.getColumn(0).getString());
    }
};

TEST_F(PdfHistoryTest, NewestFirstAndTheLaterOfTwoSamePathRowsWins) {
    // The second /a.pdf row has the older time, 30000 against 36000, and still wins: the place in
    // the batch decides, not the access time.
    awaitSafe(dao().batchInsertOrUpdatePdfHistory({companion(QStringLiteral("/a.pdf"), QStringLiteral("A"), 36000),
                                                   companion(QStringLiteral("/b.pdf"), QStringLiteral("B"), 39600),
                                                   companion(QStringLiteral("/a.pdf"), QStringLiteral("A2"), 30000)}));
    const auto rows = awaitSafe(dao().getAllPdfHistory());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, QStringLiteral("/b.pdf"));
    EXPECT_EQ(rows[1].name, QStringLiteral("A2"));
    EXPECT_EQ(rows[1].lastAccessedAt.toSecsSinceEpoch(), 30000);
    // The result is the number of rows removed, so an unknown path gives 0 and is no error.
    EXPECT_EQ(awaitSafe(dao().deletePdfHistoryByPath(QStringLiteral("/none.pdf"))), 0);
    EXPECT_EQ(awaitSafe(dao().deletePdfHistoryByPath(QStringLiteral("/b.pdf"))), 1);
    EXPECT_EQ(awaitSafe(dao().getAllPdfHistory()).size(), 1u);
}

TEST_F(PdfHistoryTest, MissingTimesAreNowAndPasswordsNeverReachTheColumnOrTheTextForms) {
    PdfHistoryCompanion c = companion(QStringLiteral("/s.pdf"), QStringLiteral("S"), 0, QStringLiteral("hunter2"));
    // Both times are cleared so that the DAO has to supply them; the tolerance of 5 seconds below
    // covers the time between writing and checking.
    c.addedAt = {};
    c.lastAccessedAt = {};
    awaitSafe(dao().batchInsertOrUpdatePdfHistory({c}));
    const auto rows = awaitSafe(dao().getAllPdfHistory());
    ASSERT_EQ(rows.size(), 1u);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_NEAR(rows[0].addedAt.toSecsSinceEpoch(), now, 5);
    EXPECT_NEAR(rows[0].lastAccessedAt.toSecsSinceEpoch(), now, 5);
    EXPECT_EQ(rows[0].password, QStringLiteral("hunter2"));  // from the credential store
    // The row is known to exist from the read above, so nullopt here means a NULL column.
    EXPECT_FALSE(passwordColumn(QStringLiteral("/s.pdf")).has_value());
    const std::string json = rows[0].toJson().dump();
    // Neither the secret nor even a password key may appear in the JSON form.
    EXPECT_EQ(json.find("hunter2"), std::string::npos);
    EXPECT_EQ(json.find("password"), std::string::npos);
    EXPECT_FALSE(rows[0].toString().contains(QStringLiteral("hunter2")));
    // The JSON form carries times as milliseconds since the epoch.
    EXPECT_EQ(rows[0].toJson()["lastAccessedAt"], rows[0].lastAccessedAt.toMSecsSinceEpoch());
    // Deleting removes the stored password too.
    awaitSafe(dao().deletePdfHistoryByPath(QStringLiteral("/s.pdf")));
    EXPECT_FALSE(
        awaitSafe(UserStorageService::credentialStore()->read(PdfHistoryDao::credentialKey(QStringLiteral("/s.pdf"))))
            .has_value());
}

TEST_F(PdfHistoryTest, ALegacyColumnPasswordMovesOnlyWhenTheStoreTookIt) {
    {
        auto db = raw(QStringLiteral("default_user"));
        awaitSafe(dao().getAllPdfHistory());  // makes sure the schema exists
        // Written around the DAO, so the password sits in the column and the credential store
        // knows nothing of it.
        db->exec(
            "INSERT INTO pdf_history (path, name, display_name, size, password) "
            "VALUES ('/old.pdf', 'old', 'old', 1, 'legacy')");
    }
    auto rows = awaitSafe(dao().getAllPdfHistory());
    ASSERT_EQ(rows.size(), 1u);
    // With no entry in the store, reading falls back to the column.
    EXPECT_EQ(rows[0].password, QStringLiteral("legacy"));

    // A store that refuses: the column keeps the password, which is still used.
    UserStorageService::setCredentialStore(std::make_shared<RefusingStore>());
    // Carries the password just read, so saving this row makes the DAO offer it to the store.
    PdfHistoryCompanion again = companion(QStringLiteral("/old.pdf"), QStringLiteral("old"), 100, rows[0].password);
    awaitSafe(dao().batchInsertOrUpdatePdfHistory({again}));
    EXPECT_EQ(passwordColumn(QStringLiteral("/old.pdf")), QStringLiteral("legacy"));
    EXPECT_EQ(awaitSafe(dao().getAllPdfHistory())[0].password, QStringLiteral("legacy"));

    // A working store: moved, the column emptied.
    UserStorageService::setCredentialStore(std::make_shared<MemoryCredentialStore>());
    // The same row is saved again, now to an empty store that accepts writes. Once the column is
    // NULL, the password read back can only come from that store.
    awaitSafe(dao().batchInsertOrUpdatePdfHistory({again}));
    EXPECT_FALSE(passwordColumn(QStringLiteral("/old.pdf")).has_value());
    EXPECT_EQ(awaitSafe(dao().getAllPdfHistory())[0].password, QStringLiteral("legacy"));
}

// The DAO is a temporary that is gone while its calls wait for the keyring; the PDF page's own history
// road is used the same way.
TEST_F(PdfHistoryTest, CallsOnADaoThatIsGoneFinishWhenTheKeyringAnswersLater) {
    UserStorageService::setCredentialStore(std::make_shared<LaterAnsweringStore>());
    // The call and the wait are separate statements on purpose. Inside one expression the
    // temporary DAO would live until the wait ended; here it is destroyed first, so a coroutine
    // touching its members after resuming would use a dead object.
    auto writing = PdfHistoryDao::current().batchInsertOrUpdatePdfHistory(
        {companion(QStringLiteral("/kept.pdf"), QStringLiteral("K"), 36000, QStringLiteral("secret")),
         companion(QStringLiteral("/plain.pdf"), QStringLiteral("P"), 39600)});
    awaitSafe(std::move(writing));
    auto reading = PdfHistoryDao::current().getAllPdfHistory();
    const std::vector<PdfHistoryData> rows = awaitSafe(std::move(reading));
    ASSERT_EQ(rows.size(), 2u);
    // /plain.pdf was accessed later, 39600 against 36000, so /kept.pdf with its password comes
    // second.
    EXPECT_EQ(rows[1].password, QStringLiteral("secret"));
    auto deleting = PdfHistoryDao::current().deletePdfHistoryByPath(QStringLiteral("/kept.pdf"));
    EXPECT_EQ(awaitSafe(std::move(deleting)), 1);

    PdfFile file;
    file.path = QStringLiteral("/journey.pdf");
    file.name = QStringLiteral("journey.pdf");
    file.displayName = QStringLiteral("Journey");
    file.size = 4096;
    file.createdAt = QDateTime::fromSecsSinceEpoch(1797566400, Qt::UTC);
    awaitSafe(PdfStateHistoryManager::savePdfFiles({file}));
    const QList<PdfFile> listed = awaitSafe(PdfStateHistoryManager::readPdfHistory());
    // /kept.pdf is deleted by now, leaving /plain.pdf and the new file. The new one is listed
    // first, as the access time of /plain.pdf lies in 1970.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].displayName, QStringLiteral("Journey"));
    EXPECT_EQ(listed[0].createdAt, file.createdAt);
}

TEST(SecurityBookmarkClient, FailuresGiveNoneOrFalse) {
    BinaryMessenger messenger;
    // The messenger is set for the whole class and points to a local object, so it is cleared
    // again at the end of the test.
    MacosSecurityBookmark::setMessenger(&messenger);
    MethodChannel channel(&messenger, QString::fromLatin1(MacosSecurityBookmark::kChannelName));
    QList<MethodCall> calls;
    QVariant answer;
    // The handler captures `answer` by reference, so assigning to it between calls changes the
    // next reply. It starts as an invalid QVariant, which stands for an empty reply;
    // createBookmark gets an error whatever it holds.
    channel.setMethodCallHandler([&](const MethodCall& call, MethodResult& result) {
        calls.append(call);
        if (call.method == QLatin1String("createBookmark")) {
            result.error(QStringLiteral("CREATE_BOOKMARK_FAILED"), QStringLiteral("no file"), call.arguments);
        } else {
            result.success(answer);
        }
    });
    EXPECT_FALSE(awaitSafe(MacosSecurityBookmark::createBookmark(QStringLiteral("/x.pdf"))).has_value());
    EXPECT_EQ(calls.last().arguments.toMap().value(QStringLiteral("path")), QVariant(QStringLiteral("/x.pdf")));
    EXPECT_FALSE(
        awaitSafe(MacosSecurityBookmark::resolveBookmark(QStringLiteral("QUJD"))).has_value());  // empty answer
    // The reply is still empty here, and a missing value counts as false.
    EXPECT_FALSE(awaitSafe(MacosSecurityBookmark::startAccessing(QStringLiteral("/x.pdf"))));
    // The resolved pair holds the path first and the stale flag second.
    answer = QVariantMap{{QStringLiteral("path"), QStringLiteral("/y.pdf")}, {QStringLiteral("isStale"), true}};
    const auto resolved = awaitSafe(MacosSecurityBookmark::resolveBookmark(QStringLiteral("QUJD")));
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->first, QStringLiteral("/y.pdf"));
    EXPECT_TRUE(resolved->second);
    answer = true;
    EXPECT_TRUE(awaitSafe(MacosSecurityBookmark::startAccessing(QStringLiteral("/y.pdf"))));
    awaitSafe(MacosSecurityBookmark::stopAccessing(QStringLiteral("/y.pdf")));
    EXPECT_EQ(calls.last().method, QStringLiteral("stopAccessing"));
    // Nobody serving the channel: still no exception.
    channel.setMethodCallHandler(nullptr);
    // `answer` is still true, so the false result comes from the missing handler.
    EXPECT_FALSE(awaitSafe(MacosSecurityBookmark::startAccessing(QStringLiteral("/y.pdf"))));
    MacosSecurityBookmark::setMessenger(nullptr);
}

}  // namespace
}  // namespace qp::test
