// Random (version 4) UUIDs from the system's cryptographic random source.
#pragma once

#include <QString>

namespace qp {

// A new version-4 UUID (RFC 4122) in its 36-character lower-case text form.
QString generateUuidV4();

}  // namespace qp
