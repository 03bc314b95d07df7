// Label sizes: row helpers, preparations for the database and the server, list sorting, duplicate
// removal and display order, search, the serialised store over the real table, and the merge of
// the local and server lists.
#include <QDateTime>
#include <QUuid>

#include "../persist/persist_fixture.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_model_provider.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/services/apis/api_models.h"

namespace qp::test {
namespace {

// Checks label-size rows from single conversions up to the stored table. The plain tests turn rows
// and lists into others and need no database; those on LabelSizeTest open it, write through
// CanvasInfoModelProvider and read the table back through the DAO. size() gives a fresh local id
// on each call, so two rows of the same measure still differ in id, and matching by size can be
// told from matching by id. The device id is shared by the whole process, so the tests that
// compare it set it first.
CanvasInfoData size(double width, double height, CanvasShape shape = CanvasShape::rectangle, QString name = {}) {
    CanvasInfoData row;
    row.localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.width = width;
    row.height = height;
    row.shapeType = shape;
    row.name = std::move(name);
    return row;
}

// The height is fixed at 10, so the width alone identifies a row in the sorting tests. The time is
// optional because a missing time and one with unusable text are separate cases there.
CanvasInfoData used(double width, qint64 count, std::optional<QString> time,
                    CanvasInfoEnterType type = CanvasInfoEnterType::edit) {
    CanvasInfoData row = size(width, 10);
    row.useNum = count;
    row.useTimestamp = std::move(time);
    row.type = type;
    return row;
}

// Reduces a list to its widths, so an expected order can be written as plain numbers.
QList<double> widths(const QList<CanvasInfoData>& rows) {
    QList<double> list;
    for (const CanvasInfoData& row : rows) {
        list << row.width;
    }
    return list;
}

// Accepts milliseconds since the epoch that lie between before and the present, so before must be
// read ahead of the call under test. A missing time gives false, and so does text that is no
// number, which toLongLong() turns into 0.
bool isNow(const std::optional<QString>& text, qint64 before) {
    return text && text->toLongLong() >= before && text->toLongLong() <= QDateTime::currentMSecsSinceEpoch();
}

class LabelSizeTest : public PersistFixture {
  protected:
    void SetUp() override {
        // The base fixture is set up before the database service is opened on top of it.
        PersistFixture::SetUp();
        initDatabaseService();
        GlobalParams::setDeviceId(QStringLiteral("device-0001"));
    }
    // Reads through the DAO and not the provider, so the checks see the rows that were really
    // written.
    static std::vector<CanvasInfoData> stored() {
        return awaitSafe(DatabaseService::instance().canvasInfoDao().getAllCanvasInfo());
    }
};

TEST(LabelSizeRowTest, GeometryBackgroundAndCanvas) {
    CanvasInfoData row = size(50, 30, CanvasShape::circle);
    // Without bytes the row has no background; with bytes and no item it gets one of type bytes.
    EXPECT_FALSE(CanvasInfoDataExt::background(row));
    row.bgUint8List = QByteArray("png");
    auto bytes = CanvasInfoDataExt::background(row);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->type, BackgroundType::bytes);
    EXPECT_EQ(bytes->bytes, QByteArray("png"));
    ShowBgItem bg;
    bg.type = BackgroundType::image;
    bg.colorHex = QStringLiteral("#123456");
    bg.labelBackgroundImage = ImageUrlModel{50, 30, QStringLiteral("https://e.invalid/b.png")};
    row.bgItem = bg;
    // With both an item and bytes, type, colour and image come from the item, and the bytes are
    // still carried along.
    const CanvasGeometry geometry = CanvasInfoDataExt::geometry(row);
    EXPECT_EQ(geometry.width, 50);
    EXPECT_EQ(geometry.height, 30);
    EXPECT_TRUE(geometry.isCircle());
    EXPECT_EQ(geometry.quarterTurns, CanvasQuarterTurns::top);
    ASSERT_TRUE(geometry.background);
    EXPECT_EQ(geometry.background->type, BackgroundType::image);
    EXPECT_EQ(geometry.background->colorHex, "#123456");
    EXPECT_EQ(geometry.background->imageUrlModel, bg.labelBackgroundImage);
    EXPECT_EQ(geometry.background->bytes, QByteArray("png"));

