// The fixture catalogue: byte-exact templates, record values, and the levels the real inspection
// assigns them for the application's reader, a simulated reader and the fixed old reader.
#include "lab_test_config.h"
#include "template_compat_core/template_upgrade.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"

namespace qp {
namespace {

using test::byId;
using test::LabTest;
using test::labTestConfig;

// Holds the built-in templates to fixed ids, exact bytes and fixed record values, then checks what
// the readers make of them. Each fixture pairs raw bytes with separately stated values such as
// version and features, and the two may differ on purpose. The level tests run the bytes through
// two paths: currentCompat(), which uses the installed configuration and follows the selected
// profile, and simulatedReaderCompat(), which keeps to one old reader. The last test puts rotated
// items through the upgrade and compares their boxes before and after.
TEST(FixtureCatalogue, OrderLayersAndRecordValues) {
    const auto fixtures = templateCompatFixtures();
    QStringList ids;
    int core = 0;
    for (const TemplateCompatFixture& f : fixtures) {
        ids << f.id;
        core += f.layer == TemplateFixtureLayer::core ? 1 : 0;
        EXPECT_EQ(f.width, 50.0);
        EXPECT_EQ(f.height, 33.0);
        // The title prefix and the layer must agree in both directions: a core fixture without
        // "V1-" fails, and so does an extended one with it.
        EXPECT_EQ(f.title.startsWith(QStringLiteral("V1-")), f.layer == TemplateFixtureLayer::core)
            << f.id.toStdString();
    }
    // The order is part of the check: 01 to 12 first, which are the twelve core fixtures, then E01
    // to E09.
    EXPECT_EQ(ids, (QStringList{"01", "02",  "03",  "04",  "05",  "06",  "07",  "08",  "09",  "10", "11",
                                "12", "E01", "E02", "E03", "E04", "E05", "E06", "E07", "E08", "E09"}));
    EXPECT_EQ(core, 12);
    EXPECT_EQ(templateFixtureLayerName(TemplateFixtureLayer::extended), QStringLiteral("extended"));

    const auto f01 = byId(QStringLiteral("01"));
    EXPECT_EQ(f01.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(f01.minReader, QStringLiteral("1.0.0"));
    EXPECT_TRUE(f01.features.isEmpty());
    const auto f03 = byId(QStringLiteral("03"));
    EXPECT_EQ(f03.features, (QStringList{"pattern.rotationBaseBox", "pattern.freeRotation"}));
    EXPECT_EQ(f03.note, QStringLiteral("当前 edit 不支持自由旋转 → L1 横幅；旋转仍按 90° 步进"));
    const auto e06 = byId(QStringLiteral("E06"));
    EXPECT_EQ(e06.group, QStringLiteral("capability"));
    EXPECT_EQ(e06.priority, QStringLiteral("P1"));
    EXPECT_EQ(e06.expected, QStringLiteral("L2 只读打开"));
    const auto f12 = byId(QStringLiteral("12"));
    EXPECT_EQ(f12.artifact, QStringLiteral("损坏文件"));
    // The record's values, not the bytes', go with the upload.
    EXPECT_EQ(f12.version, QStringLiteral("1.1.0"));
    // The bytes of 12 break off before a feature list could appear, so this value can only come
    // from the record.
    EXPECT_EQ(f12.features, QStringList{"pattern.rotationBaseBox"});
}

TEST(FixtureCatalogue, BytesAreExact) {
    // Compared as bytes, so member order, missing spaces and number notation are all fixed. The
    // two items even differ in this: the first has angle 0, the second 0.0.
    EXPECT_EQ(
        byId(QStringLiteral("02")).bytes,
        QByteArrayLiteral(
            R"({"createTime":"1763600000000","modifyTime":"1763600000000","version":"1.1.0","appVersion":"1.2.9",)"
            R"("author":"0","description":"","systemVersion":"14","systemType":"Android","locale":"zh",)"
            R"("canvasInfo":{"size":{"width":50.0,"height":33.0},"shapeType":2,"bgImageDate":null,)"
            R"("isPrintBgImage":false,"bgItem":null},"drawInfo":[{"id":"label-02","editType":0,"locked":false,)"
            R"("scaleMode":0,"size":{"width":24.0,"height":14.0},"origin":{"x":4.0,"y":6.0},"angle":0,)"
            R"("color":"FF000000","reverseWrite":false,"textItem":{"content":"02","alignment":0,)"
            R"("textStyle":{"color":"FF000000","fontSize":16},"leading":1,"lineHeight":1}},{"id":"t1",)"
            R"("editType":0,"locked":false,"scaleMode":0,"size":{"width":20.0,"height":10.0},)"
            R"("origin":{"x":2.0,"y":2.0},"angle":0.0,"color":"FF000000","reverseWrite":false,)"
            R"("textItem":{"content":"TEXT","alignment":0,"textStyle":{"color":"FF000000","fontSize":10},)"
            R"("leading":1,"lineHeight":1}}],"excelItem":null,"minReaderVersion":"1.1.0",)"
            R"("requiredFeatures":["pattern.rotationBaseBox"],"writerApp":"label"})"));
    // Neither 09 nor 10 has canvasInfo or drawInfo, and both are expected at L3 in the level table
    // below.
    EXPECT_EQ(byId(QStringLiteral("09")).bytes,
              QByteArrayLiteral(R"({"version":"1.1.0","paperSpec":{"width":50,"height":33},"items":[]})"));
    EXPECT_EQ(byId(QStringLiteral("10")).bytes, QByteArrayLiteral(R"({"version":"1.1.0","foo":1})"));
    // Only the two ends of 11 are compared. They hold the wrongly typed values: a number as
    // version, a number as reader version and a string in place of the feature list. The level
    // table still expects L0 for it.
    EXPECT_TRUE(
        byId(QStringLiteral("11"))
            .bytes.startsWith(
                R"({"version":110,"canvasInfo":{"size":{"width":50.0,"height":33.0}},"drawInfo":[{"id":"label-11",)"));
    EXPECT_TRUE(
        byId(QStringLiteral("11")).bytes.endsWith(R"(],"minReaderVersion":42,"requiredFeatures":"not-a-list"})"));
    const QByteArray broken = byId(QStringLiteral("12")).bytes;
    // The text stops right after an opening brace, so it cannot be parsed as JSON.
    EXPECT_EQ(broken, QByteArrayLiteral(R"({"version":"1.1.0","canvasInfo":{)"));
    EXPECT_EQ(broken.size(), 33);

    // Only E04 and E06 were written by zom, and E05 says nothing of its writer.
    for (const TemplateCompatFixture& f : templateCompatFixtures()) {
        // Limits the loop to templates that start like a full one. That passes over 09 to 12, and
        // for 12 it is required, since the parse below would throw on its cut-off text.
        if (!f.bytes.startsWith(R"({"createTime")")) {
            continue;
        }
        const TemplateJson json = TemplateJson::parse(f.bytes.toStdString());
        // For E05 the empty string stands for an absent writerApp, because value() then returns
        // the default given to it.
        const std::string expected = f.id == "E04" || f.id == "E06" ? "zom" : f.id == "E05" ? "" : "label";
        EXPECT_EQ(json.value("writerApp", std::string()), expected) << f.id.toStdString();
    }
    const TemplateJson e04 = TemplateJson::parse(byId(QStringLiteral("E04")).bytes.toStdString());
    EXPECT_EQ(e04["drawInfo"][0]["id"], "zom10");
    const TemplateJson e06 = TemplateJson::parse(byId(QStringLiteral("E06")).bytes.toStdString());
    // back() is the last member in insertion order, so this pins both the added member and its
    // place at the end of the root.
    EXPECT_EQ(e06.back().dump(), R"({"length":10})");
    const TemplateJson e07 = TemplateJson::parse(byId(QStringLiteral("E07")).bytes.toStdString());
    // The paper is 0 by 0 here, yet the level table expects L0: an unusable size does not affect
    // compatibility.
    EXPECT_EQ(
        e07["canvasInfo"].dump(),
        R"({"size":{"width":0.0,"height":0.0},"shapeType":2,"bgImageDate":null,"isPrintBgImage":false,"bgItem":null})");
    const TemplateJson e09 = TemplateJson::parse(byId(QStringLiteral("E09")).bytes.toStdString());
    EXPECT_EQ(e09["drawInfo"][1]["textItem"].back(), "f1");
}

TEST_F(LabTest, LevelsForTheAppsReaderAndTheFixedOldReader) {
    TemplateCompatDebug::configure(labTestConfig(true));
    // Each pair is the application's reader, then the fixed old reader. Only E08 and E09 differ,
    // at L0 against L2. The dash for 12 is the label when no level can be given.
    const QHash<QString, std::pair<QString, QString>> expected{
        {"01", {"L0", "L0"}},  {"02", {"L0", "L0"}},  {"03", {"L1", "L1"}},  {"04", {"L2", "L2"}},
        {"05", {"L2", "L2"}},  {"06", {"L2", "L2"}},  {"07", {"L2", "L2"}},  {"08", {"L3", "L3"}},
        {"09", {"L3", "L3"}},  {"10", {"L3", "L3"}},  {"11", {"L0", "L0"}},  {"12", {"—", "—"}},
        {"E01", {"L0", "L0"}}, {"E02", {"L0", "L0"}}, {"E03", {"L0", "L0"}}, {"E04", {"L0", "L0"}},
        {"E05", {"L0", "L0"}}, {"E06", {"L2", "L2"}}, {"E07", {"L0", "L0"}}, {"E08", {"L0", "L2"}},
        {"E09", {"L0", "L2"}},
    };
    for (const TemplateCompatFixture& f : templateCompatFixtures()) {
        SCOPED_TRACE(f.id.toStdString());
        // An id without a row yields a pair of empty strings, so a newly added fixture fails here
        // until its levels are entered.
        EXPECT_EQ(templateCompatLevelLabel(f.currentCompat()), expected.value(f.id).first);
        EXPECT_EQ(templateCompatLevelLabel(f.simulatedReaderCompat()), expected.value(f.id).second);
    }

    // The application's column follows the simulated reader; the old reader's does not.
    TemplateReaderSimulator::setProfile(QStringLiteral("next-1x"));
    // The same bytes move from L1 to L0 in the application's column once next-1x is selected,
    // while the other column stays at L1.
    EXPECT_EQ(templateCompatLevelLabel(byId(QStringLiteral("03")).currentCompat()), QStringLiteral("L0"));
    EXPECT_EQ(templateCompatLevelLabel(byId(QStringLiteral("03")).simulatedReaderCompat()), QStringLiteral("L1"));
    // A more capable reader does not help 09 and 10, which stay at L3 under all three profiles,
    // and 12 stays without a level.
    for (const QString& profile : {QStringLiteral("next-1x"), QStringLiteral("v2"), QStringLiteral("old")}) {
        TemplateReaderSimulator::setProfile(profile);
        for (const QString& id : {QStringLiteral("09"), QStringLiteral("10")}) {
            EXPECT_EQ(templateCompatLevelLabel(byId(id).currentCompat()), QStringLiteral("L3"))
                << profile.toStdString();
        }
        EXPECT_EQ(templateCompatLevelLabel(byId(QStringLiteral("12")).currentCompat()), QStringLiteral("—"));
    }
}

TEST(FixtureCatalogue, OldRotatedItemsMigrateUnlessWrittenByZom) {
    // E05 names no writer and still migrates; only E04, written by zom, is left as it was.
    for (const auto& [id, migrates] : std::vector<std::pair<QString, bool>>{
             {"E01", true}, {"E02", true}, {"E03", true}, {"E04", false}, {"E05", true}}) {
        SCOPED_TRACE(id.toStdString());
        const TemplateJson document = TemplateJson::parse(byId(id).bytes.toStdString());
        const TemplateUpgradeResult result = TemplateUpgrade::upgrade(document, TemplateCompat::defaultPolicy());
        EXPECT_EQ(result.migrated, migrates);
        // Both references point into JSON owned by document and result, which stay alive for the
        // rest of the loop body. The upgrade returns its outcome separately, so the original is
        // still there to compare.
        const TemplateJson& before = document["drawInfo"][0];
        const TemplateJson& after = result.document["drawInfo"][0];
        const bool boxKept = before["size"] == after["size"] && before["origin"] == after["origin"];
        // A quarter turn swaps the stored box; a half turn keeps it.
        EXPECT_EQ(boxKept, !migrates || id == "E03");
    }
}

}  // namespace
}  // namespace qp
