#include "quillet_pro_pc/services/apis/api_models.h"

#include <cmath>
#include <stdexcept>

#include "fluxon_component/values/saturating_cast.h"
#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/global_params.h"

namespace qp {

namespace {
std::optional<QString> optText(const Json& json, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not a text");
    }
    return QString::fromStdString(it->get<std::string>());
}

double optNumber(const Json& json, const char* key, double fallback) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_number()) {
        throw JsonTypeError(std::string("\"") + key + "\" is not a number");
    }
    return it->get<double>();
}

// The text form of any JSON value ("" for none).
QString textForm(const Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

// The first key whose value's text form, trimmed, is not empty.
QString firstText(const Json& json, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        auto it = json.find(key);
        if (it != json.end()) {
            const QString text = textForm(*it).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return {};
}

Json textOrNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(nullptr); }
}  // namespace

PatternTabModel PatternTabModel::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw JsonTypeError("a template category is not an object");
    }
    PatternTabModel m;
    m.catId = saturatingCast<std::int64_t>(optNumber(json, "catId", 0));
    m.name = optText(json, "name").value_or(QString());
    auto children = json.find("children");
    if (children != json.end() && children->is_array()) {
        for (const Json& child : *children) {
            m.children.push_back(fromJson(child));
        }
    }
    return m;
}

SizeChooseTypeModel SizeChooseTypeModel::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw JsonTypeError("a size category is not an object");
    }
    SizeChooseTypeModel m;
    m.typeName = optText(json, "typeName").value_or(QString());
    auto value = json.find("typeValue");
    const long long code = value != json.end() && value->is_number_integer() ? value->get<long long>() : 2;
    m.shape = code == 0 ? CanvasShape::none : code == 1 ? CanvasShape::circle : CanvasShape::rectangle;
    return m;
}

PatternData PatternDataJsonExt::fromServerJson(const Json& json) {
    if (!json.is_object()) {
        throw JsonTypeError("a template record is not an object");
    }
    PatternData d;
    d.cloudId = optText(json, "id").value_or(QString());
    auto type = json.find("type");
    long long typeCode = 1;
    if (type != json.end() && !type->is_null()) {
        if (!type->is_number_integer()) {
            throw JsonTypeError("\"type\" is not an integer");
        }
        typeCode = type->get<long long>();
    }
    d.type = typeCode == 1 ? PatternType::share : typeCode == 2 ? PatternType::printHistory : PatternType::mine;
    d.createTimestamp = optText(json, "createTimestamp");
    d.updateTimestamp = optText(json, "updateTimestamp");
    d.templatePath = optText(json, "templatePath");
    d.imagePath = optText(json, "imagePath").value_or(QString());
    d.width = optNumber(json, "width", 0);
    d.height = optNumber(json, "height", 0);
    d.name = optText(json, "name").value_or(QString());
    auto shape = json.find("shapeType");
    if (shape == json.end() || !shape->is_number_integer()) {
        throw JsonTypeError("\"shapeType\" is required as an integer");
    }
    const long long shapeCode = shape->get<long long>();
    d.shapeType = shapeCode == 0 ? CanvasShape::none : shapeCode == 1 ? CanvasShape::circle : CanvasShape::rectangle;
    d.localId = optText(json, "localId").value_or(QString());
    d.lCreateTimestamp = optText(json, "lCreateTimestamp");
    d.lUpdateTimestamp = optText(json, "lUpdateTimestamp");
    d.lTemplatePath = optText(json, "lTemplatePath");
    d.lImagePath = optText(json, "lImagePath");
    d.deviceId = optText(json, "deviceId");
    d.commonTemplateId = optText(json, "commonTemplateId");
    return d;
}

Json CanvasInfoModelArg::putJson(const CanvasInfoData& row) {
    Json j = Json::object();
    j["type"] = canvasInfoEnterTypeCode(row.type);
    j["lUpdateTimestamp"] = textOrNull(row.lUpdateTimestamp);
    j["lCreateTimestamp"] = textOrNull(row.lCreateTimestamp);
    j["width"] = row.width;
    j["height"] = row.height;
    j["shapeType"] = shapeTypeCode(row.shapeType);
    j["name"] = row.name.toStdString();
    j["deviceId"] = GlobalParams::deviceId().toStdString();
    j["useTimestamp"] = textOrNull(row.useTimestamp);
    return j;
}

Json CanvasInfoModelArg::upDateJson(const CanvasInfoData& row) {
    bool ok = false;
    const qlonglong id = row.cloudId.trimmed().toLongLong(&ok);
    if (!ok) {
        throw std::invalid_argument("the cloud id is not an integer: " + row.cloudId.toStdString());
    }
    Json j = putJson(row);
    j["id"] = id;
    return j;
}

ServerTemplateModel ServerTemplateModel::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw JsonTypeError("a printer configuration is not an object");
    }
    return {json};
}

BasePrinterInfoTemplate ServerTemplateModel::toLocalTemplateModel() const {
    BasePrinterInfoTemplate t;
    t.dotsPerMM = saturatingCast<int>(optNumber(raw, "dotsPerMM", t.dotsPerMM));
    t.defaultDensity = saturatingCast<int>(optNumber(raw, "defaultDensity", t.defaultDensity));
    t.defaultSpeed = optNumber(raw, "defaultSpeed", t.defaultSpeed);
    return t;
}

