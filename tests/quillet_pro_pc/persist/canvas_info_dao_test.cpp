/*
 * Exercises canvas_info rows at three levels: stored in SQLite, converted to and from the server's
 * JSON, and built as a new default row. The database tests receive an open default-user database
 * in db_ from DaoFixture and wait for each DAO task with awaitSafe, which turns an error inside a
 * task into a test failure. Where a test must plant unusual codes or prove what was really
 * written, it uses a second connection from raw() instead of the DAO. The JSON and default-row
 * tests need no database and run as plain tests.
 */
#include "quillet_pro_pc/core/database/canvas_info_dao.h"

#include <QDate>
#include <QRegularExpression>
#include <QUuid>

#include "persist_fixture.h"
#include "quillet_pro_pc/core/global_params.h"

namespace qp::test {
namespace {

class CanvasInfoDaoTest : public DaoFixture {
  protected:
    // Rows differ only by local id and the name derived from it. The use timestamp stays null
    // unless given, which the ordering and upsert tests depend on.
    static CanvasInfoData row(const QString& localId, std::optional<QString> useTimestamp = std::nullopt) {
        CanvasInfoData d;
        d.localId = localId;
        d.useTimestamp = std::move(useTimestamp);
        d.width = 40;
        d.height = 30;
        d.name = QStringLiteral("size ") + localId;
        return d;
    }

    // Keeps the order in which the DAO returned the rows, so comparing the result checks sorting
    // as well as membership.
    std::vector<QString> listedIds() {
        std::vector<QString> ids;
        for (const auto& r : awaitSafe(CanvasInfoDao(db_).getAllCanvasInfo())) {
            ids.push_back(r.localId);
        }
        return ids;
    }
};

TEST_F(CanvasInfoDaoTest, StoredCodesReadThroughTheConverters) {
    auto r = raw(QStringLiteral("default_user"));
    // Raw SQL is needed because the data type holds enums, not arbitrary codes. Shape 9 and type
    // 17 read as rectangle and edit, the same values an empty server object gives, and the empty
    // bg_item text must read as no item instead of spoiling the row.
    r->exec("INSERT INTO canvas_info (local_id, shape_type, type, bg_item) VALUES ('a', 9, 17, '')");
    r->exec("INSERT INTO canvas_info (local_id, shape_type, type) VALUES ('b', 1, 0)");
    CanvasInfoDao dao(db_);
    const auto a = awaitSafe(dao.getCanvasInfoByLocalId(QStringLiteral("a")));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->shapeType, CanvasShape::rectangle);
    EXPECT_EQ(a->type, CanvasInfoEnterType::edit);
    EXPECT_EQ(a->bgItem, std::nullopt);
    EXPECT_EQ(a->deviceId, QString());  // column default
    const auto b = awaitSafe(dao.getCanvasInfoByLocalId(QStringLiteral("b")));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->shapeType, CanvasShape::circle);
    EXPECT_EQ(b->type, CanvasInfoEnterType::def);
}

TEST_F(CanvasInfoDaoTest, AnUnreadableRowIsSkippedNotTheWholeList) {
    auto r = raw(QStringLiteral("default_user"));
    r->exec("INSERT INTO canvas_info (local_id, use_timestamp) VALUES ('good1', '2')");
    // The value is well-formed JSON but an array, and that makes this row unreadable. Its
    // timestamp '3' would place it first, so the list must step over it and still return '2'
    // before '1'.
    r->exec("INSERT INTO canvas_info (local_id, use_timestamp, bg_item) VALUES ('broken', '3', '[1, 2]')");
    r->exec("INSERT INTO canvas_info (local_id, use_timestamp) VALUES ('good2', '1')");
    EXPECT_EQ(listedIds(), (std::vector<QString>{QStringLiteral("good1"), QStringLiteral("good2")}));
    // Reading the row on its own gives nullopt and raises nothing; awaitSafe would rethrow an
    // error here.
    EXPECT_EQ(awaitSafe(CanvasInfoDao(db_).getCanvasInfoByLocalId(QStringLiteral("broken"))), std::nullopt);
}

TEST_F(CanvasInfoDaoTest, ListIsNewestUseFirstComparedAsTextWithNullsLast) {
    CanvasInfoDao dao(db_);
    // Inserted in an order that differs from the expected one, so insertion order cannot satisfy
    // the check. As text, "999999999999" sorts above "1700000000000" because '9' is greater than
    // '1', although the number is smaller.
    for (const auto& d :
         {row(QStringLiteral("never")), row(QStringLiteral("13digits"), QStringLiteral("1700000000000")),
          row(QStringLiteral("12digits"), QStringLiteral("999999999999")),
          row(QStringLiteral("older"), QStringLiteral("1600000000000"))}) {
        ASSERT_TRUE(awaitSafe(dao.createCanvasInfo(d.toCompanion(false))));
    }
    EXPECT_EQ(listedIds(), (std::vector<QString>{QStringLiteral("12digits"), QStringLiteral("13digits"),
                                                 QStringLiteral("older"), QStringLiteral("never")}));
}

