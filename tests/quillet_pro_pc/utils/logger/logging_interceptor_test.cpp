/*
 * Fixes the exact log text for HTTP requests, responses and failures, and the masking of secrets
 * in it. The table tests call the static line builders, which return the lines without writing
 * them, and the masking helpers directly. The last test sends the same kinds of data through the
 * interceptor's hooks and reads the result from a sink in AppLogger. Together they show that
 * masking applies to the logged text only, while the objects passed in keep their real values.
 */
#include "quillet_pro_pc/utils/logger/logging_interceptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/utils/logger/log_masking.h"

namespace qp {
namespace {

using json = nlohmann::ordered_json;

const QString kUri = QStringLiteral("https://api.example.com/api/v1/user/login");

// Lets the tables below use plain literals. They are decoded as UTF-8 because the expected lines
// contain emoji.
QStringList qs(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* line : lines) {
        out << QString::fromUtf8(line);
    }
    return out;
}

// The request's values stand in the order method, URI, headers, body, query parameters. Empty
// braces for the body mean that there is none.
struct RequestCase {
    const char* name;
    HttpRequestInfo request;
    QStringList expected;
};

// Method with URI and then the headers are always expected, even if there are no headers
// ("Headers: {}"). The data and query lines appear only when there is something to show; a JSON
// null counts as no body, as the masked-headers case shows.
TEST(LoggingInterceptorLines, Requests) {
    // One harmless and one secret field, plus a file. The expected line counts the file but shows
    // neither its name nor its size, and masks the token's value like a JSON member.
    HttpFormData form;
    form.fields = {{QStringLiteral("name"), QStringLiteral("label 1")},
                   {QStringLiteral("token"), QStringLiteral("t0k")}};
    form.files = {
        {QStringLiteral("excelFile"), QStringLiteral("a.xlsx"), QStringLiteral("application/octet-stream"), 10}};

    // Blanks at the line ends are part of the expected text: JSON, text and byte bodies end in
    // one, the multipart line does not. Secrets are replaced whatever their type or depth, so the
    // number 1234 under "authCode" inside a nested array becomes ***, while its neighbour 30.0
    // keeps its decimal. A secret in the query has to vanish twice, from the URI and from the
    // parameter list.
    const std::vector<RequestCase> cases = {
        {"no body and no query: only the first two lines",
         {QStringLiteral("GET"),
          QStringLiteral("https://h/p"),
          {{QStringLiteral("Content-Type"), QStringLiteral("application/json")},
           {QStringLiteral("Client-Id"), QStringLiteral("label_pc")}},
          {},
          {}},
         qs({"🚀 REQUEST[GET] => https://h/p", "Headers: {Content-Type: application/json, Client-Id: label_pc}"})},
        {"secret headers masked, others kept",
         {QStringLiteral("GET"),
          QStringLiteral("https://h/p"),
          {{QStringLiteral("Authorization"), QStringLiteral("eyJhbGci")},
           {QStringLiteral("qr-secret"), QStringLiteral("s")},
           {QStringLiteral("App-Language"), QStringLiteral("zh")}},
          json(nullptr),
          {}},
         qs({"🚀 REQUEST[GET] => https://h/p", "Headers: {Authorization: ***, qr-secret: ***, App-Language: zh}"})},
        {"JSON body masked at any depth, with the trailing blank",
         {QStringLiteral("POST"),
          kUri,
          {},
          json{{"email", "a@b.c"},
               {"password", "pw"},
               {"nested", json::array({json{{"authCode", 1234}, {"n", 30.0}}, nullptr, true})}},
          {}},
         qs({"🚀 REQUEST[POST] => https://api.example.com/api/v1/user/login", "Headers: {}",
             "Data: {email: a@b.c, password: ***, nested: [{authCode: ***, n: 30.0}, null, true]} "})},
        {"JSON list body",
         {QStringLiteral("DELETE"), kUri, {}, json::array({1, 2}), {}},
         qs({"🚀 REQUEST[DELETE] => https://api.example.com/api/v1/user/login", "Headers: {}", "Data: [1, 2] "})},
        {"multipart form: its text form, then its text fields, files not listed",
         {QStringLiteral("POST"), QStringLiteral("https://h/printer/excel/import"), {}, form, {}},
         qs({"🚀 REQUEST[POST] => https://h/printer/excel/import", "Headers: {}",
             "Data: FormData(fields: 2, files: 1) [name: label 1, token: ***]"})},
        {"byte body by its length",
         {QStringLiteral("PUT"), QStringLiteral("https://h/p"), {}, QByteArray("\x01\x02\x03", 3), {}},
         qs({"🚀 REQUEST[PUT] => https://h/p", "Headers: {}", "Data: Binary Data: 3 "})},
        {"query parameters and the URI's query masked",
         {QStringLiteral("GET"),
          QStringLiteral("https://h/list?pageNum=1&qrSecret=abc&pageSize=20"),
          {},
          {},
          {{QStringLiteral("pageNum"), QStringLiteral("1")},
           {QStringLiteral("qrSecret"), QStringLiteral("abc")},
           {QStringLiteral("pageSize"), QStringLiteral("20")}}},
         qs({"🚀 REQUEST[GET] => https://h/list?pageNum=1&qrSecret=***&pageSize=20", "Headers: {}",
             "QueryParameters: {pageNum: 1, qrSecret: ***, pageSize: 20}"})},
        {"body and query together",
         {QStringLiteral("POST"),
          QStringLiteral("https://h/p?a=1"),
          {},
          QStringLiteral("plain text"),
          {{QStringLiteral("a"), QStringLiteral("1")}}},
         qs({"🚀 REQUEST[POST] => https://h/p?a=1", "Headers: {}", "Data: plain text ", "QueryParameters: {a: 1}"})},
    };
    for (const RequestCase& c : cases) {
        // Compares the whole list, so a surplus line fails the case just as a wrong one does.
        EXPECT_EQ(LoggingInterceptor::requestLines(c.request), c.expected) << c.name;
    }
}

// The response's values stand in the order status, URI, body.
struct ResponseCase {
    const char* name;
    HttpResponseInfo response;
    QStringList expected;
};

// Unlike requests, responses have their data line in every case: "Data: null" without a body and
// "Data: " for an empty text. There is no trailing blank after the data here.
TEST(LoggingInterceptorLines, Responses) {
    // The token sits one level down, in "data", so masking only the top level would let it
    // through.
    const json loginEnvelope = {{"code", 200}, {"msg", "ok"}, {"data", {{"token", "secret-token"}, {"userId", 7}}}};
    // Byte bodies are logged by length alone, so 1024 bytes give "Binary Data: 1024" and a
    // downloaded file does not flood the log. A missing status is written as "null". The URI's
    // query is masked here as well, as the 204 case shows.
    const std::vector<ResponseCase> cases = {
        {"token inside the envelope's data masked",
         {200, kUri, loginEnvelope},
         qs({"✅ RESPONSE[200] => https://api.example.com/api/v1/user/login",
             "Data: {code: 200, msg: ok, data: {token: ***, userId: 7}}"})},
        {"1024-byte body by its length",
         {200, QStringLiteral("https://h/f.ttf"), QByteArray(1024, 'x')},
         qs({"✅ RESPONSE[200] => https://h/f.ttf", "Data: Binary Data: 1024"})},
        {"no status and no body",
         {std::nullopt, QStringLiteral("https://h/p"), {}},
         qs({"✅ RESPONSE[null] => https://h/p", "Data: null"})},
        {"text body as is",
         {204, QStringLiteral("https://h/p?token=x"), QStringLiteral("")},
         qs({"✅ RESPONSE[204] => https://h/p?token=***", "Data: "})},
    };
    for (const ResponseCase& c : cases) {
        EXPECT_EQ(LoggingInterceptor::responseLines(c.response), c.expected) << c.name;
    }
}

// The failure's values stand in the order URI, optional response, optional message, and a
// description that follows the message on the same line.
struct FailureCase {
    const char* name;
    HttpFailureInfo failure;
    QStringList expected;
};

// The status comes from the attached response and is "null" without one. The "Error Data" line
// needs a response that has a body; a 404 without one gives just two lines.
TEST(LoggingInterceptorLines, Failures) {
    // A missing message is printed as "null", and an empty description still leaves the blank
    // before it, as in "Bad Gateway ". Transport errors may quote the full URL in their text, so
    // message and description are masked too and not only the URI: "authCode=99" inside the
    // sentence becomes "authCode=***" and the words after it stay.
    const std::vector<FailureCase> cases = {
        {"no response: status null and no Error Data line",
         {kUri, std::nullopt, QStringLiteral("Connection refused"), QStringLiteral("[connection error]")},
         qs({"❌ ERROR[null] => https://api.example.com/api/v1/user/login",
             "Message: Connection refused [connection error]"})},
        {"no message",
         {QStringLiteral("https://h/p"), std::nullopt, std::nullopt, QStringLiteral("[receive timeout]")},
         qs({"❌ ERROR[null] => https://h/p", "Message: null [receive timeout]"})},
        {"bad response with a JSON body, masked",
         {QStringLiteral("https://h/p"),
          HttpResponseInfo{500, QStringLiteral("https://h/p"), json{{"code", 500}, {"password", "x"}}},
          QStringLiteral("Internal Server Error"), QStringLiteral("[bad response]")},
         qs({"❌ ERROR[500] => https://h/p", "Message: Internal Server Error [bad response]",
             "Error Data: {code: 500, password: ***}"})},
        {"response without a body: no Error Data line",
         {QStringLiteral("https://h/p"), HttpResponseInfo{404, QStringLiteral("https://h/p"), {}},
          QStringLiteral("Not Found"), QStringLiteral("[bad response]")},
         qs({"❌ ERROR[404] => https://h/p", "Message: Not Found [bad response]"})},
        {"response with a byte body",
         {QStringLiteral("https://h/p"), HttpResponseInfo{502, QStringLiteral("https://h/p"), QByteArray(4, '\0')},
          QStringLiteral("Bad Gateway"), QString()},
         qs({"❌ ERROR[502] => https://h/p", "Message: Bad Gateway ", "Error Data: Binary Data: 4"})},
        {"transport message quoting the URL",
         {QStringLiteral("https://h/p?authCode=99"), std::nullopt,
          QStringLiteral("Error transferring https://h/p?authCode=99 - server replied: Gone"),
          QStringLiteral("[unknown] https://h/p?x=1&password=pw")},
         qs({"❌ ERROR[null] => https://h/p?authCode=***",
             "Message: Error transferring https://h/p?authCode=*** - server replied: Gone [unknown] "
             "https://h/p?x=1&password=***"})},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(LoggingInterceptor::errorLines(c.failure), c.expected) << c.name;
    }
}

// Only the value after a secret key changes; the rest of the URI stays as written.
TEST(LogMasking, UriQueryValuesOfSecretKeysOnly) {
    // Keys match as a whole and in any letter case: "TOKEN" is masked, "tokenType" and
    // "accessToken" are not. A key is decoded for the comparison but printed unchanged, so
    // "%74oken" (%74 is "t") is caught. An empty value is masked too. Both "&" and ";" separate
    // parameters, and a "token=abc" in the path or a "password=frag" in the fragment is left
    // alone.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://h/p", "https://h/p"},
        {"https://h/p?token=abc", "https://h/p?token=***"},
        {"https://h/p?TOKEN=abc&x=1", "https://h/p?TOKEN=***&x=1"},
        {"https://h/p?tokenType=bearer&accessToken=a", "https://h/p?tokenType=bearer&accessToken=a"},
        {"https://h/p?%74oken=abc", "https://h/p?%74oken=***"},
        {"https://h/p?a=1&password=&b=2#password=frag", "https://h/p?a=1&password=***&b=2#password=frag"},
        {"https://h/token=abc/p?q=token", "https://h/token=abc/p?q=token"},
        {"https://h/p?Qr-Secret=s;authCode=1", "https://h/p?Qr-Secret=***;authCode=***"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(maskSecretsInUri(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    }
}

// The same key test serves headers, JSON members, form fields and query parameters, so a change
// here shows in all of them.
TEST(LogMasking, SecretKeys) {
    // Letter case does not matter, and the header spelling with a hyphen is listed beside
    // "qrSecret".
    for (const char* key :
         {"token", "password", "authCode", "qrSecret", "Authorization", "Qr-Secret", "authorization", "PASSWORD"}) {
        EXPECT_TRUE(isSecretLogKey(QString::fromUtf8(key))) << key;
    }
    // Near misses that must stay readable: a longer or shorter word, a secret word as part of a
    // key, an underscore in place of the hyphen, and the empty key.
    for (const char* key : {"", "tokens", "userToken", "pass", "qr_secret", "data"}) {
        EXPECT_FALSE(isSecretLogKey(QString::fromUtf8(key))) << key;
    }
}

// Drives the three hooks in the order of a real exchange and checks both what is logged and that
// the arguments are unchanged.
TEST(LoggingInterceptorHooks, WriteEachLineAtNetworkLevelAndLeaveTheirInputUnmasked) {
    std::vector<std::pair<LogLevel, QString>> written;
    LogOptions options = AppLogger::defaultOptions();
    // In a release build AppLogger would write nothing and the list would stay empty.
    options.debugBuild = true;
    AppLogger::resetForTesting(options, [&](LogLevel level, const QString& block) {
        const QStringList lines = block.split(QLatin1Char('\n'));
        // Each line is logged as a block of its own. The last line of a block is the border, so
        // the one before it holds the text.
        written.emplace_back(level, lines.at(lines.size() - 2));
    });

    HttpRequestInfo request{QStringLiteral("POST"),
                            kUri,
                            {{QStringLiteral("Authorization"), QStringLiteral("tok")}},
                            json{{"password", "pw"}},
                            {{QStringLiteral("token"), QStringLiteral("q")}}};
    // Copies taken before the hooks run, to show afterwards that masking did not touch the
    // originals, which still hold the real password and tokens.
    const HttpRequestInfo requestCopy = request;
    HttpResponseInfo response{200, kUri, json{{"data", {{"token", "tok"}}}}};
    const HttpResponseInfo responseCopy = response;
    HttpFailureInfo failure{kUri, response, QStringLiteral("m"), QStringLiteral("d")};
    const HttpFailureInfo failureCopy = failure;

    LoggingInterceptor interceptor;
    interceptor.onRequest(request);
    interceptor.onResponse(response);
    interceptor.onError(failure);
    // The sink refers to the local vector, so it is removed before the first ASSERT that could end
    // the test early.
    AppLogger::resetForTesting();

    EXPECT_EQ(request, requestCopy);
    EXPECT_EQ(response, responseCopy);
    EXPECT_EQ(failure, failureCopy);
    // Nine lines: four for the request, two for the response and three for the failure. The
    // failure takes status 200 and its data from the response attached to it.
    const QStringList expected = qs({
        "🐛 🌐 NETWORK: 🚀 REQUEST[POST] => https://api.example.com/api/v1/user/login",
        "🐛 🌐 NETWORK: Headers: {Authorization: ***}",
        "🐛 🌐 NETWORK: Data: {password: ***} ",
        "🐛 🌐 NETWORK: QueryParameters: {token: ***}",
        "🐛 🌐 NETWORK: ✅ RESPONSE[200] => https://api.example.com/api/v1/user/login",
        "🐛 🌐 NETWORK: Data: {data: {token: ***}}",
        "🐛 🌐 NETWORK: ❌ ERROR[200] => https://api.example.com/api/v1/user/login",
        "🐛 🌐 NETWORK: Message: m d",
        "🐛 🌐 NETWORK: Error Data: {data: {token: ***}}",
    });
    // Stops on a wrong count, because the loop uses the same index for both lists.
    ASSERT_EQ(written.size(), static_cast<size_t>(expected.size()));
    for (size_t i = 0; i < written.size(); ++i) {
        // Network lines are written at debug level, so a threshold above debug would hide them.
        EXPECT_EQ(written[i].first, LogLevel::debug);
        EXPECT_EQ(written[i].second, QStringLiteral("│ ") + expected[static_cast<qsizetype>(i)]);
    }
}

}  // namespace
}  // namespace qp
