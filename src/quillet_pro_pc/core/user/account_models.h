// The records of the account API: the log-in answer, the new-device check, QR log-in tickets and
// the purpose of a mailed code. Text forms never show the session token or a ticket's secret.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "quillet_pro_pc/core/user_model.h"

namespace qp {

struct LoginResponseModel {
    QString token;
    UserModel user;

    bool operator==(const LoginResponseModel&) const = default;
    nlohmann::ordered_json toJson() const;
    static LoginResponseModel fromJson(const nlohmann::ordered_json& json);
    // "LoginResponseModel{token: ***, user: UserModel{…}}"
    QString toString() const;
};

struct JudgeNewAccountResult {
    bool isNew = false;

    bool operator==(const JudgeNewAccountResult&) const = default;
    nlohmann::ordered_json toJson() const;
    static JudgeNewAccountResult fromJson(const nlohmann::ordered_json& json);
    QString toString() const;
};

struct QrLoginGenerateResult {
    QString qrId;
    QString qrSecret;
    // The text shown as a QR code.
    QString content;
    long long expireSeconds = 0;
    QString status;

    bool operator==(const QrLoginGenerateResult&) const = default;
    nlohmann::ordered_json toJson() const;
    static QrLoginGenerateResult fromJson(const nlohmann::ordered_json& json);
    // The secret prints as "***".
    QString toString() const;
};

struct QrLoginStatusResult {
    QString status;
    long long expireSeconds = 0;
    // Absent when the key is missing or null.
    std::optional<LoginResponseModel> loginUser;

    bool operator==(const QrLoginStatusResult&) const = default;
    nlohmann::ordered_json toJson() const;
    static QrLoginStatusResult fromJson(const nlohmann::ordered_json& json);
    // A present log-in prints as "***".
    QString toString() const;
};

enum class EmailCodeType { emailReregister, forgetPassword };

// What the server is sent: "register" or "forgetPassword".
QString emailCodeTypeValue(EmailCodeType type);
// "EmailCodeType.emailReregister" / "EmailCodeType.forgetPassword"
QString toString(EmailCodeType type);

size_t qHash(const LoginResponseModel& value, size_t seed = 0) noexcept;
size_t qHash(const JudgeNewAccountResult& value, size_t seed = 0) noexcept;
size_t qHash(const QrLoginGenerateResult& value, size_t seed = 0) noexcept;
size_t qHash(const QrLoginStatusResult& value, size_t seed = 0) noexcept;

}  // namespace qp
