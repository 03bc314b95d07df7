// Template folders and rows: writing and reading the two files, the rules that keep stored paths
// and ids inside the template folder, cloud documents cached on disk, duplicating, deleting and
// renaming in the local and cloud lists. Real database file, real files, loopback server.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include "quillet_pro_pc/core/pattern_type.h"
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/save_pattern_utils.h"
#include "quillet_pro_pc/pages/pattern_screen/pattern_manager.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "support/event_loop.h"
#include "template_fixture.h"

namespace qp::test {
namespace {

using TemplateFilesTest = TemplateFixture;

// Checks template storage from the files on disk up to the list actions, with the database and the
// server as witnesses. A row made by localRow takes its stored paths from the same
// TemplateFilePaths helpers the cases use to look at the disk, so it reads whatever was written
// under its id, while a row without local paths takes the cloud route. Answers are routed before
// the call that needs them, and the recorded requests then show what was sent, or that nothing
// was.
PatternData localRow(const QString& localId, const QString& cloudId = {}) {
    PatternData row;
    row.localId = localId;
    row.cloudId = cloudId;
    row.name = QStringLiteral("Label ") + localId;
    row.width = 40;
    row.height = 30;
    row.lTemplatePath = TemplateFilePaths::documentRelativePath(localId);
    row.lImagePath = TemplateFilePaths::thumbnailRelativePath(localId);
    return row;
}

TEST_F(TemplateFilesTest, BothFilesAreWrittenAndTheDocumentReadsBack) {
    // The Chinese text makes the byte comparison with the stored file cover non-ASCII content too.
    const PatternModel document = documentWith({textItem(QStringLiteral("t"), QStringLiteral("中文"))});
    const auto paths = awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(
        QStringLiteral("1700000000000001"), pngBytes(), document));
    ASSERT_TRUE(paths);
    // The document path comes first and the thumbnail second, both relative to the application
    // data root, which is why absolute() is applied before the files are opened.
    EXPECT_EQ(*paths, (QStringList{QStringLiteral("template/1700000000000001/pattern_data.json"),
                                   QStringLiteral("template/1700000000000001/pattern_pic.png")}));
    // Compact UTF-8 JSON of the written document.
    EXPECT_EQ(readFile(absolute(paths->at(0))).toStdString(), document.toJson().dump());
    EXPECT_EQ(readFile(absolute(paths->at(1))), pngBytes());

    // The row is built from the id alone, so this read also shows that the writer and the row
    // helpers agree on the paths.
    const PatternData row = localRow(QStringLiteral("1700000000000001"));
    const auto read = awaitSafe(PatternDataModelArg::patternModelToData(row));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->drawInfo, document.drawInfo);
    EXPECT_EQ(awaitSafe(PatternDataModelArg::thumbnailUint8list(row)), pngBytes());

    // A second save replaces both files.
    const PatternModel changed = documentWith({});
    // The bytes "png2" are not an image: the thumbnail is stored as given, without being decoded.
    ASSERT_TRUE(awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(QStringLiteral("1700000000000001"),
                                                                                     QByteArray("png2"), changed)));
    EXPECT_EQ(readFile(absolute(paths->at(0))).toStdString(), changed.toJson().dump());
    EXPECT_EQ(readFile(absolute(paths->at(1))), QByteArray("png2"));
}

TEST_F(TemplateFilesTest, APartialWriteGivesNoneAndKeepsTheWrittenFile) {
    // A UUID is the second accepted form of a local id, next to the all-digit one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Something that is not a file sits where the thumbnail goes.
    ASSERT_TRUE(QDir().mkpath(absolute(TemplateFilePaths::thumbnailRelativePath(id))));
    const auto paths =
        awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(id, pngBytes(), documentWith({})));
    // The caller gets both paths or none. The disk is not rolled back: the document stays although
    // the thumbnail could not be written.
    EXPECT_FALSE(paths);
    EXPECT_TRUE(QFileInfo(absolute(TemplateFilePaths::documentRelativePath(id))).isFile());
}

