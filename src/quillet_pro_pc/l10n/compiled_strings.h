// The string table as compiled into the application at build time (cmake/compile_strings.py writes it from
// l10n/strings.json): every key, getter and text in UTF-16, one after another and each followed by a zero, in
// one array, and the place of each in it. StringTable::instance() reads its texts from here in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qp::compiled_strings {

// A text of kText: where it starts and how many UTF-16 units it has (the zero after it not counted).
struct Span {
    std::uint32_t offset;
    std::uint32_t length;
};

extern const char16_t kText[];
// The language columns of the file (its codes, such as "zh_TW"), in the order of each entry's texts.
extern const char* const kColumns[];
extern const std::size_t kColumnCount;
extern const std::size_t kEntryCount;
extern const int kNumbers[];
// Per entry: its key, its getter, then one text per column.
extern const Span kSpans[];

}  // namespace qp::compiled_strings
