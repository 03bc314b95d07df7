// Process-wide replaceable functions (seams between layers, the platform's answers that tests stand in
// for) kept in the DependencyContainer, so that the container's one `reset` returns all of them to
// their defaults.
//
//     struct ConnectivityCheckerHook : ContainerHook<QList<ConnectivityKind>()> {};
//     containerHook<ConnectivityCheckerHook>() = [] { return QList<ConnectivityKind>{}; };  // replace
//     if (const auto& check = containerHook<ConnectivityCheckerHook>()) { check(); }         // call
//
// A hook type may give a default with `static Function makeDefault()`; without one it starts empty.
// UI thread only, like the container.
#pragma once

#include <functional>
#include <memory>

#include "fluxon_component/async/dependency_container.h"

namespace qp {

template <typename Signature>
struct ContainerHook {
    using Function = std::function<Signature>;
    Function function;
};

// The function of the hook type `Hook` (derived from ContainerHook), registered with its default on
// first use. The reference is valid until the container is reset.
template <typename Hook>
typename Hook::Function& containerHook() {
    auto hook = DependencyContainer::instance().putIfAbsent<Hook>({}, [] {
        auto made = std::make_shared<Hook>();
        if constexpr (requires { Hook::makeDefault(); }) {
            made->function = Hook::makeDefault();
        }
        return made;
    });
    return hook->function;
}

}  // namespace qp
