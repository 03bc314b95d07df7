/*
 * Keeps the language in force in one process-wide atomic integer, so threads can read and replace
 * it without a lock.
 */
#include "quillet_pro_pc/l10n/current_language.h"

#include <atomic>

namespace qp {

namespace {

// Must differ from the value of each language, or that language would read as absent.
constexpr int kNone = -1;
std::atomic<int> g_current{kNone};

}  // namespace

std::optional<SupportedLanguage> CurrentLanguage::value() {
    const int current = g_current.load(std::memory_order_acquire);
    if (current == kNone) {
        return std::nullopt;
    }
    return static_cast<SupportedLanguage>(current);
}

SupportedLanguage CurrentLanguage::valueOrDefault() { return value().value_or(kDefaultLanguage); }

void CurrentLanguage::set(std::optional<SupportedLanguage> language) {
    g_current.store(language ? static_cast<int>(*language) : kNone, std::memory_order_release);
}

}  // namespace qp
