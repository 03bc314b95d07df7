/*
 * Decides by the end of a path whether it belongs to a kind, and gives kinds their text form.
 */
#include "fluxon_component/drop/drop_item_type.h"

namespace qp {

bool matchesPath(DropItemType type, const QString& path) {
    const auto extensions = extensionsOf(type);
    if (extensions.empty()) {
        return false;
    }
    // The extension lists are lower case, so "A.PDF" must become "a.pdf" to match.
    const QString lower = path.toLower();
    for (const std::string_view extension : extensions) {
        if (lower.endsWith(QLatin1StringView(extension.data(), qsizetype(extension.size())))) {
            return true;
        }
    }
    return false;
}

QString toString(DropItemType type) { return kDropItemTypeTable.toString(type); }

}  // namespace qp
