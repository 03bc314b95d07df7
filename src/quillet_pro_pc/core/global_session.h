// The parts of the global parameters that follow the signed-in user and the display unit: the
// identity sent to the server and the unit in force. The user and unit state holders install their
// sources once the root view exists.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

class GlobalSession {
  public:
    // The current user's uuid when a user is known, else the device identifier captured at start-up.
    static QString uuid();
    // The unit of the unit state holder; millimetres when there is none.
    static SupportedUnit currentUnit();

    // Sources; an empty function restores the default (the stored current user; no unit holder).
    static void setUserUuidSource(std::function<std::optional<QString>()> source);
    static void setUnitSource(std::function<SupportedUnit()> source);
};

}  // namespace qp
