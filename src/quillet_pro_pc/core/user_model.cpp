/*
 * Supplies the JSON readers and text writers shared by the account records, and UserModel's own
 * conversions built on them. The typed readers go through valueOf(), which finds the key and
 * decides whether absence is an error, and then check the type before converting. Bad input is
 * reported as std::invalid_argument naming the model or the key. In the other direction jsonOf()
 * and textOf() turn an absent optional into a null or the word "null", so no field drops out of
 * the output.
 */
#include "quillet_pro_pc/core/user_model.h"

#include <QHash>
#include <QHashFunctions>
#include <QStringList>
#include <stdexcept>

#include "fluxon_component/values/saturating_cast.h"
#include "quillet_pro_pc/core/user_model_json.h"

namespace qp {

using nlohmann::ordered_json;

namespace model_json {

// find() on a value that is not an object just returns end(). Without this check an array would be
// reported as a missing key, or read as an empty record where all keys are optional.
const ordered_json& objectOf(const ordered_json& json, const char* model) {
    if (!json.is_object()) {
        throw std::invalid_argument(std::string(model) + ": not a JSON object");
    }
    return json;
}

// The returned pointer refers into json, so it is valid only while that object lives and is not
// changed.
const ordered_json* valueOf(const ordered_json& json, const char* key, bool required) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        if (required) {
            throw std::invalid_argument(std::string("missing \"") + key + "\"");
        }
        return nullptr;
    }
    return &*it;
}

std::optional<QString> text(const ordered_json& json, const char* key, bool required) {
    const ordered_json* v = valueOf(json, key, required);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a string");
    }
    return QString::fromStdString(v->get<std::string>());
}

std::optional<long long> integer(const ordered_json& json, const char* key, bool required) {
    const ordered_json* v = valueOf(json, key, required);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
    }
    if (v->is_number_integer()) {
        // is_number_integer() is also true for unsigned values. Reading those directly as long
        // long would wrap: 18446744073709551615 would come out as -1, hence the separate unsigned
        // read.
        return v->is_number_unsigned() ? saturatingCast<long long>(v->get<unsigned long long>()) : v->get<long long>();
    }
    // Numbers written with a fraction or an exponent, such as 12.0 or 1e3, are parsed as doubles
    // and arrive here. A plain cast of a double outside the range of long long would be undefined.
    return saturatingCast<long long>(v->get<double>());
}

std::optional<bool> boolean(const ordered_json& json, const char* key, bool required) {
    const ordered_json* v = valueOf(json, key, required);
    if (!v) {
        return std::nullopt;
    }
    if (!v->is_boolean()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a boolean");
    }
    return v->get<bool>();
}

ordered_json jsonOf(const std::optional<QString>& value) {
    return value ? ordered_json(value->toStdString()) : ordered_json(nullptr);
}

QString textOf(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }

// Joins the fields in the order given: model "M" with a = 1 and b = 2 gives "M{a: 1, b: 2}", and
// no fields give "M{}". Values are not escaped, so the text is for reading and not for parsing
// back.
QString textForm(const char* model, const std::vector<std::pair<const char*, QString>>& fields) {
    QStringList parts;
    for (const auto& [name, value] : fields) {
        parts << QString::fromLatin1(name) + QStringLiteral(": ") + value;
    }
    return QString::fromLatin1(model) + QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace model_json

namespace mj = model_json;

ordered_json UserModel::toJson() const {
    ordered_json json = ordered_json::object();
    json["userId"] = userId;
    json["uuid"] = uuid.toStdString();
    json["userName"] = userName.toStdString();
    json["nickName"] = mj::jsonOf(nickName);
    json["email"] = mj::jsonOf(email);
    json["phoneNumber"] = mj::jsonOf(phoneNumber);
    json["sex"] = mj::jsonOf(sex);
    json["avatar"] = mj::jsonOf(avatar);
    // Both branches are wrapped in ordered_json because a conditional expression needs a common
    // type, which bool and nullptr do not have.
    json["newUser"] = newUser ? ordered_json(*newUser) : ordered_json(nullptr);
    return json;
}

UserModel UserModel::fromJson(const ordered_json& json) {
    mj::objectOf(json, "UserModel");
    UserModel user;
    // The three required reads throw rather than return an empty optional, so the dereference is
    // valid; the optional ones below keep absence as it is.
    user.userId = *mj::integer(json, "userId", true);
    user.uuid = *mj::text(json, "uuid", true);
    user.userName = *mj::text(json, "userName", true);
    user.nickName = mj::text(json, "nickName");
    user.email = mj::text(json, "email");
    user.phoneNumber = mj::text(json, "phoneNumber");
    user.sex = mj::text(json, "sex");
    user.avatar = mj::text(json, "avatar");
    user.newUser = mj::boolean(json, "newUser");
    return user;
}

QString UserModel::toString() const {
    return mj::textForm("UserModel",
                        {{"userId", QString::number(userId)},
                         {"uuid", uuid},
                         {"userName", userName},
                         {"nickName", mj::textOf(nickName)},
                         {"email", mj::textOf(email)},
                         {"phoneNumber", mj::textOf(phoneNumber)},
                         {"sex", mj::textOf(sex)},
                         {"avatar", mj::textOf(avatar)},
                         {"newUser", newUser ? (*newUser ? QStringLiteral("true") : QStringLiteral("false"))
                                             : QStringLiteral("null")}});
}

size_t qHash(const UserModel& u, size_t seed) noexcept {
    // An absent email and an empty one hash alike, which costs only a collision because operator==
    // still tells them apart. nickName and newUser also hash their presence.
    return qHashMulti(seed, u.userId, u.uuid, u.userName, u.nickName.value_or(QString()), u.nickName.has_value(),
                      u.email.value_or(QString()), u.phoneNumber.value_or(QString()), u.sex.value_or(QString()),
                      u.avatar.value_or(QString()), u.newUser.value_or(false), u.newUser.has_value());
}

}  // namespace qp
