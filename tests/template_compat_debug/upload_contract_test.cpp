// What an upload sends, read from the fixtures' records and bytes, and the run's upload log.
#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "fluxon_component/async/completer.h"
#include "lab_test_config.h"
#include "support/event_loop.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"
#include "template_compat_debug/host/template_upload_contract.h"

namespace qp {
namespace {

using test::byId;
using test::LabTest;

// Checks how a fixture becomes an upload and how the run's upload log changes. Contract tests pass
// a fixture through requestFor, then compare the form fields, the two file parts and the values
// read from raw JSON bytes. Log tests use the static TemplateCompatDebugStore, and clean-up
// reaches the test through a deleteCloud callback, so TemplateCompatDebug::configure has to run
// before cleanUp.
TemplateUploadRequest requestFor(const TemplateCompatFixture& f) {
    // Height goes in before width here although the form lists width first; swapping them would
    // exchange the two size fields.
    return buildUploadRequest({QStringLiteral("3.2.1"), f.bytes, QStringLiteral("dev-9"), f.minReader, f.title,
                               f.features, f.height, f.width, f.version});
}

TEST(UploadContract, FieldsInOrderThenTheTwoFiles) {
    const TemplateCompatFixture f01 = byId(QStringLiteral("01"));
    const TemplateUploadMap map = buildUploadMap(requestFor(f01));
    // QList equality also checks order. Whole sizes keep one decimal (50.0), an empty feature list
    // is the text "[]", and commonTemplateId is sent empty rather than left out.
    const QList<std::pair<QString, QString>> expected{
        {"width", "50.0"},
        {"height", "33.0"},
        {"name", "V1-01-L0-旧版1.0.0-正常打开-文本"},
        {"shapeType", "2"},
        {"appVersion", "3.2.1"},
        {"version", "1.0.0"},
        {"minReaderVersion", "1.0.0"},
        {"requiredFeatures", "[]"},
        {"writerApp", "label"},
        {"deviceId", "dev-9"},
        {"commonTemplateId", ""},
    };
    EXPECT_EQ(map.fields, expected);
    ASSERT_EQ(map.files.size(), 2);
    EXPECT_EQ(map.files[0].field, QStringLiteral("thumbnail"));
    EXPECT_EQ(map.files[0].filename, QStringLiteral("canvasThumbnail.png"));
    EXPECT_EQ(map.files[0].bytes, compatDebugThumbnail());
    EXPECT_EQ(map.files[1].field, QStringLiteral("templateFile"));
    EXPECT_EQ(map.files[1].filename, QStringLiteral("templateFile.qx"));
    EXPECT_EQ(map.files[1].bytes, f01.bytes);
}

TEST(UploadContract, ShapeAndWriterComeFromTheBytes) {
    // Numbers are cut toward zero (-3.7 gives "-3"), a digit string passes through, and an empty
    // one falls back to "2". A writer that is empty or not a string becomes "unknown". A null
    // canvasInfo still keeps the writer, but a canvasInfo holding text loses it too, as do an
    // array and undecodable bytes.
    const std::vector<std::pair<QByteArray, std::pair<QString, QString>>> cases{
        {byId("12").bytes, {"2", "unknown"}},
        {byId("E05").bytes, {"2", "unknown"}},
        {byId("E04").bytes, {"2", "zom"}},
        {R"({"canvasInfo":{"shapeType":1.0},"writerApp":"kib"})", {"1", "kib"}},
        {R"({"canvasInfo":{"shapeType":-3.7}})", {"-3", "unknown"}},
        {R"({"canvasInfo":{"shapeType":"7"},"writerApp":""})", {"7", "unknown"}},
        {R"({"canvasInfo":{"shapeType":""},"writerApp":5})", {"2", "unknown"}},
        {R"({"canvasInfo":null,"writerApp":"zom"})", {"2", "zom"}},
        {R"({"canvasInfo":"text","writerApp":"zom"})", {"2", "unknown"}},
        {R"([1,2])", {"2", "unknown"}},
        {"\xff\xfe", {"2", "unknown"}},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(uploadShapeAndWriter(bytes), expected) << bytes.toStdString();
    }
}

TEST(UploadContract, FeaturesFromTheRecordWithTheCurrentVersionsDefault) {
    TemplateCompatFixture custom = byId(QStringLiteral("02"));
    custom.features = {};
    // The marker tells an absent field from one sent with an empty value.
    auto fieldOf = [](const TemplateUploadRequest& request, const char* key) {
        for (const auto& [name, value] : templateFormFields(request)) {
            if (name == QLatin1String(key)) {
                return value;
            }
        }
        return QStringLiteral("<missing>");
    };
    // An emptied list is filled with the default for this fixture; the non-empty list below is
    // sent as it stands, with no default added.
    EXPECT_EQ(fieldOf(requestFor(custom), "requiredFeatures"), QStringLiteral(R"(["pattern.rotationBaseBox"])"));
    custom.features = {"a", "b"};
    custom.width = 50.5;
    EXPECT_EQ(fieldOf(requestFor(custom), "requiredFeatures"), QStringLiteral(R"(["a","b"])"));
    EXPECT_EQ(fieldOf(requestFor(custom), "width"), QStringLiteral("50.5"));
}

TEST(UploadContract, ThumbnailIsAValidWhitePixel) {
    const QByteArray png = compatDebugThumbnail();
    EXPECT_EQ(png.size(), 68);
    QBuffer buffer;
    buffer.setData(png);
    // QImageReader opens the closed buffer itself and does not own it, so the buffer has to
    // outlive the reader.
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(1, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 255, 255, 255));
}

TEST_F(LabTest, UploadLogIsNewestFirstAndReplacedOnEveryChange) {
    int notified = 0;
    TemplateCompatDebugStore::logs().listen([&](const auto&) { ++notified; });
    TemplateCompatDebugStore::add({QStringLiteral("a"), QStringLiteral("1"), true, "core", "core", {}, {}});
    const QList<TemplateCompatDebugLog> before = TemplateCompatDebugStore::logs().value();
    TemplateCompatDebugStore::add({QStringLiteral("b"), {}, false, "extended", "geometry", QStringLiteral("x"), {}});
    ASSERT_EQ(TemplateCompatDebugStore::logs().value().size(), 2);
    EXPECT_EQ(TemplateCompatDebugStore::logs().value()[0].name, QStringLiteral("b"));
    EXPECT_EQ(before.size(), 1);
    TemplateCompatDebugStore::clear();
    EXPECT_TRUE(TemplateCompatDebugStore::logs().value().isEmpty());
    // Two adds and one clear; subscribing does not itself notify.
    EXPECT_EQ(notified, 3);
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

using test::LabTest;
using test::labTestConfig;

TemplateCompatDebugLog logEntry(const char* name, const char* id, bool ok) {
    return {QString::fromUtf8(name), QString::fromUtf8(id), ok, "core", "core", {}, {}};
}

TEST_F(LabTest, CleanUpDeletesThisRunsUploadsAndKeepsWhatArrivedMeanwhile) {
    TemplateCompatDebugConfig config = labTestConfig(true);
    QList<QStringList> deleted;
    // Holds the delete open so that an entry can arrive in the middle of it. The callback captures
    // these locals by reference, so the clean-up must finish before they go out of scope.
    Completer<bool> answer;
    config.deleteCloud = [&](QStringList ids) -> QCoro::Task<bool> {
        deleted << ids;
        co_return co_await answer.future();
    };
    TemplateCompatDebug::configure(config);
    TemplateCompatDebugStore::add(logEntry("a", "1", true));
    TemplateCompatDebugStore::add(logEntry("b", "", false));
    TemplateCompatDebugStore::add(logEntry("c", "3", true));
    // Newest first, and "b" is skipped because it has no id.
    EXPECT_EQ(TemplateCompatDebugStore::cleanableIds(TemplateCompatDebugStore::logs().value()),
              (QStringList{"3", "1"}));

    // The ids are gathered before "late" is added, so "4" is not among those deleted.
    auto cleaning = TemplateCompatDebugStore::cleanUp();
    TemplateCompatDebugStore::add(logEntry("late", "4", true));
    answer.complete(true);
    EXPECT_TRUE(test::await(std::move(cleaning)));
    EXPECT_EQ(deleted, (QList<QStringList>{{"3", "1"}}));
    // "b" is gone as well: a successful clean-up drops the entries it started with, even one
    // without an id.
    ASSERT_EQ(TemplateCompatDebugStore::logs().value().size(), 1);
    EXPECT_EQ(TemplateCompatDebugStore::logs().value()[0].name, QStringLiteral("late"));
}

TEST_F(LabTest, AFailedCleanUpKeepsTheLog) {
    TemplateCompatDebugConfig config = labTestConfig(true);
    int calls = 0;
    config.deleteCloud = [&](QStringList) -> QCoro::Task<bool> {
        ++calls;
        co_return false;
    };
    TemplateCompatDebug::configure(config);
    // Nothing cleanable: no delete is sent.
    TemplateCompatDebugStore::add(logEntry("failed", "", false));
    EXPECT_TRUE(test::await(TemplateCompatDebugStore::cleanUp()));
    EXPECT_EQ(calls, 0);
    TemplateCompatDebugStore::add(logEntry("a", "1", true));
    EXPECT_FALSE(test::await(TemplateCompatDebugStore::cleanUp()));
    EXPECT_EQ(calls, 1);
    // "failed" outlived the clean-up that had nothing to delete, and "a" the one that was refused.
    EXPECT_EQ(TemplateCompatDebugStore::logs().value().size(), 2);
}

}  // namespace
}  // namespace qp