TEST_F(TemplateFilesTest, LocalIdsAndStoredPathsStayInsideTheTemplateFolder) {
    struct Id {
        const char* id;
        bool folderName;
    };
    // Accepted are all-digit names and version 4 UUIDs in either letter case. The last entry
    // differs from the second only in its third group, 1d1e instead of 4d1e, so it fails on the
    // version digit alone; "12a" is neither form.
    for (const Id& c :
         {Id{"1700000000000001", true}, Id{"0b7d8f3e-4a2c-4d1e-9f6b-2c3d4e5f6a7b", true},
          Id{"0B7D8F3E-4A2C-4D1E-9F6B-2C3D4E5F6A7B", true}, Id{"", false}, Id{"..", false}, Id{"../escape", false},
          Id{"a/b", false}, Id{"12a", false}, Id{"0b7d8f3e-4a2c-1d1e-9f6b-2c3d4e5f6a7b", false}}) {
        EXPECT_EQ(TemplateFilePaths::isLocalIdFolderName(QString::fromLatin1(c.id)), c.folderName) << c.id;
    }
    // A refused id is answered with none, not with an exception, and no folder appears where the
    // path would have led.
    EXPECT_FALSE(awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(QStringLiteral("../escape"),
                                                                                      pngBytes(), documentWith({}))));
    EXPECT_FALSE(QFileInfo::exists(absolute(QStringLiteral("escape"))));

    // A document outside the template folder is never read, whatever the row says.
    const QByteArray document = QByteArray::fromStdString(documentWith({}).toJson().dump());
    writeFile(absolute(QStringLiteral("elsewhere/pattern_data.json")), document);
    writeFile(dir_.filePath(QStringLiteral("outside.json")), document);
    // The folder must exist before the link can be placed in it, and it lets the path with ".."
    // below resolve to a real file.
    ASSERT_TRUE(QDir().mkpath(absolute(QStringLiteral("template"))));
    ASSERT_TRUE(QFile::link(dir_.path(), absolute(QStringLiteral("template/linked"))));
    // Each path leads to a document that exists and would read, so only the check of the location
    // can refuse it. They cover a sibling folder, a climb with "..", an absolute path and a link
    // that looks inside the folder until it is resolved.
    for (const QString& path :
         {QStringLiteral("elsewhere/pattern_data.json"), QStringLiteral("template/../elsewhere/pattern_data.json"),
          dir_.filePath(QStringLiteral("outside.json")), QStringLiteral("template/linked/outside.json")}) {
        PatternData row = localRow(QStringLiteral("1"));
        row.lTemplatePath = path;
        // Working-looking cloud addresses are set so that a fallback to the server would leave a
        // recorded request.
        row.templatePath = server.url(QStringLiteral("/t.json")).toString();
        row.imagePath = server.url(QStringLiteral("/t.png")).toString();
        EXPECT_FALSE(awaitSafe(PatternDataModelArg::patternModelToData(row))) << path.toStdString();
    }
    EXPECT_TRUE(server.requests().empty());

    // Deleting never follows a link out of the template folder and skips ids of other forms.
    const QString victim = dir_.filePath(QStringLiteral("victim"));
    writeFile(QDir(victim).filePath(QStringLiteral("keep.txt")), "keep");
    // The folder name 1234 is a valid local id, so it passes the id check and the deletion has to
    // notice the link itself.
    ASSERT_TRUE(QFile::link(victim, absolute(QStringLiteral("template/1234"))));
    writeFile(absolute(QStringLiteral("template/99/pattern_data.json")), document);
    writeFile(absolute(QStringLiteral("elsewhere/keep.txt")), "keep");
    // The result stays true although one id is refused and "404" has no folder. For 1234 the link
    // is removed and the folder it points to keeps its content.
    EXPECT_TRUE(TemplateFileManagerFinderNames::deletePathLocalTemplateFiles(
        {QStringLiteral("1234"), QStringLiteral("99"), QStringLiteral("../elsewhere"), QStringLiteral("404")}));
    EXPECT_TRUE(QFileInfo::exists(QDir(victim).filePath(QStringLiteral("keep.txt"))));
    EXPECT_FALSE(QFileInfo::exists(absolute(QStringLiteral("template/1234"))));
    EXPECT_FALSE(QFileInfo::exists(absolute(QStringLiteral("template/99"))));
    EXPECT_TRUE(QFileInfo::exists(absolute(QStringLiteral("elsewhere/keep.txt"))));
}

