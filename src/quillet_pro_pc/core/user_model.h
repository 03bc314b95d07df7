// The account of a logged-in user, as the server sends it and as the settings keep it.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qp {

struct UserModel {
    long long userId = 0;
    QString uuid;
    QString userName;
    std::optional<QString> nickName;
    std::optional<QString> email;
    std::optional<QString> phoneNumber;
    std::optional<QString> sex;
    // The address of the avatar picture.
    std::optional<QString> avatar;
    std::optional<bool> newUser;

    bool operator==(const UserModel&) const = default;

    // All nine keys in field order; an absent value as null.
    nlohmann::ordered_json toJson() const;
    // "userId" any number (fraction dropped), "uuid" and "userName" required texts; the optional
    // keys may be missing or null. Throws on a missing required key or a value of the wrong type.
    static UserModel fromJson(const nlohmann::ordered_json& json);
    // "UserModel{userId: 1, uuid: …, …}"; an absent value prints as "null".
    QString toString() const;
};

size_t qHash(const UserModel& user, size_t seed = 0) noexcept;

}  // namespace qp
