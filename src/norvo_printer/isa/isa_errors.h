#pragma once

#include <stdexcept>
#include <string>

namespace qp {

// A member that a command language does not offer.
class UnimplementedError : public std::logic_error {
  public:
    explicit UnimplementedError(const std::string& what = "UnimplementedError") : std::logic_error(what) {}
};

// Reply bytes that claim to be a number or text of a known form but are not.
class FormatException : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qp
