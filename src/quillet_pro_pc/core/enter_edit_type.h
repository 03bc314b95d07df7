// How a label editor was entered: a new label, an own local template, an own cloud template or a
// shared template.
#pragma once

namespace qp {

enum class EnterEditType { create, local, cloud, share };

}  // namespace qp
