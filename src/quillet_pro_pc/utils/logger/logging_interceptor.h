// The HTTP client's logging stage: one group of console lines for every request, answer and
// failure, written at the network level with secrets masked. It never changes what it is given.
#pragma once

#include <QString>
#include <QStringList>

#include "quillet_pro_pc/utils/logger/http_exchange.h"

namespace qp {

class LoggingInterceptor {
  public:
    // The lines written for a request, an answer and a failure, in order; pure functions.
    static QStringList requestLines(const HttpRequestInfo& request);
    static QStringList responseLines(const HttpResponseInfo& response);
    static QStringList errorLines(const HttpFailureInfo& failure);

    // Write those lines through AppLogger::network, one message per line. The caller then hands
    // the request, answer or failure on unchanged.
    void onRequest(const HttpRequestInfo& request) const;
    void onResponse(const HttpResponseInfo& response) const;
    void onError(const HttpFailureInfo& failure) const;

    // Text forms used in the lines; secret values are masked.
    // "{name: value, name: value}"
    static QString nameValueMapText(const HttpNameValueList& pairs);
    // A JSON value: objects as "{key: value}", lists as "[a, b]", texts unquoted.
    static QString jsonText(const nlohmann::ordered_json& value);
    // A body's text form: JSON as above, text as is, bytes as "Binary Data: " and their length,
    // a form as "FormData(fields: n, files: m)", an absent body as "null".
    static QString bodyText(const HttpBody& body);
    // The text fields of a form, "[name: value, name: value]".
    static QString formFieldsText(const HttpFormData& form);
};

}  // namespace qp
