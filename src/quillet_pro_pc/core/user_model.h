// The logged-in user record. The account subsystem owns the full model; this carries its JSON keys.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qp {

struct UserModel {
    long long userId = 0;
    QString uuid;
    QString userName;
    QString nickName;
    QString email;
    QString phoneNumber;
    long long sex = 0;
    QString avatar;
    bool newUser = false;

    bool operator==(const UserModel&) const = default;

    nlohmann::ordered_json toJson() const;
    // Throws when the value is not an object or "userId" is not a number.
    static UserModel fromJson(const nlohmann::ordered_json& json);
};

}  // namespace qp
