// The one way to parse a JSON document that came from outside the process: server answers, files,
// stored rows and settings, printer replies. It is nlohmann's parser with a bound on nesting:
// copying, comparing, writing and destroying a JSON value recurse once per level, so a small text of
// ten thousand brackets would otherwise overflow the stack wherever the value is used later.
#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace qp::OutsideJson {

// Objects and arrays nested deeper than this are refused like any other malformed text.
inline constexpr int kMaxDepth = 512;

namespace detail {
struct TooDeep {};
}  // namespace detail

// The parsed document. Malformed text, and nesting deeper than kMaxDepth, throw nlohmann's
// parse_error when `allowExceptions` is true and give a discarded value when it is false, exactly as
// nlohmann's own parse does for malformed text.
template <typename BasicJson = nlohmann::ordered_json>
BasicJson parse(std::string_view text, bool allowExceptions = true) {
    // The callback sees the depth of every container as it starts, before anything below it is read.
    const typename BasicJson::parser_callback_t limit = [](int depth, nlohmann::detail::parse_event_t event,
                                                           BasicJson&) {
        if (depth >= kMaxDepth && (event == nlohmann::detail::parse_event_t::object_start ||
                                   event == nlohmann::detail::parse_event_t::array_start)) {
            throw detail::TooDeep{};
        }
        return true;
    };
    try {
        return BasicJson::parse(text, limit, allowExceptions);
    } catch (const detail::TooDeep&) {
        if (!allowExceptions) {
            return BasicJson(nlohmann::detail::value_t::discarded);
        }
        throw BasicJson::parse_error::create(
            116, 0, "objects and arrays nested deeper than " + std::to_string(kMaxDepth) + " levels", nullptr);
    }
}

template <typename BasicJson = nlohmann::ordered_json>
BasicJson parse(const QByteArray& bytes, bool allowExceptions = true) {
    return parse<BasicJson>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), allowExceptions);
}

}  // namespace qp::OutsideJson
