// What the gesture kit's views present to assistive technology: the repeat button as a button
// with a tap and (while enabled) a long-press action, the switch as a toggle.
#pragma once

namespace qp {

// Installs the accessibility factory of the kit once; views of the kit call it when made.
void installKitAccessibility();

}  // namespace qp