TEST_F(TemplateFilesTest, LocalPathsWinOverCloudPathsEvenWhenTheFileIsMissing) {
    PatternData row = localRow(QStringLiteral("42"));
    row.templatePath = server.url(QStringLiteral("/files/t.json")).toString();
    row.imagePath = server.url(QStringLiteral("/files/t.png")).toString();
    // The server could deliver this document, so the empty answer below can only come from the
    // local path taking precedence over the address.
    server.route("GET", "/files/t.json",
                 HttpTestResponse::json(QByteArray::fromStdString(documentWith({}).toJson().dump())));
    EXPECT_FALSE(awaitSafe(PatternDataModelArg::patternModelToData(row)));
    EXPECT_FALSE(awaitSafe(PatternDataModelArg::thumbnailUint8list(row)));
    EXPECT_TRUE(server.requests().empty());
    // A row with no paths at all gives none as well, without raising.
    EXPECT_FALSE(awaitSafe(PatternDataModelArg::patternModelToData(PatternData{})));
}

TEST_F(TemplateFilesTest, ACloudDocumentIsDownloadedOnceThenReadFromTheCache) {
    const PatternModel document = documentWith({textItem(QStringLiteral("c"), QStringLiteral("cloud"))});
    server.route("GET", "/files/t.json", HttpTestResponse::json(QByteArray::fromStdString(document.toJson().dump())));
    server.route("GET", "/files/t.png", HttpTestResponse::text(pngBytes()));
    PatternData row;
    row.cloudId = QStringLiteral("9");
    row.templatePath = server.url(QStringLiteral("/files/t.json")).toString();
    row.imagePath = server.url(QStringLiteral("/files/t.png")).toString();
    // The second pass has to be served from disk; the request count after the loop confirms it.
    for (int i = 0; i < 2; ++i) {
        const auto read = awaitSafe(PatternDataModelArg::patternModelToData(row));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->drawInfo, document.drawInfo);
    }
    // Counted before the thumbnail is asked for, so the single request is the document's.
    ASSERT_EQ(server.requests().size(), 1u);
    // The copy is named by the SHA-256 of the address.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(row.templatePath->toUtf8(), QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(QFileInfo(absolute(QStringLiteral("template/could/") + hash)).isFile());
    EXPECT_EQ(awaitSafe(PatternDataModelArg::thumbnailUint8list(row)), pngBytes());

    // A damaged copy is fetched again.
    writeFile(absolute(QStringLiteral("template/could/") + hash), "{broken");
    // Clearing the record lets the next count cover only the fetch that replaces the damaged copy.
    server.clearRequests();
    EXPECT_TRUE(awaitSafe(PatternDataModelArg::patternModelToData(row)));
    EXPECT_EQ(server.requests().size(), 1u);

    // A download that does not read raises and is not cached; a failed download raises.
    PatternData bad = row;
    bad.templatePath = server.url(QStringLiteral("/files/bad.json")).toString();
    // The answer is valid JSON but not a readable template document, so the failure happens after
    // a successful download.
    server.route("GET", "/files/bad.json", HttpTestResponse::json(R"({"drawInfo": []})"));
    EXPECT_ANY_THROW(awaitSafe(PatternDataModelArg::patternModelToData(bad)));
    // The repeat shows that the first failure left nothing behind that a later read would accept.
    EXPECT_ANY_THROW(awaitSafe(PatternDataModelArg::patternModelToData(bad)));
    // The one file is the good copy from above. Neither the bad document nor the thumbnail added a
    // file to this folder.
    EXPECT_EQ(QDir(absolute(QStringLiteral("template/could"))).entryList(QDir::Files).size(), 1);
    PatternData missing = row;
    missing.templatePath = server.url(QStringLiteral("/files/none.json")).toString();
    // No route exists for this address. A failed cloud read raises, unlike a missing local file,
    // which gives none; callers have to handle both.
    EXPECT_ANY_THROW(awaitSafe(PatternDataModelArg::patternModelToData(missing)));
}

