// Keeps secrets out of the log: the values of secret keys are written as "***" wherever they
// appear in a logged header map, JSON body, form, query map, URI or transport message.
#pragma once

#include <QString>
#include <QStringView>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace qp {

// What a secret value is written as.
inline const QString kMaskedLogValue = QStringLiteral("***");

// The keys whose values are secret: "token", "password", "authCode", "qrSecret", "Authorization"
// and "Qr-Secret". Compared without regard to case, as header names are.
bool isSecretLogKey(QStringView key);
bool isSecretLogKey(const std::string& key);

// A copy of `value` with the values of secret keys replaced by "***" in every object at any depth.
nlohmann::ordered_json maskSecretsInJson(const nlohmann::ordered_json& value);

// A copy of the name/value pairs with the values of secret names replaced by "***".
std::vector<std::pair<QString, QString>> maskSecretPairs(const std::vector<std::pair<QString, QString>>& pairs);

// The URI with the values of secret query parameters replaced by "***"; the rest is kept as is.
QString maskSecretsInUri(const QString& uri);

// Free text (such as a transport error message that quotes a URL) with the values of secret
// "name=value" query pairs after '?', '&' or ';' replaced by "***".
QString maskSecretsInText(const QString& text);

}  // namespace qp
