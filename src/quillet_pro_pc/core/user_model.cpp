#include "quillet_pro_pc/core/user_model.h"

#include <stdexcept>

#include "fluxon_component/values/saturating_cast.h"

namespace qp {

using nlohmann::ordered_json;

ordered_json UserModel::toJson() const {
    ordered_json json = ordered_json::object();
    json["userId"] = userId;
    json["uuid"] = uuid.toStdString();
    json["userName"] = userName.toStdString();
    json["nickName"] = nickName.toStdString();
    json["email"] = email.toStdString();
    json["phoneNumber"] = phoneNumber.toStdString();
    json["sex"] = sex;
    json["avatar"] = avatar.toStdString();
    json["newUser"] = newUser;
    return json;
}

UserModel UserModel::fromJson(const ordered_json& json) {
    if (!json.is_object()) {
        throw std::invalid_argument("UserModel: not a JSON object");
    }
    const auto idIt = json.find("userId");
    if (idIt == json.end() || !idIt->is_number()) {
        throw std::invalid_argument("UserModel: \"userId\" must be a number");
    }
    auto text = [&](const char* key) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) {
            return QString();
        }
        if (!it->is_string()) {
            throw std::invalid_argument(std::string("UserModel: \"") + key + "\" must be a string");
        }
        return QString::fromStdString(it->get<std::string>());
    };
    UserModel user;
    user.userId = saturatingCast<long long>(idIt->get<double>());
    user.uuid = text("uuid");
    user.userName = text("userName");
    user.nickName = text("nickName");
    user.email = text("email");
    user.phoneNumber = text("phoneNumber");
    if (const auto it = json.find("sex"); it != json.end() && it->is_number()) {
        user.sex = saturatingCast<long long>(it->get<double>());
    }
    user.avatar = text("avatar");
    if (const auto it = json.find("newUser"); it != json.end() && it->is_boolean()) {
        user.newUser = it->get<bool>();
    }
    return user;
}

}  // namespace qp
