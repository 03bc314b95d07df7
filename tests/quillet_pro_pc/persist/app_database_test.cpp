/*
 * Checks the per-user SQLite files from two sides: statements go through AppDatabase and are
 * awaited, while a separate raw connection reads what actually reached the file. An opening
 * failure surfaces at the first statement rather than when the instance is requested, so tests
 * touch a database before inspecting its file. From there the tests follow a file's life, from
 * creation and upgrade through use and closing to deletion. The converter tests at the end need no
 * database.
 */
#include <QFile>
#include <QFileInfo>
#include <map>
#include <numeric>

#include "persist_fixture.h"
#include "quillet_pro_pc/core/database/converters.h"

namespace qp::test {
namespace {

// "name type notnull default pk" of every column, in table order, as SQLite reports it.
std::string describeTable(SQLite::Database& db, const std::string& table) {
    // A table that does not exist yields no rows and so an empty string, which the migration test
    // uses to detect a missing table.
    SQLite::Statement q(db, "PRAGMA table_info(\"" + table + "\")");
    std::string out;
    while (q.executeStep()) {
        if (!out.empty()) {
            out += "; ";
        }
        // A column without a default prints a dash, and one whose default is the empty string
        // prints its two quotes: local_id gives "local_id TEXT 1 '' 0", that is NOT NULL, default
        // '' and outside the primary key.
        out += q.getColumn("name").getString() + " " + q.getColumn("type").getString() + " " +
               std::to_string(q.getColumn("notnull").getInt()) + " " +
               (q.getColumn("dflt_value").isNull() ? std::string("-") : q.getColumn("dflt_value").getString()) + " " +
               std::to_string(q.getColumn("pk").getInt());
    }
    return out;
}

std::vector<std::string> tableNames(SQLite::Database& db) {
    // Rows of sqlite_master come back in creation order here. The name filter drops SQLite's own
    // tables, such as sqlite_sequence, which AUTOINCREMENT creates.
    SQLite::Statement q(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    std::vector<std::string> names;
    while (q.executeStep()) {
        names.push_back(q.getColumn(0).getString());
    }
    return names;
}

// The local-id look-up indexes present in the file.
std::string localIdIndexes(SQLite::Database& db) {
    // Indexes SQLite makes itself for keys have a null sql column, so the LIKE leaves them out.
    // Sorting in the subquery makes the joined string comparable.
    return db
        .execAndGet(
            "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
            "AND sql LIKE '%\"local_id\"%' ORDER BY name)")
        .getString();
}

using AppDatabaseTest = PersistFixture;

TEST_F(AppDatabaseTest, NewFileHasTheSevenTablesWithExactColumnsAndVersion3) {
    auto db = AppDatabase::getInstance(QStringLiteral("default_user"));
    touch(db);
    auto r = raw(QStringLiteral("default_user"));
    EXPECT_EQ(userVersion(*r), 3);
    EXPECT_EQ(tableNames(*r), (std::vector<std::string>{"canvas_info", "pattern", "material_info", "font_name_item",
                                                        "printer_setting", "nfc_pattern", "pdf_history"}));
    // Five tables are compared column by column. The history table is checked below only for its
    // bookmark column, and font_name_item only for being present and empty.
    const std::map<std::string, std::string> expected{
        {"canvas_info",
         "local_id TEXT 1 '' 0; cloud_id TEXT 1 '' 0; use_timestamp TEXT 0 - 0; c_update_timestamp TEXT 0 - 0; "
         "c_create_timestamp TEXT 0 - 0; l_update_timestamp TEXT 0 - 0; l_create_timestamp TEXT 0 - 0; "
         "device_id TEXT 0 '' 0; width REAL 1 0.0 0; height REAL 1 0.0 0; name TEXT 1 '' 0; shape_type INTEGER 1 2 0; "
         "name_inch TEXT 1 '' 0; type INTEGER 1 1 0; use_num INTEGER 1 0 0; bg_uint8_list BLOB 0 - 0; bg_item TEXT 0 - "
         "0"},
        {"pattern",
         "id TEXT 1 '' 0; type INTEGER 1 1 0; create_timestamp TEXT 0 - 0; update_timestamp TEXT 0 - 0; "
         "template_path TEXT 0 - 0; image_path TEXT 0 '' 0; width REAL 1 0.0 0; height REAL 1 0.0 0; name TEXT 1 '' 0; "
         "shape_type INTEGER 1 2 0; local_id TEXT 1 '' 0; l_create_timestamp TEXT 0 - 0; l_update_timestamp TEXT 0 - "
         "0; "
         "l_template_path TEXT 0 - 0; l_image_path TEXT 0 - 0; bg_uint8_list BLOB 0 - 0; device_id TEXT 0 '' 0; "
         "common_template_id TEXT 0 - 0"},
        {"printer_setting",
         "printer_id TEXT 1 - 1; offset_x REAL 1 0.0 0; offset_y REAL 1 0.0 0; density INTEGER 1 - 0; speed REAL 1 - "
         "0; "
         "auto_dotted_type INTEGER 1 - 0; paper_type INTEGER 1 - 0"},
        {"nfc_pattern",
         "id INTEGER 1 - 0; nfc_code TEXT 1 '' 0; width REAL 1 0.0 0; height REAL 1 0.0 0; shape_type INTEGER 1 2 0; "
         "paper_type INTEGER 1 - 0; template_info_list TEXT 1 '[]' 0; background_info_list TEXT 1 '[]' 0; "
         "thumbnail TEXT 1 '' 0"},
        {"material_info", "id TEXT 1 - 0; update_time TEXT 0 - 0; edit_type INTEGER 1 0 0; data_json_str TEXT 1 - 0"},
    };
    for (const auto& [table, columns] : expected) {
        EXPECT_EQ(describeTable(*r, table), columns) << table;
    }
    EXPECT_NE(describeTable(*r, "pdf_history").find("bookmark_data TEXT 0 - 0"), std::string::npos);
    EXPECT_EQ(localIdIndexes(*r), "canvas_info_local_id,pattern_local_id");
    for (const auto& table : tableNames(*r)) {
        EXPECT_EQ(scalarText(*r, "SELECT COUNT(*) FROM \"" + table + "\""), "0") << table;
    }
}

// Builds an old file the way earlier releases left it: the first six tables, and for version 2
// the history table without its bookmark column.
void writeOldFile(SQLite::Database& db, int version) {
    // The six tables come from the current schema, so only the history table differs between the
    // old versions: absent in 1, present without bookmark_data in 2.
    for (const TableSchema* table : AppTables::all()) {
        if (std::string(table->name) != "pdf_history") {
            db.exec(table->createSql());
        }
    }
    if (version == 2) {
        db.exec(
            "CREATE TABLE pdf_history (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL UNIQUE, "
            "name TEXT NOT NULL, display_name TEXT NOT NULL, size INTEGER NOT NULL, file_created_at INTEGER, "
            "added_at INTEGER NOT NULL, last_accessed_at INTEGER NOT NULL, password TEXT)");
        db.exec(
            "INSERT INTO pdf_history (path, name, display_name, size, added_at, last_accessed_at) "
            "VALUES ('/a.pdf', 'a.pdf', 'a', 10, 1, 2)");
    }
    db.exec("INSERT INTO pattern (local_id, name) VALUES ('keep', 'kept template')");
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

class MigrationTest : public PersistFixture, public ::testing::WithParamInterface<int> {};

TEST_P(MigrationTest, OldFileIsBroughtToVersion3AndReopeningRunsNoStep) {
    const int version = GetParam();
    const QString user = QStringLiteral("42");
    writeOldFile(*raw(user), version);

    touch(AppDatabase::getInstance(user));
    {
        auto r = raw(user);
        EXPECT_EQ(userVersion(*r), 3);
        EXPECT_NE(describeTable(*r, "pdf_history").find("bookmark_data TEXT 0 - 0"), std::string::npos);
        EXPECT_EQ(scalarText(*r, "SELECT name FROM pattern WHERE local_id = 'keep'"), "kept template");
        // Older files gain the look-up indexes without any other change.
        EXPECT_EQ(localIdIndexes(*r), "canvas_info_local_id,pattern_local_id");
        if (version == 2) {
            EXPECT_EQ(scalarText(*r, "SELECT path FROM pdf_history"), "/a.pdf");
        }
        // Remove the history table behind the database's back: an up-to-date file must not get it back.
        r->exec("DROP TABLE pdf_history");
    }
    awaitSafe(AppDatabase::closeUser(user));
    touch(AppDatabase::getInstance(user));
    auto r = raw(user);
    EXPECT_EQ(userVersion(*r), 3);
    // An empty description means the table is still missing: at version 3 no step ran that could
    // have created it.
    EXPECT_EQ(describeTable(*r, "pdf_history"), "");
}

INSTANTIATE_TEST_SUITE_P(FromVersion, MigrationTest, ::testing::Values(1, 2));

TEST_F(AppDatabaseTest, MigrationStepsAreHarmlessWhenRunAgain) {
    auto r = raw(QStringLiteral("7"));
    Migrator migrator(*r);
    // createAll already builds the tables of version 3, so migrating from 1 runs every step over
    // things that exist. The second call, from 3 to 3, has no step to take.
    migrator.createAll();
    DatabaseMigrations::migrate(migrator, 1, 3);
    DatabaseMigrations::migrate(migrator, 3, 3);
    EXPECT_NE(describeTable(*r, "pdf_history").find("bookmark_data"), std::string::npos);
}

TEST_F(AppDatabaseTest, InstancesAreCachedPerUserUntilClosed) {
    auto a = AppDatabase::getInstance(QStringLiteral("default_user"));
    EXPECT_EQ(AppDatabase::getInstance(QStringLiteral("default_user")), a);
    auto b = AppDatabase::getInstance(QStringLiteral("12"));
    EXPECT_NE(a, b);

    awaitSafe(AppDatabase::closeUser(QStringLiteral("12")));
    EXPECT_TRUE(b->isClosed());
    auto b2 = AppDatabase::getInstance(QStringLiteral("12"));
    // The old instance is still held, so its address cannot be reused and a different pointer
    // proves a new instance.
    EXPECT_NE(b2, b);

    // Closed directly but still cached: replaced on the next request.
    awaitSafe(a->close());
    awaitSafe(a->close());  // a second close only warns
    auto a2 = AppDatabase::getInstance(QStringLiteral("default_user"));
    EXPECT_NE(a2, a);
    EXPECT_FALSE(a2->isClosed());

    // The replaced and closed instances no longer count: one entry remains for each user, ordered
    // by id here.
    const auto active = AppDatabase::getActiveInstances();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0], std::make_pair(QStringLiteral("12"), true));
    EXPECT_EQ(active[1], std::make_pair(QStringLiteral("default_user"), true));

    // A closed instance refuses statements.
    EXPECT_THROW(touch(a), DatabaseClosedError);
}

TEST_F(AppDatabaseTest, StatementsCompleteInTheOrderSent) {
    auto db = AppDatabase::getInstance(QStringLiteral("default_user"));
    std::vector<int> completed;
    std::vector<QCoro::Task<void>> tasks;
    // The lambda captures nothing and takes its arguments by value, because a coroutine copies its
    // parameters into its frame but not the lambda's captures. The frame's shared_ptr keeps the
    // database alive, and the vector behind the pointer must outlive the tasks.
    auto insertAndRecord = [](std::shared_ptr<AppDatabase> db, int i, std::vector<int>* out) -> QCoro::Task<void> {
        auto job1 = [i](SQLite::Database& d) {
            SQLite::Statement s(d, "INSERT INTO canvas_info (local_id) VALUES (?)");
            s.bind(1, std::to_string(i));
            s.exec();
        };
        co_await db->run<void>(job1);
        out->push_back(i);
    };
    for (int i = 0; i < 50; ++i) {
        // A QCoro task runs at once up to its first suspension, so the jobs are queued as 0 to 49
        // before the loop yields to events.
        tasks.push_back(insertAndRecord(db, i, &completed));
    }
    // Fifty writes to disk can take a while on a loaded machine; the deadline only bounds a hang.
    ASSERT_TRUE(spinUntil([&] { return completed.size() == 50; }, std::chrono::seconds(30)));
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(completed, expected);
    auto r = raw(QStringLiteral("default_user"));
    // The row order of three early ids shows that the writes themselves, and not only their
    // completions, kept the order.
    EXPECT_EQ(scalarText(*r,
                         "SELECT group_concat(local_id, ',') FROM (SELECT local_id FROM canvas_info ORDER BY rowid) "
                         "WHERE local_id IN ('0', '1', '2')"),
              "0,1,2");
}

TEST_F(AppDatabaseTest, FilesLiveUnderDbDataUsersUserId) {
    ASSERT_NO_THROW(test::await(FilePaths::init(dir_.path())));
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("db_data"))).isDir());
    EXPECT_EQ(AppDatabase::databaseFilePath(QStringLiteral("1234")),
              dir_.filePath(QStringLiteral("db_data/users/1234/quillet_pro.db")));
    touch(AppDatabase::getInstance(QStringLiteral("1234")));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral("db_data/users/1234/quillet_pro.db"))));
    // An id that could leave the users folder is refused.
    EXPECT_THROW(touch(AppDatabase::getInstance(QStringLiteral("../escape"))), std::invalid_argument);
    // Joined to db_data/users, this id would resolve to db_data/escape, so nothing may appear
    // there.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("db_data/escape"))));
}

