/*
 * Hands out random UUID texts by forwarding to the platform generator.
 */
#include "fluxon_component/extensions/kw_uuid.h"

#include "fluxon_component/platform/uuid_v4.h"

namespace qp {

QString UuidKW::uuidV4() { return generateUuidV4(); }

}  // namespace qp
