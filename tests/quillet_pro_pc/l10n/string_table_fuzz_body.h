// One fuzz input for the reader of the string table: arbitrary bytes read as a string file. It must
// never crash, and the table it gives keeps the file's rules: every entry has a getter, the entry
// numbers rise, no getter repeats, and a key reaches the last entry that has it.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "quillet_pro_pc/l10n/generated/app_localizations.h"

namespace qp::fuzz {

inline bool readStringTable(const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList problems;
    const StringTable table = StringTable::parse(bytes, &problems);
    const std::vector<StringTable::Entry>& entries = table.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StringTable::Entry& entry = entries[i];
        if (entry.getter.isEmpty() || (i > 0 && entry.number <= entries[i - 1].number) ||
            table.findGetter(entry.getter) != &entry) {
            return false;
        }
        const StringTable::Entry* reached = table.findKey(entry.key);
        if (reached == nullptr || reached->key != entry.key || reached < &entry) {
            return false;
        }
    }
    return true;
}

}  // namespace qp::fuzz
