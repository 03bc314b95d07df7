// Identifiers.
#pragma once

#include <QString>

namespace qp::UuidKW {

// A new random version-4 UUID in its 36-character lower-case text form.
QString uuidV4();

}  // namespace qp::UuidKW
