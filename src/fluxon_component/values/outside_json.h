// The one way to parse a JSON document that came from outside the process: server answers, files,
// stored rows and settings, printer replies. It is nlohmann's parser with a bound on nesting:
// copying, comparing, writing and destroying a JSON value recurse once per level, so a small text of
// ten thousand brackets would otherwise overflow the stack wherever the value is used later. A
// reader may also bound the number of values. The parse takes time in proportion to the text.
#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace qp::OutsideJson {

// Objects and arrays nested deeper than this are refused like any other malformed text.
inline constexpr int kMaxDepth = 512;
// No bound on the number of values (the default of parse).
inline constexpr long long kAnyNumberOfValues = -1;

namespace detail {
struct TooDeep {};
struct TooMany {};

// nlohmann's own document builder behind a check of every event: the depth of every container as
// it starts, before anything below it is read, and the count of values as each is read. (The
// library's parse with a callback would do the same, but after every object it scans the whole
// enclosing container for values to drop, which makes an array of n objects cost n * n.)
template <typename BasicJson>
class BoundedDomBuilder {
  public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;

    BoundedDomBuilder(BasicJson& result, bool allowExceptions, long long maxValues)
        : dom_(result, allowExceptions), maxValues_(maxValues) {}

    bool null() { return value() && dom_.null(); }
    bool boolean(bool v) { return value() && dom_.boolean(v); }
    bool number_integer(number_integer_t v) { return value() && dom_.number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return value() && dom_.number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& text) { return value() && dom_.number_float(v, text); }
    bool string(string_t& v) { return value() && dom_.string(v); }
    bool binary(binary_t& v) { return value() && dom_.binary(v); }
    bool start_object(std::size_t length) { return start() && dom_.start_object(length); }
    bool key(string_t& k) { return dom_.key(k); }
    bool end_object() { return end() && dom_.end_object(); }
    bool start_array(std::size_t length) { return start() && dom_.start_array(length); }
    bool end_array() { return end() && dom_.end_array(); }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return dom_.parse_error(position, token, error);
    }
    bool isErrored() const { return dom_.is_errored(); }

  private:
    bool value() {
        if (maxValues_ >= 0 && ++values_ > maxValues_) {
            throw TooMany{};
        }
        return true;
    }
    bool start() {
        if (depth_ >= kMaxDepth) {
            throw TooDeep{};
        }
        ++depth_;
        return value();
    }
    bool end() {
        --depth_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<BasicJson> dom_;
    long long maxValues_;
    long long values_ = 0;
    int depth_ = 0;
};
}  // namespace detail

// The parsed document. Malformed text, nesting deeper than kMaxDepth, and more than `maxValues`
// values (objects, arrays, texts, numbers, ... each counted once; kAnyNumberOfValues: no bound)
// throw nlohmann's parse_error when `allowExceptions` is true and give a discarded value when it is
// false, exactly as nlohmann's own parse does for malformed text. Every value of a parsed document
// costs memory of its own beyond its text (an empty array two bytes long takes some fifty bytes), so
// a reader that takes large documents bounds their number.
template <typename BasicJson = nlohmann::ordered_json>
BasicJson parse(std::string_view text, bool allowExceptions = true, long long maxValues = kAnyNumberOfValues) {
    auto refuse = [allowExceptions](const std::string& what) {
        if (!allowExceptions) {
            return BasicJson(nlohmann::detail::value_t::discarded);
        }
        throw BasicJson::parse_error::create(116, 0, what, nullptr);
    };
    BasicJson result;
    detail::BoundedDomBuilder<BasicJson> builder(result, allowExceptions, maxValues);
    try {
        BasicJson::sax_parse(text, &builder);
    } catch (const detail::TooDeep&) {
        return refuse("objects and arrays nested deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const detail::TooMany&) {
        return refuse("more than " + std::to_string(maxValues) + " values");
    }
    if (builder.isErrored()) {
        return BasicJson(nlohmann::detail::value_t::discarded);
    }
    return result;
}

template <typename BasicJson = nlohmann::ordered_json>
BasicJson parse(const QByteArray& bytes, bool allowExceptions = true, long long maxValues = kAnyNumberOfValues) {
    return parse<BasicJson>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), allowExceptions,
                            maxValues);
}

}  // namespace qp::OutsideJson
