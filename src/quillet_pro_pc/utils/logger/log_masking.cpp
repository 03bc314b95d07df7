/*
 * Replaces secret values with a fixed mask before data is logged. All entry points rely on
 * isSecretLogKey for the decision: JSON is walked recursively, name/value lists are copied pair by
 * pair, and URIs and free text go through one regular expression scan. Each returns a new value
 * and leaves its input untouched.
 */
#include "quillet_pro_pc/utils/logger/log_masking.h"

#include <QRegularExpression>
#include <QUrl>

namespace qp {

namespace {

const QLatin1String kSecretKeys[] = {
    QLatin1String("token"),    QLatin1String("password"),      QLatin1String("authCode"),
    QLatin1String("qrSecret"), QLatin1String("Authorization"), QLatin1String("Qr-Secret"),
};

// Masks the value of every secret "name=value" pair that follows '?', '&' or ';'.
QString maskQueryPairs(const QString& text) {
    // Group 2 is the name and group 3 the value, which may be empty. The value stops before the
    // next delimiter, leaving it to start the following match.
    static const QRegularExpression pair(QStringLiteral(R"(([?&;])([^=&#;?\s]+)=([^&#;\s]*))"));
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = pair.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The name is decoded for the comparison only, so "pass%77ord" counts as "password" while
        // the output keeps the original spelling.
        const QString name =
            QUrl::fromPercentEncoding(match.captured(2).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8());
        if (!isSecretLogKey(name)) {
            // Leaving `last` unchanged lets the next append copy this pair along with the text
            // around it.
            continue;
        }
        // For "?token=abc&id=5" this copies "?token=", adds the mask and sets last to 10; the
        // final append adds "&id=5".
        out += QStringView(text).mid(last, match.capturedStart(3) - last);
        out += kMaskedLogValue;
        last = match.capturedEnd(3);
    }
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace

// The whole key must match, not just a part of it.
bool isSecretLogKey(QStringView key) {
    for (const QLatin1String& secret : kSecretKeys) {
        if (key.compare(secret, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool isSecretLogKey(const std::string& key) { return isSecretLogKey(QString::fromStdString(key)); }

nlohmann::ordered_json maskSecretsInJson(const nlohmann::ordered_json& value) {
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // A secret key's value is replaced whole, even if it is an object, array or null, so
            // the result there is a string.
            out[it.key()] = isSecretLogKey(it.key()) ? nlohmann::ordered_json(kMaskedLogValue.toStdString())
                                                     : maskSecretsInJson(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& item : value) {
            out.push_back(maskSecretsInJson(item));
        }
        return out;
    }
    return value;
}

std::vector<std::pair<QString, QString>> maskSecretPairs(const std::vector<std::pair<QString, QString>>& pairs) {
    std::vector<std::pair<QString, QString>> out;
    out.reserve(pairs.size());
    for (const auto& [name, value] : pairs) {
        out.emplace_back(name, isSecretLogKey(name) ? kMaskedLogValue : value);
    }
    return out;
}

QString maskSecretsInUri(const QString& uri) {
    const qsizetype query = uri.indexOf(QLatin1Char('?'));
    if (query < 0) {
        return uri;
    }
    // The '?' stays with the second part because the pattern needs a delimiter before the first
    // name.
    return uri.left(query) + maskQueryPairs(uri.mid(query));
}

QString maskSecretsInText(const QString& text) { return maskQueryPairs(text); }

}  // namespace qp
