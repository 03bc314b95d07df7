/*
 * Renders an image placement as text and hashes it over the same fields that equality compares.
 */
#include "norvo_printer/models/image_on_paper_setting.h"

#include <QHash>
#include <functional>

#include "fluxon_component/values/number_text.h"
#include "norvo_printer/printer_info_template/printer_setting.h"

namespace qp {

QString ImageOnPaperSetting::toString() const {
    // The algorithm is dereferenced unchecked, relying on the constructor having refused null.
    return QStringLiteral("ImageOnPaperSetting{offset: Offset(") + NumberText::doubleText(offset.x()) +
           QStringLiteral(", ") + NumberText::doubleText(offset.y()) + QStringLiteral("), size: Size(") +
           NumberText::doubleText(size.width()) + QStringLiteral(", ") + NumberText::doubleText(size.height()) +
           QStringLiteral("), ditherAlg: ") + ditherAlg->title() + QLatin1Char('}');
}

size_t qHash(const ImageOnPaperSetting& s, size_t seed) {
    // The shift makes order count, so swapped coordinates such as (1, 2) and (2, 1) do not cancel
    // into one hash.
    const size_t offsetHash = ::qHash(s.offset.x()) ^ (::qHash(s.offset.y()) << 1);
    const size_t sizeHash = ::qHash(s.size.width()) ^ (::qHash(s.size.height()) << 1);
    // Hashing the pointer matches equality, which asks for the same algorithm object.
    return offsetHash ^ sizeHash ^ std::hash<const void*>()(s.ditherAlg.get()) ^ seed;
}

}  // namespace qp
