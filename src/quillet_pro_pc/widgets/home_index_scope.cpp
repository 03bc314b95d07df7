/*
 * Wraps one page widget in a zero-margin layout and carries a flag that widgets inside the page
 * find by walking up their parent chain.
 */
#include "quillet_pro_pc/widgets/home_index_scope.h"

#include <QVBoxLayout>
#include <stdexcept>

namespace qp {

HomeIndexScope::HomeIndexScope(QWidget* page, bool active, QWidget* parent)
    : QWidget(parent), page_(page), active_(active) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

void HomeIndexScope::setActive(bool active) {
    if (active == active_) {
        return;
    }
    // Stored before the signal, so a slot that calls isActive() already sees the new value.
    active_ = active;
    emit activeChanged(active);
}

HomeIndexScope* HomeIndexScope::of(const QWidget* context) {
    // The walk starts at the context itself, so a scope passed in finds itself, and a null context
    // gives null.
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* scope = qobject_cast<HomeIndexScope*>(const_cast<QWidget*>(w))) {
            return scope;
        }
    }
    return nullptr;
}

bool HomeIndexScope::ofActive(const QWidget* context) {
    HomeIndexScope* scope = of(context);
    if (!scope) {
        throw std::logic_error("HomeIndexScope.ofActive called outside a home page");
    }
    return scope->isActive();
}

}  // namespace qp
