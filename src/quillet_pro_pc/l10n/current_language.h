// The language in force for code that needs it outside the view tree (text lookup, request headers).
#pragma once

#include <optional>

#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

// Held for the whole application; the language service sets it at start-up and on every change.
// Absent until then; readers that need a language use `valueOrDefault`, which gives English.
class CurrentLanguage {
  public:
    static std::optional<SupportedLanguage> value();
    static SupportedLanguage valueOrDefault();
    static void set(std::optional<SupportedLanguage> language);
};

}  // namespace qp
