// The colour text of label JSON: 8 upper-case hex digits, alpha first (ARGB), no "#".
#pragma once

#include <QColor>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace qp {

namespace ColorJson {

// The colour of a colour text: trimmed, one leading "#" dropped, 6 hex digits get alpha FF,
// 8 hex digits are ARGB; anything else (other lengths, non-hex digits, not a text) is no colour.
std::optional<QColor> fromCallNull(const nlohmann::ordered_json& value);
std::optional<QColor> fromText(const QString& text);
// As fromCallNull, no colour becoming transparent (ARGB 0).
QColor from(const nlohmann::ordered_json& value);
// The colour text; an absent colour is written as white.
QString to(const std::optional<QColor>& color);
}  // namespace ColorJson

}  // namespace qp