TEST_F(TemplateFilesTest, RowHelpers) {
    // Numbers outside the known types, above or below, fall back to mine, so an unexpected stored
    // value still yields a usable row.
    EXPECT_EQ(PatternTypeExt::fromJson(7), PatternType::mine);
    EXPECT_EQ(PatternTypeExt::fromJson(-1), PatternType::mine);
    EXPECT_EQ(PatternTypeExt::fromJson(2), PatternType::printHistory);
    EXPECT_EQ(PatternDataTypeExt::enterEditType(PatternDataType::listCloudShare), EnterEditType::sharePattern);
    EXPECT_EQ(PatternDataTypeExt::enterEditType(PatternDataType::listCloudMine), EnterEditType::couldMinePattern);

    PatternData row = localRow(QStringLiteral("5"), QStringLiteral("c5"));
    // The background bytes are set here so that the later checks can tell a kept background from a
    // dropped one.
    row.bgUint8List = QByteArray("bg");
    row.shapeType = CanvasShape::circle;
    EXPECT_TRUE(PatternDataModelArg::isCircle(row));
    EXPECT_EQ(PatternDataModelArg::saveLocalId(row), "5");
    // A row without a local id gets a generated one, and that id must itself be valid as a folder
    // name, or the files could not be written under it.
    EXPECT_TRUE(TemplateFilePaths::isLocalIdFolderName(PatternDataModelArg::saveLocalId(PatternData{})));
    const CanvasInfoData size = PatternDataModelArg::canvasInfoModel(row);
    EXPECT_EQ(size.name, row.name);
    EXPECT_EQ(size.useNum, 1);
    EXPECT_EQ(size.bgUint8List, QByteArray("bg"));
    // The row has no device id of its own; the value is the one the fixture set in GlobalParams.
    EXPECT_EQ(size.deviceId, "device-0001");

    // The label starts as a copy and still carries the background bytes "bg"; only name, width and
    // shape change.
    CanvasInfoData label = size;
    label.name = QStringLiteral("new");
    label.width = 70;
    label.shapeType = CanvasShape::rectangle;
    const PatternData moved = PatternDataModelExt::upToCanvasInfoModel(row, label);
    EXPECT_EQ(moved.name, "new");
    EXPECT_EQ(moved.width, 70);
    EXPECT_EQ(moved.shapeType, CanvasShape::rectangle);
    // Row and label both hold "bg", yet the result has none: the background is not carried over by
    // this call. Identity, such as the local id, still comes from the row.
    EXPECT_FALSE(moved.bgUint8List);
    EXPECT_EQ(moved.localId, row.localId);

    PatternModel withBg = documentWith({});
    withBg.canvasInfo.bgImageBytes = QByteArray("doc-bg");
    // The document decides about the background in both directions: its bytes replace the row's
    // "bg", and a document without a background clears it.
    EXPECT_EQ(PatternDataModelArg::updateBgImage(row, withBg).bgUint8List, QByteArray("doc-bg"));
    EXPECT_FALSE(PatternDataModelArg::updateBgImage(row, documentWith({})).bgUint8List);

    // Rows without an id are left out instead of adding an empty string, and the order of the
    // others is kept.
    EXPECT_EQ(PatternDataModelListExt::localIdList({row, PatternData{}, localRow(QStringLiteral("6"))}),
              (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_EQ(PatternDataModelListExt::cloudIdList({row, PatternData{}}), QStringList{QStringLiteral("c5")});

    // The given timestamp 11 fills both the created and the updated field, while the local pair is
    // generated and equal. Both ids stay empty at this point, so a fresh row is not yet tied to a
    // folder or a server record.
    const PatternData fresh = PatternDataInitExt::save(label, {.createTimestamp = QStringLiteral("11")});
    EXPECT_EQ(fresh.type, PatternType::mine);
    EXPECT_EQ(fresh.cloudId, QString());
    EXPECT_EQ(fresh.localId, QString());
    EXPECT_EQ(fresh.createTimestamp, "11");
    EXPECT_EQ(fresh.updateTimestamp, "11");
    EXPECT_EQ(fresh.lUpdateTimestamp->size(), 16);
    EXPECT_EQ(fresh.lCreateTimestamp, fresh.lUpdateTimestamp);
    EXPECT_EQ(fresh.deviceId, "device-0001");
}

TEST_F(TemplateFilesTest, DuplicatingSavesANewLocalTemplateAndUploadsItWhenOnline) {
    const PatternModel document = documentWith({textItem(QStringLiteral("t"), QStringLiteral("copy"))});
    // The source has its own local and cloud ids, so the checks can tell whether the copy took
    // over an identity it must not share.
    PatternData source = localRow(QStringLiteral("7"), QStringLiteral("c7"));
    source.name = QStringLiteral("Label-Copy");
    source.commonTemplateId = QStringLiteral("common-1");

    online = false;
    const auto offline = awaitSafe(SavePatternUtils::saveLocalFile(pngBytes(), document, source));
    ASSERT_TRUE(offline);
    // The new id also serves as both local timestamps, so the three values must stay equal for a
    // new template.
    EXPECT_EQ(offline->localId.size(), 16);
    EXPECT_EQ(offline->lCreateTimestamp, offline->localId);
    EXPECT_EQ(offline->lUpdateTimestamp, offline->localId);
    // The source's "c7" is not inherited; otherwise the copy would stand for the same server
    // record as its source. The link to the common template is kept.
    EXPECT_EQ(offline->cloudId, QString());
    EXPECT_EQ(offline->name, "Label-Copy");
    EXPECT_EQ(offline->commonTemplateId, "common-1");
    EXPECT_EQ(offline->lTemplatePath, TemplateFilePaths::documentRelativePath(offline->localId));
    EXPECT_FALSE(offline->templatePath);
    EXPECT_TRUE(server.requests().empty());
    ASSERT_EQ(rows().size(), 1u);
    PatternData expected = *offline;
    expected.imagePath = QString();  // the column stores a missing thumbnail URL as empty text
    // The whole row is compared, so a column that is lost or altered on the way through the
    // database fails here.
    EXPECT_EQ(rows()[0], expected);

    online = true;
    server.route("POST", "/api/printer/template/addUserTemplate",
                 recordAnswer(Json{{"id", "c-new"},
                                   {"shapeType", 2},
                                   {"templatePath", "https://e.invalid/t.json"},
                                   {"imagePath", "https://e.invalid/t.png"},
                                   {"createTimestamp", "100"}}));
    // The same source is saved again, now online: it gets a new local template of its own and, in
    // addition, the id from the server's answer.
    const auto uploaded = awaitSafe(SavePatternUtils::saveLocalFile(pngBytes(), document, source));
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->cloudId, "c-new");
    ASSERT_EQ(server.requests().size(), 1u);
    // A new cloud template: no "id" field.
    EXPECT_EQ(server.requests()[0].part("id"), nullptr);
    // Finding the row by "c-new" shows that the cloud id reached the database and not only the
    // returned value.
    const auto stored = awaitSafe(dao().queryPatternItemToCouldID(QStringLiteral("c-new")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->localId, uploaded->localId);

    // Without its row the copy is reported as failed (its files stay).
    raw(QStringLiteral("default_user"))->exec("DROP TABLE \"pattern\"");
    EXPECT_FALSE(awaitSafe(SavePatternUtils::saveLocalFile(pngBytes(), document, source)));
    // Still one request: the row is stored before the upload, so a template that could not be
    // recorded locally is not sent to the server.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(TemplateFilesTest, DeletingFromTheLocalList) {
    const PatternModel document = documentWith({});
    // Two templates are stored so that the deletion of 101 can be seen to leave 102 alone, both in
    // the database and on disk.
    for (const QString& id : {QStringLiteral("101"), QStringLiteral("102")}) {
        ASSERT_TRUE(awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(id, pngBytes(), document)));
        ASSERT_TRUE(awaitSafe(dao().insertOrUpdatePattern(localRow(id))));
    }
    server.route("POST", "/api/printer/template/deleteUserTemplate", HttpTestResponse::json(R"({"code":200})"));
    EXPECT_TRUE(awaitSafe(
        PatternManager::deletePatternDataModels({localRow(QStringLiteral("101"))}, PatternDataType::listLocalMine)));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(absolute(QStringLiteral("template/101"))));
    EXPECT_TRUE(QFileInfo::exists(absolute(QStringLiteral("template/102"))));
    // Rows without cloud ids still send the server an (empty) id list.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(server.requests()[0].queryItems().hasQueryItem(QStringLiteral("ids")));
    EXPECT_EQ(server.requests()[0].queryItems().queryItemValue(QStringLiteral("ids")), QString());
    // Waits until the server deletion is finished, so that it does not run on into the fixture's
    // tear-down.
    EXPECT_TRUE(test::spinUntil([] { return PatternManager::serverDeletionsInFlight() == 0; }));
}

