#pragma once

#include <stdexcept>
#include <string>

#include "fluxon_component/format_exception.h"

namespace qp {

// A member that a command language does not offer.
class UnimplementedError : public std::logic_error {
  public:
    explicit UnimplementedError(const std::string& what = "UnimplementedError") : std::logic_error(what) {}
};

// Reply bytes that claim to be a number or text of a known form but are not raise FormatException.

}  // namespace qp