TEST_F(AppDatabaseTest, OpeningFailsWithoutADatabaseFolder) {
    FilePaths::setDatabaseFolderPath(QString());
    auto db = AppDatabase::getInstance(QStringLiteral("default_user"));
    EXPECT_THROW(touch(db), std::runtime_error);
    // An empty folder path must not turn into the relative path users under the working directory.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("users")));
}

TEST_F(AppDatabaseTest, FilesKeepTheWriteAheadJournalWithFullSyncAndCloseSelfContained) {
    const QString user = QStringLiteral("12");
    // A file written before the write-ahead journal (rollback journal) is switched when it opens.
    {
        auto r = raw(user);
        r->exec("PRAGMA journal_mode = DELETE");
        Migrator(*r).createAll();
        r->exec("PRAGMA user_version = 3");
    }
    auto db = AppDatabase::getInstance(user);
    // The synchronous setting belongs to a connection and is not stored in the file, so it is
    // asked for on the database's own connection.
    const int synchronous = awaitSafe(db->run<int>([](SQLite::Database& d) {
        d.exec("INSERT INTO pattern (local_id, name) VALUES ('a', 'kept')");
        return d.execAndGet("PRAGMA synchronous").getInt();
    }));
    EXPECT_EQ(synchronous, 2);  // FULL: a commit that returned is on the disk
    // Write-ahead mode is recorded in the file itself, so another connection can confirm the
    // switch.
    EXPECT_EQ(scalarText(*raw(user), "PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(QFileInfo::exists(userFile(user) + QStringLiteral("-wal")));

    // Closed (log-out, switching users) the file holds every row alone: the companions are gone.
    awaitSafe(AppDatabase::closeUser(user));
    EXPECT_FALSE(QFileInfo::exists(userFile(user) + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(userFile(user) + QStringLiteral("-shm")));
    // Opened read-only with no journal beside it, the main file must supply the row by itself,
    // which shows that closing moved the journal's content into it.
    SQLite::Database copy(userFile(user).toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(scalarText(copy, "SELECT name FROM pattern WHERE local_id = 'a'"), "kept");
}

// One starting state of the user's folder. A case with open set needs mainFile too, since only
// then is a database opened.
struct DeleteCase {
    const char* name;
    bool mainFile;
    bool open;  // the database is open, with its write-ahead journal and shared-memory index beside it
    bool wal;   // a journal left over beside a closed or missing file
    bool otherEntry;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteUserDatabaseFileTest : public PersistFixture, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteUserDatabaseFileTest, DeletesFileCompanionsAndEmptyFolder) {
    const DeleteCase c = GetParam();
    const QString user = QStringLiteral("99");
    const QString file = userFile(user);
    const QString wal = file + QStringLiteral("-wal");
    const QString shm = file + QStringLiteral("-shm");
    // The folder is made even when the main file stays missing, so that the other files can be
    // written and the removal of an empty folder is tested.
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (c.mainFile) {
        auto db = AppDatabase::getInstance(user);
        awaitSafe(db->run<void>(
            [](SQLite::Database& d) { d.exec("INSERT INTO pattern (local_id, name) VALUES ('a', 'b')"); }));
        if (!c.open) {
            awaitSafe(AppDatabase::closeUser(user));
        }
    }
    // Without this check the absence of both companions after the deletion would prove nothing.
    if (c.open) {
        ASSERT_TRUE(QFileInfo::exists(wal));
        ASSERT_TRUE(QFileInfo::exists(shm));
    }
    auto writeFile = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    if (c.wal) writeFile(wal);
    if (c.otherEntry) writeFile(QFileInfo(file).absolutePath() + QStringLiteral("/notes.txt"));

    EXPECT_TRUE(awaitSafe(AppDatabase::deleteUserDatabaseFile(user)));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(shm));
    if (c.mainFile) {
        EXPECT_FALSE(QFileInfo::exists(wal));
    } else {
        // Without the main file no companion is touched.
        EXPECT_EQ(QFileInfo::exists(wal), c.wal);
    }
    // The folder survives only if something is left in it. MissingFileWithWal keeps its journal
    // and so its folder, whereas ClosedFileWithLeftoverWal loses main file, journal and folder.
    EXPECT_EQ(QFileInfo::exists(QFileInfo(file).absolutePath()), c.otherEntry || (!c.mainFile && c.wal));
    EXPECT_TRUE(AppDatabase::getActiveInstances().empty());
}

// The last argument turns each case name into the test's suffix, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteUserDatabaseFileTest,
                         ::testing::Values(DeleteCase{"OpenFileWithItsJournal", true, true, false, false},
                                           DeleteCase{"ClosedFileWithLeftoverWal", true, false, true, false},
                                           DeleteCase{"MissingFile", false, false, false, false},
                                           DeleteCase{"MissingFileWithWal", false, false, true, false},
                                           DeleteCase{"FolderKeepsOtherEntries", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertersTest, PaperCodesAreNotTheEnumOrder) {
    const std::vector<std::pair<PaperType, long long>> table{
        {PaperType::gap, 0}, {PaperType::noGap, 2}, {PaperType::blackMark, 1}, {PaperType::tattoo, 4}};
    for (const auto& [type, code] : table) {
        EXPECT_EQ(PaperTypeConverter::toSql(type), code);
        EXPECT_EQ(PaperTypeConverter::fromSql(code), type);
    }
    // 3 is a hole among the assigned codes 0, 1, 2 and 4; it and the values beyond either end
    // throw rather than picking a default paper.
    for (long long bad : {3LL, 5LL, -1LL}) {
        EXPECT_THROW(PaperTypeConverter::fromSql(bad), RowReadError) << bad;
    }
    EXPECT_EQ(AutoDottedTypeConverter::fromSql(2), AutoDottedType::auto_);
    EXPECT_THROW(AutoDottedTypeConverter::fromSql(3), RowReadError);
}

TEST(ConvertersTest, UnknownCodesFallBackOrFail) {
    EXPECT_EQ(PaperShapeTypeConverter::fromSql(0), CanvasShape::none);
    EXPECT_EQ(PaperShapeTypeConverter::fromSql(1), CanvasShape::circle);
    // Unlike paper codes, an unknown shape or entry code is accepted and mapped to a default: 9
    // becomes rectangle, and 17 below becomes edit.
    EXPECT_EQ(PaperShapeTypeConverter::fromSql(9), CanvasShape::rectangle);
    EXPECT_EQ(CanvasInfoEnterTypeConverter::fromSql(0), CanvasInfoEnterType::def);
    EXPECT_EQ(CanvasInfoEnterTypeConverter::fromSql(3), CanvasInfoEnterType::pic);
    EXPECT_EQ(CanvasInfoEnterTypeConverter::fromSql(17), CanvasInfoEnterType::edit);

    // An empty string and a null both read as no background, and no background is written as null.
    EXPECT_EQ(ShowBgItemConverter::fromSql(QString()), std::nullopt);
    EXPECT_EQ(ShowBgItemConverter::fromSql(std::nullopt), std::nullopt);
    EXPECT_EQ(ShowBgItemConverter::toSql(std::nullopt), std::nullopt);
    // Valid JSON is not enough: the value has to be an object, and the last entry fails although
    // it is one, as its id is a string where a number is used below.
    for (const char* bad : {"[1]", "\"text\"", "{not json", "{\"id\": \"x\", \"title\": \"\", \"thumbnail\": \"\"}"}) {
        EXPECT_THROW(ShowBgItemConverter::fromSql(QString::fromUtf8(bad)), RowReadError) << bad;
    }
    ShowBgItem item;
    item.colorHex = QStringLiteral("#FF0000");
    item.type = BackgroundType::image;
    item.id = 5;
    item.title = QStringLiteral("红");
    EXPECT_EQ(ShowBgItemConverter::fromSql(ShowBgItemConverter::toSql(item)), item);

    // A missing date gets a generated value: sixteen characters that parse as one integer. A date
    // that is given passes through unchanged, whatever its length, as 12 does.
    const QString now = DatetimeNonNullFieldConverter::toSql(std::nullopt);
    EXPECT_EQ(now.size(), 16);
    bool ok = false;
    now.toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(DatetimeNonNullFieldConverter::toSql(QStringLiteral("12")), QStringLiteral("12"));
}

}  // namespace
}  // namespace qp::test
