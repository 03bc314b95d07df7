/*
 * Reads typed values from a JSON config and throws DitherConfigTypeError, naming the key and the
 * expected kind, when one does not fit. The keyed readers share find(), which reports absent and
 * null alike as nullptr; strict readers turn that into an error and the "Or" readers into their
 * fallback. Conversions from double to int saturate instead of throwing.
 */
#include "norvo_picture/dithers/dither_json.h"

#include <climits>
#include <cmath>

#include "norvo_picture/dithers/dither_errors.h"

namespace qp::DitherJson {

namespace {

// Being noreturn, it lets callers use the checked value right after the test without an else
// branch.
[[noreturn]] void fail(const std::string& what, const char* expected) {
    throw DitherConfigTypeError("type error: " + what + " must be " + expected);
}

// The object check comes first because nlohmann's find() on a non-object just returns end(), and
// the lenient readers would then quietly give defaults. The pointer refers into `config`.
const Json* find(const Json& config, const char* key) {
    requireObject(config);
    auto it = config.find(key);
    if (it == config.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

}  // namespace

void requireObject(const Json& config, const char* what) {
    if (!config.is_object()) {
        fail(what, "an object");
    }
}

int intOf(const Json& value, const std::string& what) {
    if (!value.is_number_integer()) {
        fail(what, "an integer");
    }
    if (value.is_number_unsigned()) {
        // Compared as unsigned because 18446744073709551615 read as a signed 64-bit number would
        // become -1 and pass the range test.
        const auto v = value.get<unsigned long long>();
        if (v > static_cast<unsigned long long>(INT_MAX)) {
            fail(what, "an integer within 32 bits");
        }
        return static_cast<int>(v);
    }
    const auto v = value.get<long long>();
    if (v < INT_MIN || v > INT_MAX) {
        fail(what, "an integer within 32 bits");
    }
    return static_cast<int>(v);
}

int readInt(const Json& config, const char* key) {
    const Json* v = find(config, key);
    if (!v) {
        fail(quoted(key), "an integer");
    }
    return intOf(*v, quoted(key));
}

// nlohmann keeps integers and reals apart, so a stored 1 fails here while 1.0 passes.
double readReal(const Json& config, const char* key) {
    const Json* v = find(config, key);
    if (!v || !v->is_number_float()) {
        fail(quoted(key), "a real number");
    }
    return v->get<double>();
}

std::string readString(const Json& config, const char* key) {
    const Json* v = find(config, key);
    if (!v || !v->is_string()) {
        fail(quoted(key), "a string");
    }
    return v->get<std::string>();
}

bool readBool(const Json& config, const char* key) {
    const Json* v = find(config, key);
    if (!v || !v->is_boolean()) {
        fail(quoted(key), "a bool");
    }
    return v->get<bool>();
}

int readIntOr(const Json& config, const char* key, int fallback) {
    const Json* v = find(config, key);
    return v ? intOf(*v, quoted(key)) : fallback;
}

double readRealOr(const Json& config, const char* key, double fallback) {
    const Json* v = find(config, key);
    if (!v) {
        return fallback;
    }
    if (!v->is_number_float()) {
        fail(quoted(key), "a real number");
    }
    return v->get<double>();
}

bool readBoolOr(const Json& config, const char* key, bool fallback) {
    const Json* v = find(config, key);
    if (!v) {
        return fallback;
    }
    if (!v->is_boolean()) {
        fail(quoted(key), "a bool");
    }
    return v->get<bool>();
}

// A stored 3 gives 3.0; a bool or a string is still an error, not a reason to use the fallback.
double readNumberOr(const Json& config, const char* key, double fallback) {
    const Json* v = find(config, key);
    if (!v) {
        return fallback;
    }
    if (!v->is_number()) {
        fail(quoted(key), "a number");
    }
    return v->get<double>();
}

// Rows may be empty or differ in length; a caller that needs a rectangular table has to check that
// itself.
std::vector<std::vector<int>> readIntTable(const Json& value, const char* key, const char* item) {
    if (!value.is_array()) {
        fail(quoted(key), "a list of lists of integers");
    }
    const std::string itemName = quoted(key) + " " + item;
    std::vector<std::vector<int>> rows;
    rows.reserve(value.size());
    for (const auto& row : value) {
        if (!row.is_array()) {
            fail(quoted(key), "a list of lists of integers");
        }
        std::vector<int> r;
        r.reserve(row.size());
        for (const auto& v : row) {
            r.push_back(intOf(v, itemName));
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

Json intTableJson(const std::vector<std::vector<int>>& rows) {
    // An explicit array makes an empty table [] and not null, which readIntTable would refuse.
    Json out = Json::array();
    for (const auto& row : rows) {
        Json r = Json::array();
        for (int v : row) {
            r.push_back(v);
        }
        out.push_back(std::move(r));
    }
    return out;
}

int truncToInt(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it and for
    // values outside int.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

int roundToInt(double value) { return truncToInt(std::round(value)); }

}  // namespace qp::DitherJson
