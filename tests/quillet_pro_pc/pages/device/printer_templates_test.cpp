// Printer model templates from the server: reading of the server record and its conversion, the
// cached templates at start-up, registration order, the retry timer and the cache.
#include <QDir>
#include <QFile>

#include "printer_fixture.h"
#include "quillet_pro_pc/services/apis/api_models.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;

// A complete server record (every required key) for a model named `name`.
Json serverRecord(const std::string& name) {
    // The values exercise the reader: a width with a fraction, switches given as numbers, a
    // negative offset. Optional keys such as headDirection and canAdjustSpeed are left out so that
    // their defaults show.
    Json j = Json::parse(R"({"factoryName":"Acme","maxPaperWidthInDots":384.9,"maxPaperHeightInDots":2400,
        "dotsPerMM":8,"canzip":1,"defaultDensity":8,"defaultSpeed":3.5,"defaultXOffset":-8,"defaultYOffset":16,
        "defaultXReference":0,"defaultYReference":0,"enable":1,"isas":["TSPL","IPP"],"connectTypes":["ble","wifiAp"],
        "type":"label"})");
    // The customer name identifies a template: registering a known name replaces that entry, and
    // the cache file is named after it.
    j["customerName"] = name;
    j["printerNameRegExp"] = "^" + name;
    j["serverIconPath"] = "https://icons.example/" + name + ".png";
    return j;
}

