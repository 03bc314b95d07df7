/*
 * Converts the account records to and from ordered JSON, to readable text and to hash values. Each
 * fromJson first checks that its input is an object and then reads the fields through the
 * model_json helpers, so a caller gets a whole record or an exception. The records nest: a QR
 * status may hold a log-in answer, which holds a UserModel, and toJson and fromJson hand the inner
 * part to the inner type. toJson writes the token and the QR secret in full, while toString puts a
 * fixed mask in their place.
 */
#include "quillet_pro_pc/core/user/account_models.h"

#include <QHashFunctions>

#include "quillet_pro_pc/core/user_model_json.h"

namespace qp {

using nlohmann::ordered_json;
namespace mj = model_json;

namespace {
// The mask has a fixed length, so the text reveals neither how long a secret is nor whether it is
// empty.
const QString kHiddenAccountSecret = QStringLiteral("***");

QString accountBoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

ordered_json LoginResponseModel::toJson() const {
    ordered_json json = ordered_json::object();
    json["token"] = token.toStdString();
    json["user"] = user.toJson();
    return json;
}

LoginResponseModel LoginResponseModel::fromJson(const ordered_json& json) {
    mj::objectOf(json, "LoginResponseModel");
    LoginResponseModel r;
    // With true as the last argument the reader throws on a missing or null key instead of
    // returning an empty optional, which is what makes the dereference valid.
    r.token = *mj::text(json, "token", true);
    const auto it = json.find("user");
    if (it == json.end() || it->is_null()) {
        throw std::invalid_argument("missing \"user\"");
    }
    r.user = UserModel::fromJson(*it);
    return r;
}

QString LoginResponseModel::toString() const {
    return mj::textForm("LoginResponseModel", {{"token", kHiddenAccountSecret}, {"user", user.toString()}});
}

ordered_json JudgeNewAccountResult::toJson() const {
    ordered_json json = ordered_json::object();
    json["isNew"] = isNew;
    return json;
}

JudgeNewAccountResult JudgeNewAccountResult::fromJson(const ordered_json& json) {
    mj::objectOf(json, "JudgeNewAccountResult");
    return {*mj::boolean(json, "isNew", true)};
}

QString JudgeNewAccountResult::toString() const {
    return mj::textForm("JudgeNewAccountResult", {{"isNew", accountBoolText(isNew)}});
}

ordered_json QrLoginGenerateResult::toJson() const {
    ordered_json json = ordered_json::object();
    json["qrId"] = qrId.toStdString();
    json["qrSecret"] = qrSecret.toStdString();
    json["content"] = content.toStdString();
    json["expireSeconds"] = expireSeconds;
    json["status"] = status.toStdString();
    return json;
}

QrLoginGenerateResult QrLoginGenerateResult::fromJson(const ordered_json& json) {
    mj::objectOf(json, "QrLoginGenerateResult");
    QrLoginGenerateResult r;
    r.qrId = *mj::text(json, "qrId", true);
    r.qrSecret = *mj::text(json, "qrSecret", true);
    r.content = *mj::text(json, "content", true);
    r.expireSeconds = *mj::integer(json, "expireSeconds", true);
    r.status = *mj::text(json, "status", true);
    return r;
}

QString QrLoginGenerateResult::toString() const {
    return mj::textForm("QrLoginGenerateResult", {{"qrId", qrId},
                                                  {"qrSecret", kHiddenAccountSecret},
                                                  {"content", content},
                                                  {"expireSeconds", QString::number(expireSeconds)},
                                                  {"status", status}});
}

ordered_json QrLoginStatusResult::toJson() const {
    ordered_json json = ordered_json::object();
    json["status"] = status.toStdString();
    json["expireSeconds"] = expireSeconds;
    // The key is written even without a log-in. fromJson reads the null back as an absent value,
    // so a round trip gives an equal record.
    json["loginUser"] = loginUser ? loginUser->toJson() : ordered_json(nullptr);
    return json;
}

QrLoginStatusResult QrLoginStatusResult::fromJson(const ordered_json& json) {
    mj::objectOf(json, "QrLoginStatusResult");
    QrLoginStatusResult r;
    r.status = *mj::text(json, "status", true);
    r.expireSeconds = *mj::integer(json, "expireSeconds", true);
    // A value that is neither missing nor null must be a complete log-in answer; otherwise the
    // nested fromJson throws and the whole status is rejected.
    if (const auto it = json.find("loginUser"); it != json.end() && !it->is_null()) {
        r.loginUser = LoginResponseModel::fromJson(*it);
    }
    return r;
}

QString QrLoginStatusResult::toString() const {
    // The nested toString is not called, so the user's details stay out of the text along with the
    // token.
    return mj::textForm("QrLoginStatusResult",
                        {{"status", status},
                         {"expireSeconds", QString::number(expireSeconds)},
                         {"loginUser", loginUser ? kHiddenAccountSecret : QStringLiteral("null")}});
}

// Every value other than emailReregister takes the second branch, so a new enumerator needs its
// own case both here and in toString below.
QString emailCodeTypeValue(EmailCodeType type) {
    return type == EmailCodeType::emailReregister ? QStringLiteral("register") : QStringLiteral("forgetPassword");
}

QString toString(EmailCodeType type) {
    return type == EmailCodeType::emailReregister ? QStringLiteral("EmailCodeType.emailReregister")
                                                  : QStringLiteral("EmailCodeType.forgetPassword");
}

size_t qHash(const LoginResponseModel& v, size_t seed) noexcept { return qHashMulti(seed, v.token, v.user); }
size_t qHash(const JudgeNewAccountResult& v, size_t seed) noexcept { return qHashMulti(seed, v.isNew); }
size_t qHash(const QrLoginGenerateResult& v, size_t seed) noexcept {
    return qHashMulti(seed, v.qrId, v.qrSecret, v.content, v.expireSeconds, v.status);
}
size_t qHash(const QrLoginStatusResult& v, size_t seed) noexcept {
    // Presence is hashed beside the inner hash, so an absent log-in, which contributes 0, is still
    // distinguished from a present one whose hash happens to be 0.
    return qHashMulti(seed, v.status, v.expireSeconds, v.loginUser.has_value(),
                      v.loginUser ? qHash(*v.loginUser) : size_t(0));
}

}  // namespace qp
