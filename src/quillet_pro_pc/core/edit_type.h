// Kind of a label item. Only the kinds the persistence code refers to are listed here; the label
// document model owns the full list.
#pragma once

namespace qp {

enum class EditType { text = 0, decal = 7 };

constexpr int editTypeCode(EditType type) { return static_cast<int>(type); }

}  // namespace qp
