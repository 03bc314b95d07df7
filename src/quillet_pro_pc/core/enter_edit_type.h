// How a label tab was opened: a new label, a shared template, an own local template or an own cloud
// template (`share` is never used to open a tab; closing treats it like `create`). Not persisted.
#pragma once

namespace qp {

enum class EnterEditType { create, sharePattern, localMinePattern, couldMinePattern, share };

}  // namespace qp
