#pragma once

#include <string_view>

namespace qp {

// Anti-wrinkle option of the image command; the print path always passes `off`.
enum class AntiWrinkleType { off, on };

constexpr std::string_view antiWrinkleTypeName(AntiWrinkleType t) { return t == AntiWrinkleType::on ? "on" : "off"; }

}  // namespace qp