TEST_F(TemplateFilesTest, DeletingFromTheCloudListTakesTheLocalCopiesOnlyWhenTheServerDeleted) {
    ASSERT_TRUE(awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(QStringLiteral("201"), pngBytes(),
                                                                                     documentWith({}))));
    ASSERT_TRUE(awaitSafe(dao().insertOrUpdatePattern(localRow(QStringLiteral("201"), QStringLiteral("c201")))));
    // The cloud row has no local id, so the local copy 201 can only be found through the cloud id
    // in the stored row.
    PatternData cloud;
    cloud.cloudId = QStringLiteral("c201");

    // The refusal is in the body's code field, so it is this code that must stop the local
    // deletion.
    server.route("POST", "/api/printer/template/deleteUserTemplate",
                 HttpTestResponse::json(R"({"code":500,"msg":"no"})"));
    EXPECT_FALSE(awaitSafe(PatternManager::deletePatternDataModels({cloud}, PatternDataType::listCloudMine)));
    EXPECT_EQ(toastText(), "Delete Failed");
    // After a refusal the row and the files both remain, and the user can try again from the same
    // state.
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(absolute(QStringLiteral("template/201"))));

    server.route("POST", "/api/printer/template/deleteUserTemplate", HttpTestResponse::json(R"({"code":200})"));
    EXPECT_TRUE(awaitSafe(PatternManager::deletePatternDataModels({cloud}, PatternDataType::listCloudMine)));
    // The last request is the one that matters here, as the refused attempt is still in the
    // record.
    EXPECT_EQ(server.requests().back().queryItems().queryItemValue(QStringLiteral("ids")), "c201");
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(QFileInfo::exists(absolute(QStringLiteral("template/201"))));
}