    // The canvas model gets the bytes but not the item, and printing the background starts
    // switched off.
    const PatternCanvasInfoModel canvas = CanvasInfoModelArg::canvasInfoBaseModel(row);
    EXPECT_EQ(canvas.size, QSizeF(50, 30));
    EXPECT_EQ(canvas.shapeType, CanvasShape::circle);
    EXPECT_EQ(canvas.bgImageBytes, QByteArray("png"));
    EXPECT_FALSE(canvas.isPrintBgImage);
    EXPECT_FALSE(canvas.bgItem);
    EXPECT_FALSE(CanvasInfoModelArg::removeBgImageBytes(row).bgUint8List);

    const CanvasDataItem item{row};
    EXPECT_EQ(item.toJson()["canvasInfoModel"], CanvasInfoServerExt::toServerJson(row));
    EXPECT_TRUE(item.toJson()["nfcModel"].is_null());
    EXPECT_EQ(item.copyWith(size(1, 1)).canvasInfoModel.width, 1);
}

TEST(LabelSizeRowTest, ServerJsonWithThisDevice) {
    GlobalParams::setDeviceId(QStringLiteral("this-device"));
    CanvasInfoData row = size(50, 30);
    row.type = CanvasInfoEnterType::pdf;
    row.deviceId = QStringLiteral("other-device");
    row.name = QStringLiteral("n");
    row.lUpdateTimestamp = QStringLiteral("2");
    row.lCreateTimestamp = QStringLiteral("1");
    row.useTimestamp = QStringLiteral("3");
    row.cloudId = QStringLiteral("12");
    // The whole text is compared, so key order and number format count too: 50 is written as 50.0,
    // while times stay strings. The row's own device id gives way to this device's, and the cloud
    // id is left out.
    EXPECT_EQ(CanvasInfoModelArg::putJson(row).dump(),
              R"({"type":2,"lUpdateTimestamp":"2","lCreateTimestamp":"1","width":50.0,"height":30.0,"shapeType":2,)"
              R"("name":"n","deviceId":"this-device","useTimestamp":"3"})");
    // An update names the server row by number, so the text 12 becomes the integer 12. Text that
    // is no number throws.
    EXPECT_EQ(CanvasInfoModelArg::upDateJson(row)["id"], 12);
    EXPECT_TRUE(CanvasInfoModelArg::upDateJson(row)["id"].is_number_integer());
    row.cloudId = QStringLiteral("x");
    EXPECT_ANY_THROW(CanvasInfoModelArg::upDateJson(row));
    // What counts is that there is a cloud id, not that it is a usable number: x is enough.
    EXPECT_TRUE(CanvasInfoModelArg::isCould(row));
    EXPECT_FALSE(CanvasInfoModelArg::isCould(size(1, 1)));
}

TEST(LabelSizeRowTest, PreparationsForTheDatabase) {
    GlobalParams::setDeviceId(QStringLiteral("this-device"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    CanvasInfoData local = size(50, 30, CanvasShape::rectangle, QStringLiteral("local"));
    local.nameInch = QStringLiteral("inch");
    local.lCreateTimestamp = QStringLiteral("100");
    local.lUpdateTimestamp = QString();
    local.useNum = 2;

    // Marking a size as used keeps its local id and creation time, and renews the update time, the
    // use time and the device. A row without a local id is given one.
    const CanvasInfoData use = CanvasInfoModelArg::useToDbModel(local);
    EXPECT_EQ(use.localId, local.localId);
    EXPECT_EQ(use.lCreateTimestamp, "100");
    EXPECT_TRUE(isNow(use.lUpdateTimestamp, before));
    EXPECT_TRUE(isNow(use.useTimestamp, before));
    EXPECT_EQ(use.deviceId, "this-device");
    CanvasInfoData noId = local;
    noId.localId.clear();
    EXPECT_FALSE(CanvasInfoModelArg::useToDbModel(noId).localId.isEmpty());

    CanvasInfoData server = size(50, 30, CanvasShape::rectangle, QStringLiteral("server"));
    server.cloudId = QStringLiteral("7");
    server.cCreateTimestamp = QStringLiteral("10");
    server.cUpdateTimestamp = QStringLiteral("11");
    server.useNum = 5;
    // A server row becomes a new local one: it gets another local id, and its local times start
    // now. A missing inch name is filled from the name; one that is there stays.
    const CanvasInfoData fresh = CanvasInfoModelArg::toDbModel(server);
    EXPECT_NE(fresh.localId, server.localId);
    EXPECT_TRUE(isNow(fresh.lCreateTimestamp, before));
    EXPECT_TRUE(isNow(fresh.lUpdateTimestamp, before));
    EXPECT_TRUE(isNow(fresh.useTimestamp, before));
    EXPECT_EQ(fresh.nameInch, "server");
    EXPECT_EQ(fresh.deviceId, "this-device");
    server.nameInch = QStringLiteral("kept");
    EXPECT_EQ(CanvasInfoModelArg::toDbModel(server).nameInch, "kept");

    // The local row gives the id, the names and the creation time; the server row gives the cloud
    // id, the cloud times and the use count, which becomes 5 although the local one was 2.
    const CanvasInfoData synced = CanvasInfoModelArg::syncToDbModel(local, server);
    EXPECT_EQ(synced.localId, local.localId);
    EXPECT_EQ(synced.cloudId, "7");
    EXPECT_EQ(synced.cCreateTimestamp, "10");
    EXPECT_EQ(synced.cUpdateTimestamp, "11");
    EXPECT_EQ(synced.useNum, 5);
    EXPECT_EQ(synced.name, "local");
    EXPECT_EQ(synced.nameInch, "inch");
    EXPECT_EQ(synced.lCreateTimestamp, "100");
    EXPECT_TRUE(isNow(synced.lUpdateTimestamp, before));

    // The local update time stays the local one when the server has one, now when it has none.
    local.lUpdateTimestamp = QStringLiteral("200");
    server.lUpdateTimestamp = QStringLiteral("300");
    EXPECT_EQ(CanvasInfoModelArg::syncModel(local, server).lUpdateTimestamp, "200");
    server.lUpdateTimestamp.reset();
    EXPECT_TRUE(isNow(CanvasInfoModelArg::syncModel(local, server).lUpdateTimestamp, before));

    struct Case {
        const char* localC;
        const char* serverC;
        const char* localL;
        const char* serverL;
        DataSynchronizationState state;
    };
    using S = DataSynchronizationState;
    // Cloud times that differ mean the server row was updated; local times that differ mean the
    // local row was. The second case has cloud times 1 and 2 and local times 1 and 1, so only the
    // server side changed.
    for (const Case& c :
         {Case{"1", "1", "1", "2", S::localUpdateCouldNoUpdate}, Case{"1", "2", "1", "1", S::localNoUpdateCouldUpdate},
          Case{"1", "2", "1", "2", S::localAndCouldUpdate}, Case{"1", "1", "1", "1", S::localAndCouldNoUpdate}}) {
        CanvasInfoData l = size(1, 1);
        // s starts as a copy of l, so the two rows differ in nothing but the times set here.
        CanvasInfoData s = l;
        l.cUpdateTimestamp = QString::fromLatin1(c.localC);
        s.cUpdateTimestamp = QString::fromLatin1(c.serverC);
        l.lUpdateTimestamp = QString::fromLatin1(c.localL);
        s.lUpdateTimestamp = QString::fromLatin1(c.serverL);
        EXPECT_EQ(CanvasInfoModelArg::dataState(l, s), c.state)
            << kDataSynchronizationStateTable.toString(c.state).toStdString();
    }
    EXPECT_EQ(kDataSynchronizationStateTable.toString(S::localAndCouldUpdate),
              "DataSynchronizationState.localAndCouldUpdate");

    // A newly made size counts as used once. Its use time must equal its creation time exactly,
    // not just be close to it.
    const CanvasInfoData made = CanvasInfoExtInit::def(QByteArray("b"), QStringLiteral("n"), CanvasShape::none, {3, 4});
    EXPECT_EQ(made.useNum, 1);
    EXPECT_EQ(made.type, CanvasInfoEnterType::edit);
    EXPECT_EQ(made.cloudId, QString());
    EXPECT_EQ(made.cUpdateTimestamp, QString());
    EXPECT_EQ(made.nameInch, QString());
    EXPECT_EQ(made.useTimestamp, made.lCreateTimestamp);
    EXPECT_EQ(made.deviceId, "this-device");
}

TEST(LabelSizeListTest, CustomSort) {
    QList<CanvasInfoData> one{used(1, 0, std::nullopt)};
    EXPECT_EQ(CanvasInfoModelList::customSort(one), (QList<CanvasInfoData>{one[0]}));

    // The latest use of the type goes first; the rest by count, then time when both have one.
    QList<CanvasInfoData> rows{used(1, 5, QStringLiteral("1700000000000")),
                               used(2, 1, QStringLiteral("1800000000000"), CanvasInfoEnterType::pdf),
                               used(3, 5, QStringLiteral("1700000000001")),
                               used(4, 9, std::nullopt),
                               used(5, 1, QStringLiteral("17"), CanvasInfoEnterType::pdf),
                               used(6, 9, QStringLiteral("12ab"))};
    // Row 2 has the latest time and goes first. Then the counts decide: 4 and 6 with 9, 3 and 1
    // with 5, 5 with 1. Rows 4 and 6 have no two times to compare and keep their order; row 3 is
    // one millisecond later than row 1 and goes before it.
    EXPECT_EQ(widths(CanvasInfoModelList::customSort(rows)), (QList<double>{2, 4, 6, 3, 1, 5}));
    QList<CanvasInfoData> forPdf = rows;
    // Rows 2 and 5 are of this type, and row 2 has the later time.
    EXPECT_EQ(widths(CanvasInfoModelList::customSort(forPdf, CanvasInfoEnterType::pdf)).first(), 2);
    // No row of the type: every row is a candidate.
    QList<CanvasInfoData> forPic = rows;
    EXPECT_EQ(widths(CanvasInfoModelList::customSort(forPic, CanvasInfoEnterType::pic)).first(), 2);

    // Missing, empty and non-digit times never win over a real one; equal times: the later row.
    QList<CanvasInfoData> times{used(1, 0, QStringLiteral("5")), used(2, 0, QString()),
                                used(3, 0, QStringLiteral("x9")), used(4, 0, QStringLiteral("5"))};
    // Rows 1 and 4 share the time 5, so row 4, further down the list, wins.
    EXPECT_EQ(CanvasInfoModelList::customSort(times).first().width, 4);
    QList<CanvasInfoData> none{used(1, 0, std::nullopt), used(2, 0, QString())};
    // With no usable time at all, the last row wins in the same way.
    EXPECT_EQ(CanvasInfoModelList::customSort(none).first().width, 2);
}

TEST(LabelSizeListTest, DuplicatesDisplayOrderAndSearch) {
    QList<CanvasInfoData> rows{size(50, 30, CanvasShape::rectangle, QStringLiteral("first")),
                               size(50, 30, CanvasShape::rectangle, QStringLiteral("second")),
                               size(50, 30, CanvasShape::circle), size(50.5, 30)};
    const QList<CanvasInfoData> kept = CanvasInfoModelList::duplicateRemoval(rows);
    // Width, height and shape decide, not the name. The second 50 x 30 rectangle is dropped, while
    // the circle and the row 50.5 wide stay.
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0].name, "first");

    QList<CanvasInfoData> display{used(400, 0, std::nullopt), used(50, 0, std::nullopt), used(320, 0, std::nullopt),
                                  used(60, 0, std::nullopt), used(300, 0, std::nullopt)};
    // Unused rows fall into two groups that keep their order: 50, 60 and 300 come first, then the
    // wider 400 and 320. The row of 300 still belongs to the narrow ones.
    EXPECT_EQ(widths(CanvasInfoModelList::finallyUserList(display)), (QList<double>{50, 60, 300, 400, 320}));
    display[0].useNum = 3;
    // With a use count of 3 the row of 400 is no longer moved back and stays in front.
    EXPECT_EQ(widths(CanvasInfoModelList::finallyUserList(display)), (QList<double>{400, 50, 60, 300, 320}));
    EXPECT_TRUE(CanvasInfoModelList::finallyUserList({}).isEmpty());

    CanvasInfoData label = size(50.8, 25.4, CanvasShape::rectangle, QStringLiteral("Shipping"));
    label.nameInch = QStringLiteral("2x1");
    using CanvasInfoModelArg::filterQuery;
    // An empty query matches. Millimetre texts and both names are searched in either unit, and
    // upper and lower case must agree.
    EXPECT_TRUE(filterQuery(label, QString(), SupportedUnit::mm));
    EXPECT_TRUE(filterQuery(label, QStringLiteral("50.8"), SupportedUnit::mm));
    EXPECT_TRUE(filterQuery(label, QStringLiteral("25.4"), SupportedUnit::inch));
    EXPECT_TRUE(filterQuery(label, QStringLiteral("2x"), SupportedUnit::mm));
    EXPECT_TRUE(filterQuery(label, QStringLiteral("Ship"), SupportedUnit::inch));
    EXPECT_FALSE(filterQuery(label, QStringLiteral("ship"), SupportedUnit::mm));
    // Inch texts only in inch mode: 50.8 mm is "2", 25.4 mm "1".
    EXPECT_EQ(CanvasInfoExt::widthNumStrInInch(label), "2");
    // 30 / 25.4 = 1.181, shown with two decimals.
    EXPECT_EQ(CanvasInfoExt::inchText(30), "1.18");
    EXPECT_TRUE(filterQuery(size(30, 10), QStringLiteral("1.18"), SupportedUnit::inch));
    EXPECT_FALSE(filterQuery(size(30, 10), QStringLiteral("1.18"), SupportedUnit::mm));

    QList<CanvasInfoData> list{size(10, 10), size(20, 20)};
    EXPECT_EQ(CanvasInfoModelList::canvasGeometries(list).size(), 2);
    // The size searched for has a local id of its own, so finding the second row shows that the
    // geometry decides.
    EXPECT_EQ(CanvasInfoModelList::findByGeometry(list, CanvasInfoDataExt::geometry(size(20, 20)))->localId,
              list[1].localId);
    EXPECT_FALSE(CanvasInfoModelList::findByGeometry(list, CanvasInfoDataExt::geometry(size(30, 30))));
    // A size that is not listed is added, which makes three. One that is already there leaves the
    // list as it is: 20 x 20 stays second and is not moved to the front.
    EXPECT_EQ(CanvasInfoModelList::ensureSelectedFirst(list, size(30, 30)).size(), 3);
    EXPECT_EQ(CanvasInfoModelList::ensureSelectedFirst(list, size(20, 20)), list);
    EXPECT_EQ(CanvasInfoModelList::querySameModel(list, size(20, 20))->localId, list[1].localId);
}

TEST_F(LabelSizeTest, OneRowPerSizeAndConcurrentInsertsGiveOneRow) {
    CanvasInfoData first = CanvasInfoModelArg::useToDbModel(size(50, 30, CanvasShape::rectangle, QStringLiteral("a")));
    first.useNum = 1;
    const auto inserted = awaitSafe(CanvasInfoModelProvider::insertOrUpdateModel(first));
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->localId, first.localId);

