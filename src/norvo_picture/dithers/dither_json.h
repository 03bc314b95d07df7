// Readers of stored algorithm configurations: strict and lenient, telling JSON integers from reals.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qp::DitherJson {

using Json = nlohmann::ordered_json;

// The config must be an object (type error otherwise).
void requireObject(const Json& config, const char* what = "config");

// Strict: present, not null, a JSON integer (int) or a JSON real (real).
int readInt(const Json& config, const char* key);
double readReal(const Json& config, const char* key);
std::string readString(const Json& config, const char* key);
bool readBool(const Json& config, const char* key);

// Lenient: absent or null gives the default; a present value of the wrong kind is still an error.
int readIntOr(const Json& config, const char* key, int fallback);
double readRealOr(const Json& config, const char* key, double fallback);
bool readBoolOr(const Json& config, const char* key, bool fallback);

// Any JSON number (integer or real), or the default when absent or null.
double readNumberOr(const Json& config, const char* key, double fallback);

// Integer of a JSON integer value (type error otherwise, or when outside int).
int intOf(const Json& value, const std::string& what);

// A list of lists of JSON integers (a kernel matrix, a palette). `key` names the whole in the type error
// ("\"key\" must be a list of lists of integers"), `item` one entry ("\"key\" item must be an integer").
std::vector<std::vector<int>> readIntTable(const Json& value, const char* key, const char* item);
Json intTableJson(const std::vector<std::vector<int>>& rows);

// The value truncated toward zero into int, NaN as 0 and out-of-range values saturated.
int truncToInt(double value);
// The value rounded to the nearest integer, halves away from zero, saturated into int.
int roundToInt(double value);

}  // namespace qp::DitherJson
