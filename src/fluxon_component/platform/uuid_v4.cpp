#include "fluxon_component/platform/uuid_v4.h"

#include <QUuid>

namespace qp {

QString generateUuidV4() {
    // Qt draws version-4 UUIDs from QRandomGenerator::system(), the system's cryptographic source.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace qp
