// Plain descriptions of an HTTP request, its answer and a failed exchange, as the HTTP client hands
// them to its logging. The client fills them from its own request and reply objects.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qp {

// Name/value pairs in the order they are sent (headers, form fields, query parameters).
using HttpNameValueList = std::vector<std::pair<QString, QString>>;

// One file part of a multipart form.
struct HttpFormFile {
    QString field;
    QString filename;
    QString contentType;
    qint64 length = 0;

    bool operator==(const HttpFormFile&) const = default;
};

// A multipart form body: its text fields and its files.
struct HttpFormData {
    HttpNameValueList fields;
    std::vector<HttpFormFile> files;

    bool operator==(const HttpFormData&) const = default;
};

// A body: absent, JSON, text, raw bytes or a multipart form.
using HttpBody = std::variant<std::monostate, nlohmann::ordered_json, QString, QByteArray, HttpFormData>;

// True when the body is absent (no body, or a JSON null).
bool isAbsentBody(const HttpBody& body);

struct HttpRequestInfo {
    QString method;
    // The full URI: base address, path and query.
    QString uri;
    HttpNameValueList headers;
    HttpBody body;
    HttpNameValueList queryParameters;

    bool operator==(const HttpRequestInfo&) const = default;
};

struct HttpResponseInfo {
    // The HTTP status, none when the answer carries none.
    std::optional<int> statusCode;
    // The full URI of the request that produced this answer.
    QString requestUri;
    HttpBody body;

    bool operator==(const HttpResponseInfo&) const = default;
};

struct HttpFailureInfo {
    // The full URI of the failed request.
    QString requestUri;
    // The answer, when the failure came with one.
    std::optional<HttpResponseInfo> response;
    // The failure's message, none when it has none.
    std::optional<QString> message;
    // The failure's own text form (its kind and explanation).
    QString description;

    bool operator==(const HttpFailureInfo&) const = default;
};

}  // namespace qp
