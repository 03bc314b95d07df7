/*
 * Holds the type-erased storage behind the typed templates of the header: an ordered map from type
 * and tag to an entry with the object and its close function. Only shared pointers to void pass
 * through here, and the templates cast them back.
 */
#include "fluxon_component/async/dependency_container.h"

#include <map>

namespace qp {

struct DependencyContainer::Impl {
    std::map<std::pair<std::type_index, QString>, Entry> entries;
};

DependencyContainer::DependencyContainer() : d_(std::make_unique<Impl>()) {}

DependencyContainer::~DependencyContainer() = default;

DependencyContainer& DependencyContainer::instance() {
    static DependencyContainer container;
    return container;
}

std::shared_ptr<void> DependencyContainer::findRaw(std::type_index type, const QString& tag) const {
    auto it = d_->entries.find({type, tag});
    return it == d_->entries.end() ? nullptr : it->second.object;
}

void DependencyContainer::insertRaw(std::type_index type, const QString& tag, Entry entry) {
    d_->entries.insert_or_assign({type, tag}, std::move(entry));
}

std::optional<DependencyContainer::Entry> DependencyContainer::takeRaw(std::type_index type, const QString& tag) {
    auto it = d_->entries.find({type, tag});
    if (it == d_->entries.end()) {
        return std::nullopt;
    }
    // Moved out before the erase, so the caller owns the object while its close step runs and a
    // lookup during that step no longer finds it.
    Entry entry = std::move(it->second);
    d_->entries.erase(it);
    return entry;
}

void DependencyContainer::reset() { d_->entries.clear(); }

int DependencyContainer::size() const { return static_cast<int>(d_->entries.size()); }

}  // namespace qp
