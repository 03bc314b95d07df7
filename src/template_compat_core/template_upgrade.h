// Steps between the inspection and the typed parse of a template document: the rotation upgrade of
// documents written before format 1.1.0, and the coercion of loosely typed values.
#pragma once

#include "template_compat_core/template_compat.h"

namespace qp {

struct TemplateUpgradeResult {
    TemplateJson document;
    // False when nothing needed migrating: the document is the input, unchanged.
    bool migrated = false;
};

namespace TemplateUpgrade {
// Older writers stored a rotated item as the axis-aligned box around it; format 1.1.0 stores the
// item's own box with the rotation in quarter turns. Documents before 1.1.0 not written by zom are
// migrated item by item and stamped 1.1.0. The policy does not influence the result. A document
// handed over by move is upgraded in place, without a second copy of a large document.
TemplateUpgradeResult upgrade(TemplateJson document, const TemplateVersionPolicy& policy);
// The migration of one item map.
TemplateJson migrateItem(TemplateJson item);
}  // namespace TemplateUpgrade

namespace TemplateCompatNormalize {
// A copy with numbers under the text keys turned into text, and sizes, origins and angles of the
// canvas and the items coerced to reals where they parse (in place when the document is moved in).
TemplateJson forParse(TemplateJson document);
}  // namespace TemplateCompatNormalize

}  // namespace qp
