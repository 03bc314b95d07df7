// How a label tab was opened: a new label, a shared template, an own local template or an own cloud
// template (`share` is never used to open a tab; closing treats it like `create`). Not persisted.
#pragma once

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class EnterEditType { create, sharePattern, localMinePattern, couldMinePattern, share };
inline constexpr EnumTable<EnterEditType, 5> kEnterEditTypeTable{
    "EnterEditType",
    {{{EnterEditType::create, "create", 0},
      {EnterEditType::sharePattern, "sharePattern", 1},
      {EnterEditType::localMinePattern, "localMinePattern", 2},
      {EnterEditType::couldMinePattern, "couldMinePattern", 3},
      {EnterEditType::share, "share", 4}}}};

}  // namespace qp