TEST_F(CanvasInfoDaoTest, CreateReadUpdateRenameDeleteClear) {
    CanvasInfoDao dao(db_);
    CanvasInfoData d = row(QStringLiteral("x"), QStringLiteral("5"));
    // The explicit length keeps the leading zero byte, which would otherwise end the C string at
    // once and store an empty array.
    d.bgUint8List = QByteArray("\x00\x01\xff", 3);
    ShowBgItem bg;
    bg.colorHex = QStringLiteral("#fff");
    bg.id = 3;
    bg.title = QStringLiteral("t");
    bg.thumbnail = QStringLiteral("th");
    d.bgItem = bg;
    const auto created = awaitSafe(dao.createCanvasInfo(d.toCompanion(false)));
    ASSERT_TRUE(created);
    // The whole row is compared, so the null fields, the raw bytes and the background item must
    // all survive creation.
    EXPECT_EQ(*created, d);

    CanvasInfoCompanion change;
    change.useNum = 4;
    change.name = QStringLiteral("renamed by update");
    EXPECT_TRUE(awaitSafe(dao.updateCanvasInfoByLocalId(QStringLiteral("x"), change)));
    auto stored = awaitSafe(dao.getCanvasInfoByLocalId(QStringLiteral("x")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->useNum, 4);
    EXPECT_EQ(stored->name, QStringLiteral("renamed by update"));
    EXPECT_EQ(stored->bgUint8List, d.bgUint8List);  // absent columns keep their values

    EXPECT_TRUE(awaitSafe(dao.updateCanvasName(QStringLiteral("x"), QStringLiteral("新名字"))));
    EXPECT_EQ(awaitSafe(dao.getCanvasInfoByLocalId(QStringLiteral("x")))->name, QStringLiteral("新名字"));
    // An update that matches no row is reported as false, not as an error.
    EXPECT_FALSE(awaitSafe(dao.updateCanvasName(QStringLiteral("missing"), QStringLiteral("n"))));
    EXPECT_FALSE(awaitSafe(dao.updateCanvasInfoByLocalId(QStringLiteral("missing"), change)));

    EXPECT_TRUE(awaitSafe(dao.deleteCanvasInfoByLocalId(QStringLiteral("x"))));
    // The result tells whether a row was removed, so deleting the same id again gives false.
    EXPECT_FALSE(awaitSafe(dao.deleteCanvasInfoByLocalId(QStringLiteral("x"))));

    // The delete above emptied the table, so a row is put back first; clearing an empty table
    // would prove nothing.
    ASSERT_TRUE(awaitSafe(dao.createCanvasInfo(row(QStringLiteral("y")).toCompanion(true))));
    EXPECT_TRUE(awaitSafe(dao.clearAllCanvasInfo()));
    EXPECT_TRUE(listedIds().empty());
}

TEST_F(CanvasInfoDaoTest, CreateWithoutLocalIdIsRefusedBeforeInserting) {
    CanvasInfoDao dao(db_);
    CanvasInfoCompanion companion;
    companion.width = 10.0;
    EXPECT_EQ(awaitSafe(dao.createCanvasInfo(companion)), std::nullopt);
    // Counts over a separate connection, so the answer does not depend on the DAO. The temporary
    // connection stays open until scalarText has returned its text.
    EXPECT_EQ(scalarText(*raw(QStringLiteral("default_user")), "SELECT COUNT(*) FROM canvas_info"), "0");
}

TEST_F(CanvasInfoDaoTest, UpsertInsertsWithDefaultsOrUpdatesPresentColumnsOnly) {
    CanvasInfoDao dao(db_);
    CanvasInfoData d = row(QStringLiteral("u"), QStringLiteral("1"));
    d.deviceId = std::nullopt;
    // Passing true leaves null fields out of the companion. On this first call no row exists, so
    // the insert lets the column default fill the device id.
    EXPECT_TRUE(awaitSafe(dao.upsertCanvasInfo(d.toCompanion(true))));
    auto stored = awaitSafe(dao.getCanvasInfoByLocalId(QStringLiteral("u")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->deviceId, QString());  // absent → column default ''

    CanvasInfoData update = row(QStringLiteral("u"));  // no use timestamp
    update.name = QStringLiteral("updated");
    // The same local id now leads to an update. The null use timestamp is left out of the
    // companion, so the stored "1" remains, while the name, which is present, is replaced.
    EXPECT_TRUE(awaitSafe(dao.upsertCanvasInfo(update.toCompanion(true))));
    stored = awaitSafe(dao.getCanvasInfoByLocalId(QStringLiteral("u")));
    EXPECT_EQ(stored->name, QStringLiteral("updated"));
    EXPECT_EQ(stored->useTimestamp, QStringLiteral("1"));
    // A count of one shows that the second call changed the first row and did not add another.
    EXPECT_EQ(scalarText(*raw(QStringLiteral("default_user")), "SELECT COUNT(*) FROM canvas_info"), "1");
}

TEST(CanvasInfoServerJsonTest, WritesKeysInOrderWithBase64AndNoBackgroundItem) {
    CanvasInfoData d;
    d.localId = QStringLiteral("l");
    d.useTimestamp = QStringLiteral("1");
    d.width = 30;
    d.height = 20.5;
    d.shapeType = CanvasShape::circle;
    d.type = CanvasInfoEnterType::pdf;
    d.useNum = 2;
    d.bgUint8List = QByteArray("\x01\x02\xfe", 3);
    // Set on purpose, to show that a background item present in the row is still kept out of the
    // server JSON.
    d.bgItem = ShowBgItem{};
    const auto json = CanvasInfoServerExt::toServerJson(d);
    // Comparing the dumped text also fixes the key order, which ordered_json preserves. Bytes 01
    // 02 fe split into the six-bit groups 0, 16, 11 and 62, giving "AQL+", so the standard Base64
    // alphabet is used, not the URL variant with '-'.
    EXPECT_EQ(json.dump(),
              R"({"localId":"l","cloudId":"","useTimestamp":"1","cUpdateTimestamp":null,"cCreateTimestamp":null,)"
              R"("lUpdateTimestamp":null,"lCreateTimestamp":null,"deviceId":null,"width":30.0,"height":20.5,"name":"",)"
              R"("shapeType":1,"nameInch":"","type":2,"useNum":2,"bgUint8List":"AQL+"})");
    CanvasInfoData back = CanvasInfoServerExt::fromServerJson(json);
    // Two fields are set by hand before comparing: the JSON carries no background item, and an
    // absent device id reads as an empty string, not as null.
    back.bgItem = d.bgItem;
    back.deviceId = std::nullopt;
    EXPECT_EQ(back, d);

    d.bgUint8List.reset();
    EXPECT_TRUE(CanvasInfoServerExt::toServerJson(d)["bgUint8List"].is_null());
}

TEST(CanvasInfoServerJsonTest, EmptyObjectReadsAsDefaultsAndWrongTypesFail) {
    const auto d = CanvasInfoServerExt::fromServerJson(nlohmann::ordered_json::object());
    EXPECT_EQ(d.shapeType, CanvasShape::rectangle);
    EXPECT_EQ(d.type, CanvasInfoEnterType::edit);
    EXPECT_EQ(d.width, 0.0);
    EXPECT_EQ(d.height, 0.0);
    EXPECT_EQ(d.localId, QString());
    EXPECT_EQ(d.name, QString());
    EXPECT_EQ(d.deviceId, QString());
    EXPECT_EQ(d.useNum, 0);
    EXPECT_EQ(d.useTimestamp, std::nullopt);
    EXPECT_EQ(d.bgUint8List, std::nullopt);
    EXPECT_EQ(d.bgItem, std::nullopt);

    // Unknown enum codes do not make the read fail, and a fractional count is cut, not rounded:
    // 3.9 becomes 3.
    EXPECT_EQ(
        CanvasInfoServerExt::fromServerJson(nlohmann::ordered_json{{"shapeType", 7}, {"type", 9}, {"useNum", 3.9}})
            .useNum,
        3);
    // Unlike a missing key or an unknown code, a value of the wrong JSON type must throw. The last
    // case has the right type but is not valid Base64. The streamed text names the input that
    // failed.
    for (const char* bad : {R"({"localId": 5})", R"({"width": "3"})", R"({"shapeType": "2"})", R"({"bgUint8List": 1})",
                            R"({"bgUint8List": "@@@"})"}) {
        EXPECT_THROW(CanvasInfoServerExt::fromServerJson(nlohmann::ordered_json::parse(bad)), std::exception) << bad;
    }
}

TEST(CanvasInfoModelDefTest, NewRowForASize) {
    // The device id is shared by the whole process, so the test sets it here and clears it at the
    // end to keep it from leaking into later tests.
    GlobalParams::setDeviceId(QStringLiteral("device-1"));
    const auto d = CanvasInfoModel::def(std::nullopt, std::nullopt, CanvasShape::rectangle, QSizeF(40, 30));
    EXPECT_EQ(d.width, 40.0);
    EXPECT_EQ(d.height, 30.0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$")).match(d.name).hasMatch());
    EXPECT_EQ(d.name, QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(d.type, CanvasInfoEnterType::edit);
    EXPECT_EQ(d.useNum, 0);
    EXPECT_EQ(d.lCreateTimestamp, d.lUpdateTimestamp);
    EXPECT_EQ(d.useTimestamp, d.lCreateTimestamp);
    // Use times are sorted as text, and that agrees with numeric order only while the strings have
    // equal length.
    EXPECT_EQ(d.lCreateTimestamp->size(), 13);
    EXPECT_EQ(d.cCreateTimestamp, QString());
    EXPECT_EQ(d.deviceId, QStringLiteral("device-1"));
    EXPECT_EQ(QUuid::fromString(d.localId).version(), QUuid::Random);
    GlobalParams::setDeviceId(QString());
}

}  // namespace
}  // namespace qp::test
