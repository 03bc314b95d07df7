/*
 * Converts a print queue to and from a JSON object, strictly for the two keys it knows. Other keys
 * are ignored when reading, so they are lost if the result is written out again.
 */
#include "hostspool/system_profiler_model.h"

#include "fluxon_component/format_exception.h"

namespace qp {

SystemProfilerModel SystemProfilerModel::fromJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) {
        throw FormatException("a system printer is not a JSON object");
    }
    const auto text = [&json](const char* key) {
        const auto it = json.find(key);
        // The end test must come first, because a missing key gives an iterator that must not be
        // dereferenced.
        if (it == json.end() || !it->is_string()) {
            throw FormatException(std::string("system printer \"") + key + "\" is missing or not a text");
        }
        return QString::fromStdString(it->get<std::string>());
    };
    return {text("_name"), text("uri")};
}

nlohmann::ordered_json SystemProfilerModel::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["_name"] = name.toStdString();
    json["uri"] = uri.toStdString();
    return json;
}

}  // namespace qp
