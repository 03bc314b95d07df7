/*
 * Renders HTTP requests, answers and failures as text lines and sends each line to
 * AppLogger::network. The on... methods call the matching ...Lines function, which composes its
 * lines from the text helpers. Those helpers apply the masking functions to name/value lists, form
 * fields and JSON before joining anything, so masking works on keys and values, not on finished
 * text.
 */
#include "quillet_pro_pc/utils/logger/logging_interceptor.h"

#include <functional>

#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/utils/logger/log_masking.h"

namespace qp {

namespace {

// Merges several lambdas into one callable whose overloads std::visit picks by the type held.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

QString statusText(const std::optional<int>& status) {
    return status ? QString::number(*status) : QStringLiteral("null");
}

void writeLines(const QStringList& lines) {
    for (const QString& line : lines) {
        AppLogger::network(line);
    }
}

}  // namespace

// A discarded JSON value, which nlohmann's parser returns for bad input when exceptions are off,
// counts as absent too. Empty text, empty bytes and an empty form do not, so they still get a data
// line.
bool isAbsentBody(const HttpBody& body) {
    if (std::holds_alternative<std::monostate>(body)) {
        return true;
    }
    if (const auto* json = std::get_if<nlohmann::ordered_json>(&body)) {
        return json->is_null() || json->is_discarded();
    }
    return false;
}

// Order and repeated names are kept, and an empty list gives "{}".
QString LoggingInterceptor::nameValueMapText(const HttpNameValueList& pairs) {
    QStringList items;
    for (const auto& [name, value] : maskSecretPairs(pairs)) {
        items << name + QStringLiteral(": ") + value;
    }
    return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Masks the whole tree once, then renders it. For example, {"id":5,"token":"x","tags":["a",null]}
// becomes {id: 5, token: ***, tags: [a, null]}. The output is for reading only: without quotes,
// the text "null" and a JSON null look the same.
QString LoggingInterceptor::jsonText(const nlohmann::ordered_json& value) {
    const nlohmann::ordered_json masked = maskSecretsInJson(value);
    // Recursion over the masked copy.
    std::function<QString(const nlohmann::ordered_json&)> text = [&text](const nlohmann::ordered_json& v) -> QString {
        if (v.is_object()) {
            QStringList items;
            for (auto it = v.begin(); it != v.end(); ++it) {
                items << QString::fromStdString(it.key()) + QStringLiteral(": ") + text(it.value());
            }
            return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        if (v.is_array()) {
            QStringList items;
            for (const auto& item : v) {
                items << text(item);
            }
            return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        if (v.is_string()) {
            // Taking the string directly avoids the quotes and escapes that dump() would add;
            // dump() is left for numbers and booleans.
            return QString::fromStdString(v.get<std::string>());
        }
        if (v.is_null() || v.is_discarded()) {
            return QStringLiteral("null");
        }
        return QString::fromStdString(v.dump());
    };
    return text(masked);
}

// Square brackets set this list apart from the braces of headers and query parameters.
QString LoggingInterceptor::formFieldsText(const HttpFormData& form) {
    QStringList items;
    for (const auto& [name, value] : maskSecretPairs(form.fields)) {
        items << name + QStringLiteral(": ") + value;
    }
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString LoggingInterceptor::bodyText(const HttpBody& body) {
    if (isAbsentBody(body)) {
        return QStringLiteral("null");
    }
    // std::visit needs a handler for every alternative, so the monostate one must stay although
    // the check above has already returned for it. A new HttpBody alternative needs a handler here
    // as well.
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return QStringLiteral("null"); },
            [](const nlohmann::ordered_json& json) { return jsonText(json); },
            [](const QString& text) { return text; },
            [](const QByteArray& bytes) { return QStringLiteral("Binary Data: ") + QString::number(bytes.size()); },
            [](const HttpFormData& form) {
                // Shows counts only; requestLines adds the field values through formFieldsText.
                return QStringLiteral("FormData(fields: %1, files: %2)").arg(form.fields.size()).arg(form.files.size());
            },
        },
        body);
}

// Gives two to four lines, since the body and query lines appear only when there is something to
// show.
QStringList LoggingInterceptor::requestLines(const HttpRequestInfo& request) {
    QStringList lines;
    lines << QStringLiteral("🚀 REQUEST[") + request.method + QStringLiteral("] => ") + maskSecretsInUri(request.uri);
    lines << QStringLiteral("Headers: ") + nameValueMapText(request.headers);
    if (!isAbsentBody(request.body)) {
        const auto* form = std::get_if<HttpFormData>(&request.body);
        // A form with one field a=1 and no files gives "Data: FormData(fields: 1, files: 0) [a:
        // 1]". Other bodies end with the separating space.
        lines << QStringLiteral("Data: ") + bodyText(request.body) + QLatin1Char(' ') +
                     (form ? formFieldsText(*form) : QString());
    }
    if (!request.queryParameters.empty()) {
        lines << QStringLiteral("QueryParameters: ") + nameValueMapText(request.queryParameters);
    }
    return lines;
}

// Unlike a request, an answer always gets its data line, which reads "null" when the body is
// absent.
QStringList LoggingInterceptor::responseLines(const HttpResponseInfo& response) {
    QStringList lines;
    lines << QStringLiteral("✅ RESPONSE[") + statusText(response.statusCode) + QStringLiteral("] => ") +
                 maskSecretsInUri(response.requestUri);
    lines << QStringLiteral("Data: ") + bodyText(response.body);
    return lines;
}

QStringList LoggingInterceptor::errorLines(const HttpFailureInfo& failure) {
    QStringList lines;
    // A failure without an answer and an answer without a status both end up as "null" in the
    // heading.
    const std::optional<int> status = failure.response ? failure.response->statusCode : std::nullopt;
    lines << QStringLiteral("❌ ERROR[") + statusText(status) + QStringLiteral("] => ") +
                 maskSecretsInUri(failure.requestUri);
    // With no message and the description "timeout", the line reads "Message: null timeout".
    lines << QStringLiteral("Message: ") + maskSecretsInText(failure.message.value_or(QStringLiteral("null"))) +
                 QLatin1Char(' ') + maskSecretsInText(failure.description);
    if (failure.response && !isAbsentBody(failure.response->body)) {
        lines << QStringLiteral("Error Data: ") + bodyText(failure.response->body);
    }
    return lines;
}

// The lines are built before AppLogger is called, so the formatting work is done even when the
// logger drops them.
void LoggingInterceptor::onRequest(const HttpRequestInfo& request) const { writeLines(requestLines(request)); }

void LoggingInterceptor::onResponse(const HttpResponseInfo& response) const { writeLines(responseLines(response)); }

void LoggingInterceptor::onError(const HttpFailureInfo& failure) const { writeLines(errorLines(failure)); }

}  // namespace qp