    // The same size updates the stored row under its local id; with isUse its count grows by 1.
    CanvasInfoData again = CanvasInfoModelArg::useToDbModel(size(50, 30, CanvasShape::rectangle, QStringLiteral("b")));
    // The stored count 1 grows to 2. The name comes from the new row, the local id from the stored
    // one.
    const auto updated = awaitSafe(CanvasInfoModelProvider::insertOrUpdateModel(again, true));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->localId, first.localId);
    EXPECT_EQ(updated->useNum, 2);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].name, "b");
    EXPECT_EQ(stored()[0].useNum, 2);

    // Two inserts of a new size started together.
    auto a = CanvasInfoModelProvider::insertOrUpdateModel(CanvasInfoModelArg::useToDbModel(size(70, 40)), true);
    auto b = CanvasInfoModelProvider::insertOrUpdateModel(CanvasInfoModelArg::useToDbModel(size(70, 40)), true);
    ASSERT_TRUE(awaitSafe(std::move(a)));
    ASSERT_TRUE(awaitSafe(std::move(b)));
    EXPECT_EQ(stored().size(), 2u);

    CanvasInfoData renamed = *updated;
    renamed.name = QStringLiteral("renamed");
    EXPECT_TRUE(awaitSafe(CanvasInfoModelProvider::renameToCanvasInfoModel(renamed)));
    // Neither size was given a type here, and both are listed for edit.
    const auto list = awaitSafe(CanvasInfoModelProvider::queryCanvasInfoModelListToType(CanvasInfoEnterType::edit));
    EXPECT_EQ(list.size(), 2);
    // The first delete removes the row; the second finds nothing and reports false.
    EXPECT_TRUE(awaitSafe(CanvasInfoModelProvider::deleteToCanvasInfoModel(renamed)));
    EXPECT_FALSE(awaitSafe(CanvasInfoModelProvider::deleteToCanvasInfoModel(renamed)));
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(LabelSizeTest, MergingTheLocalAndServerLists) {
    GlobalParams::setDeviceId(QStringLiteral("device-0001"));
    // Hands back the row as the provider returns it, so later comparisons use the stored local id.
    // It is meant for inserts that must succeed, as the result is dereferenced at once.
    auto store = [](CanvasInfoData row) { return *awaitSafe(CanvasInfoModelProvider::insertOrUpdateModel(row)); };
    CanvasInfoData localOnly =
        store(CanvasInfoModelArg::useToDbModel(size(10, 10, CanvasShape::rectangle, "local only")));
    // Has the same size and the same times as s1 below, so neither side counts as updated.
    CanvasInfoData unchanged = size(20, 20, CanvasShape::rectangle, "unchanged");
    unchanged.cUpdateTimestamp = QStringLiteral("1");
    unchanged.lUpdateTimestamp = QStringLiteral("1");
    unchanged = store(unchanged);
    // Meets s2 by size. The cloud times 1 and 2 mark the server row as updated, and the equal
    // local times say that the local one was not.
    CanvasInfoData serverNewer = size(30, 30, CanvasShape::rectangle, "server newer");
    serverNewer.cUpdateTimestamp = QStringLiteral("1");
    serverNewer.lUpdateTimestamp = QStringLiteral("1");
    serverNewer.useNum = 1;
    serverNewer = store(serverNewer);

    CanvasInfoData s1 = size(20, 20, CanvasShape::rectangle, "s1");
    s1.cUpdateTimestamp = QStringLiteral("1");
    s1.lUpdateTimestamp = QStringLiteral("1");
    CanvasInfoData s2 = size(30, 30, CanvasShape::rectangle, "s2");
    s2.cloudId = QStringLiteral("77");
    s2.cUpdateTimestamp = QStringLiteral("2");
    s2.lUpdateTimestamp = QStringLiteral("1");
    s2.useNum = 4;
    // No local row has the size of s3 or s4, so both are new to this device.
    CanvasInfoData s3 = size(40, 40, CanvasShape::circle, "from server");
    s3.cloudId = QStringLiteral("78");
    CanvasInfoData s4 = size(41, 41, CanvasShape::rectangle, "second new");

    const QList<CanvasInfoData> merged =
        awaitSafe(CanvasInfoModelList::mergeList({localOnly, unchanged, serverNewer}, {s1, s2, s3, s4}));
    // The order is the row found only locally, the two new server rows in the server's order, the
    // unchanged row, then the updated one: 1 + 2 + 1 + 1 = 5.
    ASSERT_EQ(merged.size(), 5);
    EXPECT_EQ(merged[0], localOnly);
    EXPECT_EQ(merged[1].name, "from server");
    // A new server row is changed as by toDbModel(): the inch name is filled from the name and the
    // local id is a new one.
    EXPECT_EQ(merged[1].nameInch, "from server");
    EXPECT_EQ(merged[1].cloudId, "78");
    EXPECT_NE(merged[1].localId, s3.localId);
    EXPECT_EQ(merged[2].name, "second new");
    EXPECT_EQ(merged[3], unchanged);
    // The updated row keeps its local id and name, and takes the cloud id and the count 4 in place
    // of 1.
    EXPECT_EQ(merged[4].localId, serverNewer.localId);
    EXPECT_EQ(merged[4].cloudId, "77");
    EXPECT_EQ(merged[4].useNum, 4);
    EXPECT_EQ(merged[4].name, "server newer");
    // Three rows were stored before the merge and two are added. The updated row is written over
    // its old one, not beside it.
    EXPECT_EQ(stored().size(), 5u);
}

}  // namespace
}  // namespace qp::test
