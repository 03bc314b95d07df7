/*
 * Checks how PatternDataDao writes, filters, renames and deletes rows of the pattern table, with
 * the local id as the key that ties a given PatternData to its stored row. DaoFixture supplies the
 * open database in db_, and awaitSafe runs each DAO task to its end. Tests that need duplicate
 * ids, odd codes or a failing insert prepare them through raw(), a second connection to the same
 * file, and some read the outcome back the same way. A null field in the given data means "not
 * supplied": an insert leaves it to the column default and an update keeps what is stored.
 */
#include "quillet_pro_pc/core/database/pattern_data_dao.h"

#include <sqlite3.h>

#include "persist_fixture.h"

namespace qp::test {
namespace {

class PatternDataDaoTest : public DaoFixture {
  protected:
    // With the default arguments the update time is null, so saving such a pattern over an
    // existing row leaves the stored time alone.
    static PatternData pattern(const QString& localId, std::optional<QString> lUpdate = std::nullopt,
                               PatternType type = PatternType::mine) {
        PatternData d;
        d.localId = localId;
        d.name = QStringLiteral("t ") + localId;
        d.type = type;
        d.lUpdateTimestamp = std::move(lUpdate);
        d.width = 50;
        d.height = 25;
        return d;
    }

    // Preserves the row order, so the list tests check sorting and filtering in one comparison.
    std::vector<QString> ids(const std::vector<PatternData>& rows) {
        std::vector<QString> out;
        for (const auto& r : rows) {
            out.push_back(r.localId);
        }
        return out;
    }
};

TEST_F(PatternDataDaoTest, InsertLeavesNullsToTheColumnDefaults) {
    PatternDataDao dao(db_);
    PatternData d = pattern(QStringLiteral("1"));
    d.lCreateTimestamp = std::nullopt;
    ASSERT_TRUE(awaitSafe(dao.insertOrUpdatePattern(d)));
    const auto rows = awaitSafe(dao.queryPatternLists());
    ASSERT_EQ(rows.size(), 1u);
    // The column defaults differ: image path and device id come back as empty strings, while the
    // template path and creation time come back as null.
    EXPECT_EQ(rows[0].imagePath, QString());
    EXPECT_EQ(rows[0].deviceId, QString());
    EXPECT_EQ(rows[0].templatePath, std::nullopt);
    EXPECT_EQ(rows[0].lCreateTimestamp, std::nullopt);
    EXPECT_EQ(rows[0].width, 50.0);
}

TEST_F(PatternDataDaoTest, UpdateKeepsStoredValuesForNullFieldsAndMatchesByLocalId) {
    PatternDataDao dao(db_);
    PatternData first = pattern(QStringLiteral("1"), QStringLiteral("100"));
    first.templatePath = QStringLiteral("https://server/t.json");
    first.cloudId = QStringLiteral("c1");
    first.bgUint8List = QByteArray("bg");
    ASSERT_TRUE(awaitSafe(dao.insertOrUpdatePattern(first)));

    // Only the local id links this to the first row; the cloud id differs, yet no second row may
    // appear. The template path, update time and background bytes are null here and must keep
    // their first values.
    PatternData second = pattern(QStringLiteral("1"));
    second.cloudId = QStringLiteral("c2");
    second.name = QStringLiteral("second");
    ASSERT_TRUE(awaitSafe(dao.insertOrUpdatePattern(second)));
    const auto rows = awaitSafe(dao.queryPatternLists());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cloudId, QStringLiteral("c2"));
    EXPECT_EQ(rows[0].name, QStringLiteral("second"));
    EXPECT_EQ(rows[0].templatePath, first.templatePath);
    EXPECT_EQ(rows[0].lUpdateTimestamp, QStringLiteral("100"));
    EXPECT_EQ(rows[0].bgUint8List, first.bgUint8List);
}

TEST_F(PatternDataDaoTest, EmptyLocalIdUpdatesEveryRowWithAnEmptyLocalId) {
    auto r = raw(QStringLiteral("default_user"));
    // The table accepts several rows with the same local id, so one save can hit more than one of
    // them.
    r->exec("INSERT INTO pattern (local_id, name) VALUES ('', 'a'), ('', 'b'), ('x', 'c')");
    PatternDataDao dao(db_);
    ASSERT_TRUE(awaitSafe(dao.insertOrUpdatePattern(pattern(QString()))));
    // The helper builds the name as "t " plus the local id, which for an empty id is just "t ".
    // Both empty-id rows take it, 'x' does not, and the total of three shows that nothing was
    // inserted.
    EXPECT_EQ(scalarText(*r, "SELECT COUNT(*) FROM pattern WHERE name = 't '"), "2");
    EXPECT_EQ(scalarText(*r, "SELECT COUNT(*) FROM pattern"), "3");
}

TEST_F(PatternDataDaoTest, AFailedInsertGivesFalse) {
    // The trigger is stored in the database file, so it also applies to the DAO's own connection.
    // Its abort makes the insert fail inside SQLite, and the DAO must turn that into false; an
    // escaping error would be rethrown by awaitSafe.
    raw(QStringLiteral("default_user"))
        ->exec("CREATE TRIGGER refuse BEFORE INSERT ON pattern BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(awaitSafe(PatternDataDao(db_).insertOrUpdatePattern(pattern(QStringLiteral("1")))));
}

TEST_F(PatternDataDaoTest, ListsFilterByTypeAndCloudIdNewestFirstWithNullsLast) {
    auto r = raw(QStringLiteral("default_user"));
    // The id column holds the cloud id, which two rows of different types share here. The rows are
    // not inserted in time order, and 'weird' carries type and shape codes that have no enum value
    // of their own.
    r->exec(
        "INSERT INTO pattern (id, local_id, type, shape_type, l_update_timestamp) VALUES "
        "('c1', 'old', 0, 1, '1700000000000001'), ('c2', 'new', 0, 0, '1700000000000009'), "
        "('', 'never', 0, 2, NULL), ('c1', 'shared', 1, 2, '1800000000000000'), "
        "('', 'weird', 7, 42, '1600000000000000')");
    PatternDataDao dao(db_);
    EXPECT_EQ(ids(awaitSafe(dao.queryPatternLists())),
              (std::vector<QString>{"shared", "new", "old", "weird", "never"}));
    // The type filter compares the stored index, so a row stored with 7 is not listed as an own template.
    EXPECT_EQ(ids(awaitSafe(dao.queryPatternLocalLists())), (std::vector<QString>{"new", "old", "never"}));
    EXPECT_EQ(ids(awaitSafe(dao.queryPatternLists(PatternType::share))), (std::vector<QString>{"shared"}));
    // With no type given, the cloud id alone selects, so both the shared row and the own row with
    // "c1" are returned.
    EXPECT_EQ(ids(awaitSafe(dao.queryPatternLists(std::nullopt, QStringLiteral("c1")))),
              (std::vector<QString>{"shared", "old"}));

    // Cloud id "c2" belongs to the row 'new', whose stored shape 0 reads as none.
    const auto weird = awaitSafe(dao.queryPatternItemToCouldID(QStringLiteral("c2")));
    ASSERT_TRUE(weird);
    EXPECT_EQ(weird->localId, QStringLiteral("new"));
    EXPECT_EQ(weird->shapeType, CanvasShape::none);
    // An empty cloud id is no filter: the newest own template.
    EXPECT_EQ(awaitSafe(dao.queryPatternItemToCouldID(QString()))->localId, QStringLiteral("new"));
    EXPECT_EQ(awaitSafe(dao.queryPatternItemToCouldID(QStringLiteral("nope"))), std::nullopt);

    const auto all = awaitSafe(dao.queryPatternLists());
    const auto it = std::find_if(all.begin(), all.end(), [](const auto& p) { return p.localId == "weird"; });
    // Reading converts the unknown type 7 to mine and shape 42 to rectangle, even though the type
    // filter above left this row out.
    EXPECT_EQ(it->type, PatternType::mine);
    EXPECT_EQ(it->shapeType, CanvasShape::rectangle);
}

TEST_F(PatternDataDaoTest, ModifyNameRewritesTheRowAndReturnsTheRenamedCopy) {
    PatternDataDao dao(db_);
    // Renaming needs a stored row: with none for this local id the result is nullopt.
    EXPECT_EQ(awaitSafe(dao.modifyName(QStringLiteral("n"), pattern(QStringLiteral("missing")))), std::nullopt);
    const PatternData d = pattern(QStringLiteral("1"), QStringLiteral("5"));
    ASSERT_TRUE(awaitSafe(dao.insertOrUpdatePattern(d)));
    const auto renamed = awaitSafe(dao.modifyName(QStringLiteral("标签"), d));
    ASSERT_TRUE(renamed);
    // The returned copy must equal the given pattern in everything but the name.
    PatternData expected = d;
    expected.name = QStringLiteral("标签");
    EXPECT_EQ(*renamed, expected);
    EXPECT_EQ(awaitSafe(dao.queryPatternLists())[0].name, QStringLiteral("标签"));
}

TEST_F(PatternDataDaoTest, DeleteByLocalIdsInChunksOfTheVariableLimit) {
    PatternDataDao dao(db_);
    EXPECT_FALSE(awaitSafe(dao.deletePatternsByLocalIDS({})));
    EXPECT_FALSE(awaitSafe(dao.deletePatternsByLocalIDS({QStringLiteral("none")})));

    auto r = raw(QStringLiteral("default_user"));
    QStringList toDelete;
    for (int i = 0; i < 25; ++i) {
        r->exec("INSERT INTO pattern (local_id) VALUES ('" + std::to_string(i) + "')");
        toDelete << QString::number(i);
    }
    r->exec("INSERT INTO pattern (local_id) VALUES ('keep')");
    // Spliced into the SQL text, this id would match every row and remove 'keep' too. Bound as a
    // parameter it is just a string that matches nothing.
    toDelete << QStringLiteral("x') OR 1=1 --");
    // Lower this connection's parameter limit so the list needs three statements.
    awaitSafe(
        db_->run<void>([](SQLite::Database& d) { sqlite3_limit(d.getHandle(), SQLITE_LIMIT_VARIABLE_NUMBER, 10); }));
    // There are 26 ids and at most 10 parameters per statement, so the deletes run as 10, 10 and
    // 6. The result is true although the last id matched no row.
    EXPECT_TRUE(awaitSafe(dao.deletePatternsByLocalIDS(toDelete)));
    EXPECT_EQ(scalarText(*r, "SELECT group_concat(local_id) FROM pattern"), "keep");
}

}  // namespace
}  // namespace qp::test