TEST(ServerTemplateModelTest, ReadsTheRecordAndConvertsThroughTheTemplateReader) {
    Json record = serverRecord("X1");
    const ServerTemplateModel m = ServerTemplateModel::fromJson(record);
    EXPECT_EQ(m.maxPaperWidthInDots, 384);  // the fraction dropped
    EXPECT_TRUE(m.canzip);
    EXPECT_TRUE(m.enable);
    // An absent direction stays empty in the server model and becomes `normal` only in the
    // conversion further down.
    EXPECT_EQ(m.headDirection, std::nullopt);
    EXPECT_EQ(m.valueReplaceUtil, std::nullopt);
    EXPECT_TRUE(m.canAdjustSpeed);
    EXPECT_TRUE(m.supportLineDotted);
    EXPECT_FALSE(m.needCheckRFIDSupport);
    // The record has 18 keys, yet 34 are written, so fields the server left out get an entry too.
    EXPECT_EQ(m.toJson().size(), 34u);
    EXPECT_EQ(m.toJson()["canzip"], true);

    const BasePrinterInfoTemplate t = m.toLocalTemplateModel();
    EXPECT_EQ(t.customerName, QStringLiteral("X1"));
    EXPECT_EQ(t.isas, (std::vector{DeviceISA::TSPL, DeviceISA::IPP}));
    EXPECT_EQ(t.connectTypes, (std::vector{ConnectType::ble, ConnectType::wifiAp}));
    EXPECT_EQ(t.defaultXOffset, -8);
    EXPECT_EQ(t.defaultSpeed, 3.5);
    EXPECT_EQ(t.serverIconPath, QStringLiteral("https://icons.example/X1.png"));
    // Keys the server does not send take the template reader's defaults.
    EXPECT_EQ(t.appDisplayedName, std::nullopt);
    // Compared with a default-constructed template, so the test follows the default if that
    // changes.
    EXPECT_EQ(t.supportedPaperType, BasePrinterInfoTemplate{}.supportedPaperType);
    EXPECT_EQ(t.headDirection, PrinterHeadDirection::normal);

    struct Case {
        const char* name;
        std::function<void(Json&)> edit;
        std::function<void(const ServerTemplateModel&)> check;  // none: reading fails
    };
    // Each case alters one key of a complete record. For headDirection, 1 reads as `reverse`,
    // while 5 makes the whole record unreadable; canzip counts as true for 1 but not for 2.
    const std::vector<Case> cases{
        {"canzip 2 is not compressible", [](Json& j) { j["canzip"] = 2; },
         [](const ServerTemplateModel& r) { EXPECT_FALSE(r.canzip); }},
        {"enable 0 is disabled", [](Json& j) { j["enable"] = 0; },
         [](const ServerTemplateModel& r) { EXPECT_FALSE(r.enable); }},
        {"head direction 1", [](Json& j) { j["headDirection"] = 1; },
         [](const ServerTemplateModel& r) {
             EXPECT_EQ(r.headDirection, PrinterHeadDirection::reverse);
             EXPECT_EQ(r.toLocalTemplateModel().headDirection, PrinterHeadDirection::reverse);
         }},
        {"other substitution text", [](Json& j) { j["valueReplaceUtil"] = "vendor"; },
         [](const ServerTemplateModel& r) { EXPECT_EQ(r.valueReplaceUtil, ValueReplaceUtil::unknown); }},
        {"switches given",
         [](Json& j) {
             j["canAdjustSpeed"] = false;
             j["supportLineDotted"] = false;
         },
         [](const ServerTemplateModel& r) {
             // Both switches default to true, so false here shows that a given value survives the
             // conversion.
             EXPECT_FALSE(r.toLocalTemplateModel().canAdjustSpeed);
             EXPECT_FALSE(r.toLocalTemplateModel().supportLineDotted);
         }},
        {"head direction 5", [](Json& j) { j["headDirection"] = 5; }, nullptr},
        {"no name pattern", [](Json& j) { j.erase("printerNameRegExp"); }, nullptr},
        {"unknown language",
         [](Json& j) {
             // One unknown entry beside a known one fails the record; it is not skipped.
             j["isas"] = Json::array({"TSPL", "ZPL"});
         },
         nullptr},
        {"unknown transport", [](Json& j) { j["connectTypes"] = Json::array({"nfc"}); }, nullptr},
        {"speed as text", [](Json& j) { j["defaultSpeed"] = "3"; }, nullptr},
        {"switch as number", [](Json& j) { j["canAdjustSpeed"] = 1; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = serverRecord("X1");
        c.edit(j);
        // A `nullptr` check makes an empty `std::function`, which tests false and selects the
        // branch that expects the exception.
        if (c.check) {
            c.check(ServerTemplateModel::fromJson(j));
        } else {
            EXPECT_THROW(ServerTemplateModel::fromJson(j), JsonTypeError);
        }
    }
}

// Adds the server's answers and views of the two places templates end up in: the registry and the
// cache folder.
class ServerTemplatesTest : public PrinterBlocFixture {
  protected:
    // Replaces the answer for later requests, so a test can change it between two calls. `status`
    // is the HTTP status, separate from the `code` inside the body.
    void answer(const Json& body, int status = 200) {
        server.route("GET", "/api/printer/printerConfig/list",
                     HttpTestResponse::json(QByteArray::fromStdString(body.dump()), status));
    }
    static Json envelope(const Json& list) { return Json({{"code", 200}, {"msg", "ok"}, {"data", list}}); }
    // Keeps the registration order, which the tests rely on when they look at the last names.
    static std::vector<QString> registeredNames() {
        std::vector<QString> out;
        for (const auto& t : PrinterTemplatesUtil::printerInfoTemplates()) {
            out.push_back(t->customerName);
        }
        return out;
    }
    QStringList cacheFiles() const {
        return QDir(FilePaths::printerTemplateFolderPath()).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(ServerTemplatesTest, AReplacedModelMovesBehindAllOthersAndTheCacheIsRewritten) {
    const QString builtIn = LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM04).customerName;
    // Saved before `start()` because the holder reads the cache while starting up.
    await(PrinterTemplateCacheUtil::instance().saveTemplatesCache(
        {ServerTemplateModel::fromJson(serverRecord("Stale")).toLocalTemplateModel()}));
    answer(envelope(Json::array({serverRecord(builtIn.toStdString()), serverRecord("New1")})));
    start();
    // The cache file is the sign waited for, so registration must be complete by the time it is
    // written.
    ASSERT_TRUE(spinUntil([&] { return cacheFiles().contains(QStringLiteral("New1.conf")); }));
    const auto names = registeredNames();
    // 25 built-in models plus Stale and New1 make 27. The replaced model leaves its old place and
    // is appended, so the list ends with Stale, the replaced one, New1.
    ASSERT_EQ(names.size(), 25u + 2u);  // the cached "Stale" and "New1"; the replaced one counted once
    EXPECT_EQ(names[names.size() - 2], builtIn);
    EXPECT_EQ(names.back(), QStringLiteral("New1"));
    EXPECT_EQ(std::count(names.begin(), names.end(), builtIn), 1);
    // The cache mirrors the last answer: Stale loses its file but stays registered for this run.
    EXPECT_EQ(cacheFiles(), (QStringList{builtIn + ".conf", "New1.conf"}));
    EXPECT_FALSE(bloc->isTemplateRetryRunning());
    EXPECT_EQ(PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(QStringLiteral("New1"))->defaultSpeed, 3.5);
}

TEST_F(ServerTemplatesTest, CachedTemplatesAreRegisteredBeforeAnyAnswer) {
    await(PrinterTemplateCacheUtil::instance().saveTemplatesCache(
        {ServerTemplateModel::fromJson(serverRecord("Cached")).toLocalTemplateModel()}));
    HttpTestResponse late =
        HttpTestResponse::json(QByteArray::fromStdString(envelope(Json::array({serverRecord("Fresh")})).dump()));
    // This delay passes in real time: the test does not move the manual clock, yet the answer
    // arrives.
    late.delay = std::chrono::milliseconds(300);
    server.route("GET", "/api/printer/printerConfig/list", late);
    start();
    ASSERT_TRUE(spinUntil([&] { return registeredNames().back() == QStringLiteral("Cached"); }));
    EXPECT_EQ(cacheFiles(), QStringList{"Cached.conf"});  // no answer yet
    // Equality, not `contains`: the new answer has to remove Cached.conf as well.
    ASSERT_TRUE(spinUntil([&] { return cacheFiles() == QStringList{"Fresh.conf"}; }));
}

TEST_F(ServerTemplatesTest, FailuresRetryEvery600SecondsUntilASuccessAndOtherAnswersLeaveTheTimer) {
    // A failure code registers nothing and starts no repetition.
    answer(Json({{"code", 500}, {"msg", "busy"}, {"data", Json::array({serverRecord("Coded")})}}));
    start();
    await(bloc->requestServerTemplates());  // after the start-up's request
    // The 500 is in the body of an HTTP 200 answer. It counts as an answer, so the valid record
    // beside it is ignored and no retry starts.
    EXPECT_FALSE(bloc->isTemplateRetryRunning());
    EXPECT_EQ(registeredNames().size(), 25u);

    // One unreadable record fails the whole answer: nothing registered, the repetition starts.
    Json bad = serverRecord("Bad");
    bad["headDirection"] = 5;
    answer(envelope(Json::array({serverRecord("Good"), bad})));
    const auto first = await(bloc->requestServerTemplates());
    // Good comes before the unreadable record and is still not registered, so all records are read
    // before the first is registered.
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(bloc->isTemplateRetryRunning());
    EXPECT_EQ(registeredNames().size(), 25u);

    // An empty list leaves the repetition running; each tick asks again.
    answer(envelope(Json::array()));
    const size_t asked = templateRequests();
    // Stops one millisecond short of the interval to show that nothing is sent early; the next
    // step completes it.
    advance(PrinterBloc::kTemplateRetryMs - 1);
    EXPECT_EQ(templateRequests(), asked);
    advance(1);
    // Waiting for the tasks to end as well means the empty answer has been handled before the
    // timer is checked.
    ASSERT_TRUE(spinUntil([&] { return templateRequests() == asked + 1 && bloc->pendingTasks() == 0; }));
    EXPECT_TRUE(bloc->isTemplateRetryRunning());

    // A success stops it.
    answer(envelope(Json::array({serverRecord("Good")})));
    advance(PrinterBloc::kTemplateRetryMs);
    ASSERT_TRUE(spinUntil([&] { return !bloc->isTemplateRetryRunning(); }));
    EXPECT_EQ(registeredNames().back(), QStringLiteral("Good"));
    advance(PrinterBloc::kTemplateRetryMs);
    // One request from the tick with the empty list and one from the tick that succeeded. The last
    // full interval adds none, since the timer has stopped.
    EXPECT_EQ(templateRequests(), asked + 2);
}

TEST_F(ServerTemplatesTest, ConcurrentRequestsShareOneCall) {
    answer(envelope(Json::array()));
    start();
    // Without this wait the calls below could join the start-up's request and receive its empty
    // list.
    await(bloc->requestServerTemplates());  // after the start-up's request
    const size_t asked = templateRequests();
    answer(envelope(Json::array({serverRecord("Shared")})));
    // Both tasks start before the event loop runs again, so the second finds the first still in
    // flight.
    auto first = launchTask(bloc->requestServerTemplates());
    auto second = launchTask(bloc->requestServerTemplates());
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(templateRequests(), asked + 1);
    EXPECT_EQ(first->value->size(), 1u);
    // The caller that joins gets an empty list, so an empty result does not mean that the request
    // failed or brought nothing.
    EXPECT_TRUE(second->value->empty());
}

}  // namespace
}  // namespace qp::test
