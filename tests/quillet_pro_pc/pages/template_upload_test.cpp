// The upload of a local template: the multipart form as the loopback server receives it, the merge
// of the server's answer into the local row, failures, and the server's template record JSON.
#include "quillet_pro_pc/document/pattern_data_ext.h"
#include "quillet_pro_pc/document/save_pattern_utils.h"
#include "quillet_pro_pc/services/apis/api_models.h"
#include "template_fixture.h"

namespace qp::test {
namespace {

// Each test stores a template on disk and in the local database, sets the loopback server's
// answer, then runs the upload and looks at three results: the recorded request, the row handed
// back and the rows left in the database. The route has to be set before the upload starts,
// because the answer is fetched during the call.
class TemplateUploadTest : public TemplateFixture {
  protected:
    // A stored local template whose files exist.
    PatternData storedTemplate(const PatternModel& document, const QString& localId = QStringLiteral("501")) {
        // The result holds the document path at index 0 and the thumbnail path at index 1; the row
        // below depends on that order.
        const auto paths =
            awaitSafe(TemplateFileManagerString::writeTemplateDataFromFinderName(localId, pngBytes(), document));
        EXPECT_TRUE(paths);
        PatternData row;
        row.localId = localId;
        row.name = QStringLiteral("名字");
        row.width = document.canvasInfo.size.width();
        row.height = document.canvasInfo.size.height();
        row.lTemplatePath = paths->at(0);
        row.lImagePath = paths->at(1);
        row.deviceId = QStringLiteral("device-0001");
        row.imagePath = QString();  // the column stores a missing thumbnail URL as empty text
        // The two local times differ in the last digit, so a whole-row comparison also notices if
        // they are swapped.
        row.lCreateTimestamp = QStringLiteral("1700000000000000");
        row.lUpdateTimestamp = QStringLiteral("1700000000000001");
        EXPECT_TRUE(awaitSafe(dao().insertOrUpdatePattern(row)));
        return row;
    }

    // Gives the part names in the order received and keeps repeats, so comparing the list checks
    // both the order and the count of the form fields.
    static std::vector<std::string> fieldNames(const RecordedRequest& request) {
        std::vector<std::string> names;
        for (const MultipartPart& part : request.parts) {
            names.push_back(part.name.toStdString());
        }
        return names;
    }
};

TEST_F(TemplateUploadTest, FormFieldsInOrderAndTheAnswerMergedIntoTheLocalRow) {
    PatternModel document = documentWith({textItem(QStringLiteral("t"), QStringLiteral("x"))});
    document.appVersion = QStringLiteral("2.0.0");
    // One whole and one fractional size: 50 has to arrive as "50.0" and 30.5 as "30.5".
    document.canvasInfo.size = QSizeF(50, 30.5);
    const PatternData row = storedTemplate(document);
    // Name, width, shapeType and localId in this answer deliberately disagree with the local row,
    // so taking over any of them would break the row comparison at the end.
    server.route("POST", "/api/printer/template/addUserTemplate",
                 recordAnswer(Json{{"id", "c-1"},
                                   {"type", 0},
                                   {"createTimestamp", "10"},
                                   {"updateTimestamp", "11"},
                                   {"templatePath", "https://e.invalid/t.json"},
                                   {"imagePath", "https://e.invalid/t.png"},
                                   {"name", "server name"},
                                   {"width", 1},
                                   {"shapeType", 1},
                                   {"localId", "other"},
                                   {"commonTemplateId", "common-9"}}));
    // The stored row has no cloud id yet; the second argument supplies it and comes back as the
    // form's "id" part.
    const auto updated = awaitSafe(SavePatternUtils::putApi(row, QStringLiteral("c-1")));

    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& request = server.requests()[0];
    // Expected versions, features and file content are taken from the document's own upload JSON,
    // so the test follows changes to that format.
    const ojson upload = document.putToJson();
    std::vector<std::string> expected{"width",   "height",          "name", "shapeType", "appVersion",
                                      "version", "minReaderVersion"};
    // A list is sent as one part per entry under the same name. Two features, for example, would
    // put "requiredFeatures" twice between "minReaderVersion" and "writerApp".
    for (size_t i = 0; i < upload["requiredFeatures"].size(); ++i) {
        expected.push_back("requiredFeatures");
    }
    for (const char* name : {"writerApp", "thumbnail", "templateFile", "deviceId", "commonTemplateId", "id"}) {
        expected.push_back(name);
    }
    EXPECT_EQ(fieldNames(request), expected);
    EXPECT_EQ(request.part("width")->data, "50.0");
    EXPECT_EQ(request.part("height")->data, "30.5");
    EXPECT_EQ(request.part("name")->data, QStringLiteral("名字").toUtf8());
    EXPECT_EQ(request.part("shapeType")->data, "2");
    EXPECT_EQ(request.part("appVersion")->data, "2.0.0");
    EXPECT_EQ(request.part("version")->data, "1.1.0");
    EXPECT_EQ(request.part("minReaderVersion")->data,
              QByteArray::fromStdString(upload["minReaderVersion"].get<std::string>()));
    EXPECT_EQ(request.part("writerApp")->data, "label_pc");
    // Looking up a part by name yields a single part, so the repeated ones are gathered by walking
    // the whole request in order.
    QList<QByteArray> features;
    for (const MultipartPart& part : request.parts) {
        if (part.name == "requiredFeatures") {
            features << part.data;
        }
    }
    // Stops the test on a size mismatch, since the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(features.size(), qsizetype(upload["requiredFeatures"].size()));
    for (qsizetype i = 0; i < features.size(); ++i) {
        EXPECT_EQ(features[i].toStdString(), upload["requiredFeatures"][size_t(i)].get<std::string>());
    }
    EXPECT_EQ(request.part("thumbnail")->filename, QByteArray("canvasThumbnail.png"));
    EXPECT_EQ(request.part("thumbnail")->data, pngBytes());
    EXPECT_EQ(request.part("templateFile")->filename, QByteArray("templateFile.qx"));
    // Compared as text, so key order and number formatting of the uploaded document count too.
    EXPECT_EQ(request.part("templateFile")->data.toStdString(), upload.dump());
    EXPECT_EQ(request.part("deviceId")->data, "device-0001");
    // The row has no common template id, yet the field is still sent, with empty content.
    EXPECT_EQ(request.part("commonTemplateId")->data, "");
    EXPECT_EQ(request.part("id")->data, "c-1");

    // Only the cloud id, cloud times, cloud paths and common template id come from the answer.
    ASSERT_TRUE(updated);
    // Starting from a copy of the stored row means every field not assigned here must survive the
    // merge, such as localId "501" and width 50.
    PatternData expectedRow = row;
    expectedRow.cloudId = QStringLiteral("c-1");
    expectedRow.createTimestamp = QStringLiteral("10");
    expectedRow.updateTimestamp = QStringLiteral("11");
    expectedRow.templatePath = QStringLiteral("https://e.invalid/t.json");
    expectedRow.imagePath = QStringLiteral("https://e.invalid/t.png");
    expectedRow.commonTemplateId = QStringLiteral("common-9");
    EXPECT_EQ(*updated, expectedRow);
    // Still one row: the merge updates the stored row instead of adding a second.
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0], expectedRow);
}

