/*
 * Resolves a debug tile's subtitle and runs its tap; with neither callback set, a tap does
 * nothing.
 */
#include "debug_kit/debug_action.h"

namespace qp {

std::optional<QString> DebugAction::resolvedSubtitle() const {
    if (subtitleBuilder) {
        return subtitleBuilder();
    }
    return subtitle;
}

void DebugAction::trigger(QWidget* context) const {
    if (onTapWithContext) {
        onTapWithContext(context);
    } else if (onTap) {
        onTap();
    }
}

}  // namespace qp
