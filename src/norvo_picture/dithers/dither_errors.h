// Errors of the dithering catalogue and its stored form.
#pragma once

#include <stdexcept>
#include <string>

namespace qp {

// A stored type value or an algorithm class that the catalogue does not know:
// "unknown dither type: " followed by the value or the class name.
class UnknownDitherTypeError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A stored configuration key missing or of the wrong JSON kind.
class DitherConfigTypeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qp