QString ContactUsAccountRuleExt::accountType(ContactUsAccountRule rule) {
    return rule == ContactUsAccountRule::timeRange ? QStringLiteral("timeRange") : QStringLiteral("defaultTime");
}

ContactUsAccountRule ContactUsAccountRuleExt::parse(const Json& value) {
    const QString text = textForm(value);
    for (ContactUsAccountRule rule : {ContactUsAccountRule::defaultTime, ContactUsAccountRule::timeRange}) {
        if (accountType(rule) == text) {
            return rule;
        }
    }
    return ContactUsAccountRule::defaultTime;
}

std::optional<ContactUsTimeOfDay> ContactUsTimeOfDay::parse(const Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    const QStringList parts = textForm(value).split(QLatin1Char(':'));
    if (parts.size() < 2) {
        return std::nullopt;
    }
    bool okH = false;
    bool okM = false;
    const int h = parts[0].trimmed().toInt(&okH);
    const int m = parts[1].trimmed().toInt(&okM);
    int s = 0;
    if (parts.size() >= 3) {
        bool okS = false;
        s = parts[2].trimmed().toInt(&okS);
        if (!okS) {
            s = 0;
        }
    }
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) {
        return std::nullopt;
    }
    return ContactUsTimeOfDay{h, m, s};
}

QString ContactUsTimeOfDay::toString() const {
    return QStringLiteral("%1:%2:%3")
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'));
}

ContactUsAccountModel ContactUsAccountModel::fromJson(const Json& json) {
    ContactUsAccountModel m;
    if (!json.is_object()) {
        return m;
    }
    m.languageCode = firstText(json, {"languageCode", "language"});
    auto accountType = json.find("accountType");
    const Json ruleValue =
        accountType != json.end() && !accountType->is_null() ? *accountType : json.value("type", Json());
    m.rule = ContactUsAccountRuleExt::parse(ruleValue);
    m.whatsappAccount = firstText(json, {"whatsappAccount", "whatsAppAccount", "whatsapp"});
    m.emailCode = firstText(json, {"emailCode", "email", "emailAccount"});
    m.startTime = ContactUsTimeOfDay::parse(json.value("startTime", Json()));
    m.endTime = ContactUsTimeOfDay::parse(json.value("endTime", Json()));
    return m;
}

Json ContactUsAccountModel::toJson() const {
    Json j = Json::object();
    j["languageCode"] = languageCode.toStdString();
    j["accountType"] = ContactUsAccountRuleExt::accountType(rule).toStdString();
    j["whatsappAccount"] = whatsappAccount.toStdString();
    j["emailCode"] = emailCode.toStdString();
    j["startTime"] = startTime ? Json(startTime->toString().toStdString()) : Json(nullptr);
    j["endTime"] = endTime ? Json(endTime->toString().toStdString()) : Json(nullptr);
    return j;
}

ContactUsAccountModel ContactUsAccountModel::fallback(const QString& languageCode) {
    ContactUsAccountModel m;
    m.languageCode = languageCode;
    m.whatsappAccount = ServerConfig::supportWhatsapp();
    m.emailCode = ServerConfig::supportEmail();
    return m;
}

bool ContactUsTimeOfDay::isInRange(const ContactUsTimeOfDay& start, const ContactUsTimeOfDay& end) const {
    const int from = start.secondsOfDay();
    const int to = end.secondsOfDay();
    const int t = secondsOfDay();
    if (to >= from) {
        return from <= t && t < to;
    }
    return t >= from || t < to;
}

QString ContactUsAccountModel::displayWhatsapp() const {
    const QString shown = whatsappAccount.trimmed();
    return shown.isEmpty() ? ServerConfig::supportWhatsapp() : shown;
}

QString ContactUsAccountModel::displayEmail() const {
    const QString shown = emailCode.trimmed();
    return shown.isEmpty() ? ServerConfig::supportEmail() : shown;
}

bool ContactUsAccountModel::isEffectiveAt(const QDateTime& dateTime) const {
    if (rule != ContactUsAccountRule::timeRange || !startTime || !endTime) {
        return false;
    }
    const QTime local = dateTime.toLocalTime().time();
    const ContactUsTimeOfDay now{local.hour(), local.minute(), local.second()};
    return now.isInRange(*startTime, *endTime);
}

ContactUsAccountModel ContactUsAccountModel::selectDisplayAccount(const std::vector<ContactUsAccountModel>& accounts,
                                                                  const QString& languageCode,
                                                                  std::optional<QDateTime> now) {
    std::vector<const ContactUsAccountModel*> usable;
    for (const auto& account : accounts) {
        if (!account.emailCode.isEmpty() || !account.whatsappAccount.isEmpty()) {
            usable.push_back(&account);
        }
    }
    if (usable.empty()) {
        return fallback(languageCode);
    }
    const QDateTime at = now ? *now : QDateTime::currentDateTime();
    for (const auto* account : usable) {
        if (account->isEffectiveAt(at)) {
            return *account;
        }
    }
    for (const auto* account : usable) {
        if (account->rule == ContactUsAccountRule::defaultTime) {
            return *account;
        }
    }
    return *usable.front();
}

}  // namespace qp