TEST_F(TemplateUploadTest, NothingIsSentWithoutThumbnailOrDocument) {
    PatternData row = storedTemplate(documentWith({}));
    // The row keeps its thumbnail path; only the file behind it is gone.
    QFile::remove(absolute(*row.lImagePath));
    EXPECT_FALSE(awaitSafe(SavePatternUtils::putApi(row)));
    EXPECT_TRUE(awaitSafe(PatternDataModelArg::putJson(row)).entries.empty());
    // A default row names no files at all.
    EXPECT_FALSE(awaitSafe(SavePatternUtils::putApi(PatternData{})));
    EXPECT_TRUE(server.requests().empty());
    // An unreadable document is the caller's error.
    row = storedTemplate(documentWith({}), QStringLiteral("502"));
    // This template has its thumbnail, so the broken document alone causes the exception, where a
    // missing file only gives an empty result.
    writeFile(absolute(*row.lTemplatePath), "{not json");
    EXPECT_ANY_THROW(awaitSafe(SavePatternUtils::putApi(row)));
}

TEST_F(TemplateUploadTest, FailedAnswersShowTheirMessageUntranslatedAndChangeNothing) {
    TranslationScope::setRootViewMounted(true);
    const PatternData row = storedTemplate(documentWith({}));
    struct Case {
        QByteArray answer;
        QString toast;
    };
    // The last case shows that code 200 is not enough: an answer without a record counts as a
    // failure and its message is shown.
    for (const Case& c : {Case{R"({"code":500,"msg":"busy"})", QStringLiteral("busy")},
                          Case{R"({"code":500})", QStringLiteral("Unknown error")},
                          Case{R"({"code":200,"msg":"no record"})", QStringLiteral("no record")}}) {
        // Without clearing, a toast left by the previous case could be mistaken for this one's.
        clearToast();
        server.route("POST", "/api/printer/template/addUserTemplate", HttpTestResponse::json(c.answer));
        EXPECT_FALSE(awaitSafe(SavePatternUtils::putApi(row))) << c.answer.toStdString();
        EXPECT_EQ(toastText(), c.toast);
    }
    // A transport failure gives none without a message.
    clearToast();
    server.route("POST", "/api/printer/template/addUserTemplate", HttpTestResponse::text("<html>", 502));
    EXPECT_FALSE(awaitSafe(SavePatternUtils::putApi(row)));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0], row);

    // The answer cannot be stored locally: the row is still given back, with a message.
    server.route("POST", "/api/printer/template/addUserTemplate", recordAnswer(Json{{"id", "c-2"}, {"shapeType", 2}}));
    // Has to follow the row checks above, which read this table. The upload itself works from the
    // row in memory and the files, so only the local write fails.
    raw(QStringLiteral("default_user"))->exec("DROP TABLE \"pattern\"");
    const auto kept = awaitSafe(SavePatternUtils::putApi(row));
    ASSERT_TRUE(kept);
    // The merged cloud id is returned although it could not be stored.
    EXPECT_EQ(kept->cloudId, "c-2");
    EXPECT_EQ(toastText(), "Updata local data failed");
    // The flag is set through a static call and would otherwise carry over into later tests.
    TranslationScope::setRootViewMounted(false);
}

