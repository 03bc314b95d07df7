// Server answers from outside: the replay of the fuzz inputs of the envelope and record readers,
// and answers that once overflowed the stack or converted numbers with undefined behaviour.
#include <climits>

#include "../../core/network/network_fixture.h"
#include "quillet_pro_pc/services/apis/api_response_fuzz_body.h"
#include "support/fuzz_replay.h"

namespace qp {
namespace {

TEST(ApiResponseFuzzReplay, CorpusAndRegressions) {
    EXPECT_GE(test::replayFuzzInputs(QStringLiteral("api_response"), fuzz::readApiResponse), 20);
}

TEST(ApiModelsHostile, NumbersOutsideTheirTypeSaturate) {
    const Json categories =
        OutsideJson::parse(test::fixtureBytes(QStringLiteral("api_response/regressions/catId-float-cast-ub.json")));
    EXPECT_EQ(PatternTabModel::fromJson(categories[0]).catId, LLONG_MAX);
    EXPECT_EQ(PatternTabModel::fromJson(Json::parse(R"({"catId":-1e300})")).catId, LLONG_MIN);
    const BasePrinterInfoTemplate t = ServerTemplateModel::fromJson(Json::parse(R"({
        "factoryName":"F","customerName":"C","printerNameRegExp":"^C","maxPaperWidthInDots":384,
        "maxPaperHeightInDots":18446744073709551615,"dotsPerMM":1e20,"canzip":1,"defaultDensity":-1e20,
        "defaultSpeed":3,"defaultXOffset":0,"defaultYOffset":0,"defaultXReference":0,"defaultYReference":0,
        "enable":1,"isas":["TSPL"],"connectTypes":["ble"],"type":"label"})"))
                                          .toLocalTemplateModel();
    EXPECT_EQ(t.maxPaperHeightInDots, INT_MAX);
    EXPECT_EQ(t.dotsPerMM, INT_MAX);
    EXPECT_EQ(t.defaultDensity, INT_MIN);
    // A code of 2^32 + 200 must not read as 200 (success).
    const auto r = ApiResponse<Json>::fromJson(Json::parse(R"({"code":4294967496})"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.code, INT_MAX);
    EXPECT_EQ(ApiResponse<Json>::fromJson(Json::parse(R"({"code":18446744073709551615})")).code, INT_MAX);
}

class ApiHostileAnswers : public test::NetworkFixture {};

// Answers nested ten thousand levels deep are not JSON documents to the client: the call fails
// with the client's usual error instead of overflowing the stack while copying "data".
TEST_F(ApiHostileAnswers, DeepAnswersFailTheCall) {
    PatternInfoService service;
    for (const char* name : {"deep-data-stack-overflow.json", "deep-printer-config-stack-overflow.json"}) {
        const QByteArray body = test::fixtureBytes(QStringLiteral("api_response/regressions/") + QLatin1String(name));
        server.route("GET", "/api/printer/template/getCategory", test::HttpTestResponse::json(body));
        EXPECT_THROW(test::await(service.getClassList()), NetworkException) << name;
    }
}

}  // namespace
}  // namespace qp
