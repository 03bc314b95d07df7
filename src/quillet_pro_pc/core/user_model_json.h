// Readers and writers shared by the account records: strict types, required and optional keys, and
// the "Name{field: value, …}" text form.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace qp::model_json {

// Throws unless the value is an object.
const nlohmann::ordered_json& objectOf(const nlohmann::ordered_json& json, const char* model);
// A missing or null key is absent, or throws when required; a value of another type throws.
std::optional<QString> text(const nlohmann::ordered_json& json, const char* key, bool required = false);
// Any JSON number, the fraction dropped.
std::optional<long long> integer(const nlohmann::ordered_json& json, const char* key, bool required = false);
std::optional<bool> boolean(const nlohmann::ordered_json& json, const char* key, bool required = false);

nlohmann::ordered_json jsonOf(const std::optional<QString>& value);
// The value, or "null".
QString textOf(const std::optional<QString>& value);
QString textForm(const char* model, const std::vector<std::pair<const char*, QString>>& fields);

}  // namespace qp::model_json