TEST(TemplateServerRecordTest, KeysInOrderAndRoundTripButTheBackground) {
    PatternData row;
    row.cloudId = QStringLiteral("9");
    row.type = PatternType::printHistory;
    row.createTimestamp = QStringLiteral("1");
    row.updateTimestamp = QStringLiteral("2");
    row.templatePath = QStringLiteral("https://e.invalid/t.json");
    row.imagePath = QStringLiteral("https://e.invalid/t.png");
    row.width = 50;
    row.height = 30.5;
    row.name = QStringLiteral("n");
    row.shapeType = CanvasShape::circle;
    row.localId = QStringLiteral("l");
    row.lCreateTimestamp = QStringLiteral("3");
    row.lUpdateTimestamp = QStringLiteral("4");
    row.lTemplatePath = QStringLiteral("template/l/pattern_data.json");
    row.lImagePath = QStringLiteral("template/l/pattern_pic.png");
    row.deviceId = QStringLiteral("d");
    row.commonTemplateId = QStringLiteral("c");
    row.bgUint8List = QByteArray("bg");
    // The dump is compared as text, which fixes the key order and the encodings: printHistory
    // becomes 2, circle becomes 1 and width 50 becomes 50.0. The background bytes have no key.
    const Json json = PatternDataJsonExt::toServerJson(row);
    EXPECT_EQ(
        json.dump(),
        R"({"id":"9","type":2,"createTimestamp":"1","updateTimestamp":"2","templatePath":"https://e.invalid/t.json",)"
        R"("imagePath":"https://e.invalid/t.png","width":50.0,"height":30.5,"name":"n","shapeType":1,"localId":"l",)"
        R"("lCreateTimestamp":"3","lUpdateTimestamp":"4","lTemplatePath":"template/l/pattern_data.json",)"
        R"("lImagePath":"template/l/pattern_pic.png","deviceId":"d","commonTemplateId":"c"})");
    PatternData back = PatternDataJsonExt::fromServerJson(json);
    EXPECT_FALSE(back.bgUint8List);
    // The background is not part of the JSON, so it is copied over to let the equality check cover
    // all the other fields.
    back.bgUint8List = row.bgUint8List;
    EXPECT_EQ(back, row);

    // shapeType alone is enough for a record; absent texts come back empty and absent sizes as 0.
    const PatternData minimal = PatternDataJsonExt::fromServerJson(Json{{"shapeType", 2}});
    EXPECT_EQ(minimal.type, PatternType::share);
    EXPECT_EQ(minimal.cloudId, QString());
    EXPECT_EQ(minimal.name, QString());
    EXPECT_EQ(minimal.localId, QString());
    EXPECT_EQ(minimal.width, 0);
    EXPECT_EQ(minimal.height, 0);
    EXPECT_EQ(minimal.shapeType, CanvasShape::rectangle);
    // An unknown type differs from a missing one: 7 gives mine, while no type at all gives share.
    EXPECT_EQ(PatternDataJsonExt::fromServerJson(Json{{"shapeType", 2}, {"type", 7}}).type, PatternType::mine);
    // Optional keys are still type-checked: name may be absent, but a number in its place throws.
    EXPECT_ANY_THROW(PatternDataJsonExt::fromServerJson(Json{{"shapeType", 2}, {"name", 5}}));
    // shapeType is the required key, so a record without it is rejected.
    EXPECT_ANY_THROW(PatternDataJsonExt::fromServerJson(Json{{"name", "x"}}));
}

}  // namespace
}  // namespace qp::test
