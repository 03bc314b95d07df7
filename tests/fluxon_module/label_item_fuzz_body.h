// One fuzz input for the label item reader: arbitrary bytes, read as an outside JSON document,
// every item (or the one object) read, written, and the written form read back. A read may fail
// with an exception; it must never crash, and a written item must read back to the same written
// form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fluxon_component/values/outside_json.h"
#include "fluxon_module/canvas/draw_attribute_item.h"

namespace qp::fuzz {

// Returns false when a written item did not read back to the same written form.
inline bool readLabelItems(const uint8_t* data, size_t size) {
    const ojson document = OutsideJson::parse(std::string_view(reinterpret_cast<const char*>(data), size), false);
    if (document.is_discarded()) {
        return true;
    }
    auto one = [](const ojson& value) {
        try {
            const ojson first = DrawAttributeItem::fromJson(value).toJson();
            // Non-finite reals are written as null; after one round the form is settled.
            const ojson second = DrawAttributeItem::fromJson(ojson::parse(first.dump())).toJson();
            const ojson third = DrawAttributeItem::fromJson(ojson::parse(second.dump())).toJson();
            return second.dump() == third.dump();
        } catch (const std::exception&) {
            return true;  // a failed read is an answer, not a crash
        }
    };
    if (document.is_array()) {
        for (const auto& element : document) {
            if (!one(element)) {
                return false;
            }
        }
        return true;
    }
    return one(document);
}

}  // namespace qp::fuzz
