#pragma once

#include <string_view>

namespace qp {

// Line dotting of a print job; a job turns dotting on only for `on`.
enum class AutoDottedType { off, on, auto_ };

constexpr std::string_view autoDottedTypeName(AutoDottedType t) {
    switch (t) {
        case AutoDottedType::off:
            return "off";
        case AutoDottedType::on:
            return "on";
        case AutoDottedType::auto_:
            return "auto";
    }
    return "off";
}

}  // namespace qp
