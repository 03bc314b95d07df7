// The server's JSON envelope {"code", "msg", "version", "data"} as the services receive it, and the
// paged request and answer records.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "fluxon_component/values/json_read.h"
#include "fluxon_component/values/saturating_cast.h"

namespace qp {

using Json = nlohmann::ordered_json;

// Turns the envelope's "data" into the caller's type; may throw (the client reports it as code -1).
template <typename T>
using JsonConverter = std::function<T(const Json&)>;

namespace json_read {
// The kind names used in type errors.
inline const char* kindName(const Json& v) { return v.type_name(); }

inline std::optional<std::int64_t> optionalInt(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_number_integer()) {
        throw JsonTypeError(std::string("type '") + kindName(*it) + "' is not a subtype of type 'int' for \"" + key +
                            "\"");
    }
    return saturatingIntOf<std::int64_t>(*it);
}

inline std::int64_t requiredInt(const Json& object, const char* key) {
    auto value = optionalInt(object, key);
    if (!value) {
        throw JsonTypeError(std::string("missing integer \"") + key + "\"");
    }
    return *value;
}

inline std::optional<QString> optionalString(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        throw JsonTypeError(std::string("type '") + kindName(*it) + "' is not a subtype of type 'String' for \"" + key +
                            "\"");
    }
    return QString::fromStdString(it->get<std::string>());
}
}  // namespace json_read

template <typename T>
struct ApiResponse {
    bool success = false;
    int code = -1;
    std::optional<QString> msg;
    std::optional<QString> version;
    std::optional<T> data;

    // code = "code" (-1 when absent; must be an integer); success = code is 200; msg and version as
    // sent; data = the converter applied to "data" when both are present, else "data" itself (for a
    // JSON result type). The converter runs whatever the code.
    static ApiResponse fromJson(const Json& json, const JsonConverter<T>& converter = {}) {
        ApiResponse r;
        r.code = saturatingCast<int>(json_read::optionalInt(json, "code").value_or(-1));
        r.success = r.code == 200;
        r.msg = json_read::optionalString(json, "msg");
        r.version = json_read::optionalString(json, "version");
        auto it = json.find("data");
        if (it != json.end() && !it->is_null()) {
            if (converter) {
                r.data = converter(*it);
            } else if constexpr (std::is_same_v<T, Json>) {
                r.data = *it;
            } else {
                throw JsonTypeError(std::string("type '") + it->type_name() + "' of \"data\" needs a converter");
            }
        }
        return r;
    }

    static ApiResponse successWith(std::optional<T> data, int code = 200) {
        ApiResponse r;
        r.success = true;
        r.code = code;
        r.msg = QStringLiteral("Success");
        r.data = std::move(data);
        return r;
    }

    // An unsuccessful answer that keeps another answer's code, msg and version.
    template <typename U>
    static ApiResponse failureFrom(const ApiResponse<U>& other) {
        ApiResponse r;
        r.success = false;
        r.code = other.code;
        r.msg = other.msg;
        r.version = other.version;
        return r;
    }

    // {"code", "msg", "version", "data"}; `dataToJson` writes the data (JSON data as is).
    Json toJson(const std::function<Json(const T&)>& dataToJson = {}) const {
        Json j = Json::object();
        j["code"] = code;
        j["msg"] = msg ? Json(msg->toStdString()) : Json(nullptr);
        j["version"] = version ? Json(version->toStdString()) : Json(nullptr);
        if (!data) {
            j["data"] = nullptr;
        } else if (dataToJson) {
            j["data"] = dataToJson(*data);
        } else if constexpr (std::is_same_v<T, Json>) {
            j["data"] = *data;
        } else {
            j["data"] = nullptr;
        }
        return j;
    }

    // "ApiResponse(success: <b>, code: <c>, msg: <m>, data: <d>)"
    QString toString(const std::function<QString(const T&)>& dataText = {}) const {
        QString d = QStringLiteral("null");
        if (data) {
            if (dataText) {
                d = dataText(*data);
            } else if constexpr (std::is_same_v<T, Json>) {
                d = QString::fromStdString(data->dump());
            } else if constexpr (std::is_same_v<T, QString>) {
                d = *data;
            }
        }
        return QStringLiteral("ApiResponse(success: %1, code: %2, msg: %3, data: %4)")
            .arg(success ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(code)
            .arg(msg ? *msg : QStringLiteral("null"), d);
    }
};

// A page request: sent as the query parameters "pageNum" and "pageSize".
struct PageSizeModel {
    int pageNum = 1;
    int pageSize = 20;

    bool operator==(const PageSizeModel&) const = default;
    std::vector<std::pair<QString, QString>> putJson() const {
        return {{QStringLiteral("pageNum"), QString::number(pageNum)},
                {QStringLiteral("pageSize"), QString::number(pageSize)}};
    }
};

// A page of an answer: {"records", "total", "size", "current", "pages"}; the four counts must be
// integers when present.
template <typename R>
struct ResponsePageDataModel {
    std::vector<R> records;
    int current = 1;
    int pages = 1;
    int total = 0;
    int size = 0;

    static ResponsePageDataModel fromJson(const Json& json, const std::function<R(const Json&)>& record) {
        if (!json.is_object()) {
            throw JsonTypeError(std::string("type '") + json.type_name() + "' is not a page object");
        }
        ResponsePageDataModel page;
        page.total = saturatingCast<int>(json_read::optionalInt(json, "total").value_or(0));
        page.size = saturatingCast<int>(json_read::optionalInt(json, "size").value_or(0));
        page.current = saturatingCast<int>(json_read::optionalInt(json, "current").value_or(1));
        page.pages = saturatingCast<int>(json_read::optionalInt(json, "pages").value_or(1));
        auto it = json.find("records");
        if (it != json.end() && !it->is_null()) {
            if (!it->is_array()) {
                throw JsonTypeError("\"records\" is not a list");
            }
            for (const Json& item : *it) {
                page.records.push_back(record(item));
            }
        }
        return page;
    }
};

}  // namespace qp