TEST_F(TemplateFilesTest, RenamingInTheLists) {
    const PatternData row = localRow(QStringLiteral("301"), QStringLiteral("c301"));
    ASSERT_TRUE(awaitSafe(dao().insertOrUpdatePattern(row)));

    // An earlier toast would hide whether the unchanged name produced one.
    clearToast();
    // An unchanged name returns the row itself as a success, with no message.
    EXPECT_EQ(awaitSafe(PatternManager::resetNameShowToast(PatternDataType::listLocalMine, row, row.name)), row);
    EXPECT_EQ(toastText(), QString());

    const auto renamed =
        awaitSafe(PatternManager::resetNameShowToast(PatternDataType::listLocalMine, row, QStringLiteral("New")));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->name, "New");
    EXPECT_EQ(rows()[0].name, "New");
    EXPECT_EQ(toastText(), "Edit Success");

    server.route("POST", "/api/printer/template/addUserTemplate", HttpTestResponse::json(R"({"code":500,"msg":"x"})"));
    // A refusal gives none, so the caller keeps the old name and the message tells the user.
    EXPECT_FALSE(
        awaitSafe(PatternManager::resetNameShowToast(PatternDataType::listCloudMine, row, QStringLiteral("Cloud"))));
    EXPECT_EQ(toastText(), "Edit Failed");
    server.route("POST", "/api/printer/template/addUserTemplate",
                 recordAnswer(Json{{"id", "c301"}, {"name", "Cloud"}, {"shapeType", 2}, {"localId", "301"}}));
    const auto cloud =
        awaitSafe(PatternManager::resetNameShowToast(PatternDataType::listCloudMine, row, QStringLiteral("Cloud")));
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->name, "Cloud");
    // In the shared list a rename is answered with the row as it was: the new name "S" is not
    // applied.
    EXPECT_EQ(awaitSafe(PatternManager::resetName(PatternDataType::listCloudShare, row, QStringLiteral("S"))), row);
}

}  // namespace
}  // namespace qp::test
