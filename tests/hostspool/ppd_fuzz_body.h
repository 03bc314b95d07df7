// One fuzz input for the PPD parser: arbitrary bytes read as UTF-8 text (bad sequences replaced)
// and parsed with a few current choices. It must never crash, and what it builds must keep the
// parser's rules.
#pragma once

#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "hostspool/printer_process_commands.h"

namespace qp::fuzz {

// Returns false when the model breaks a rule: an empty choice key, a selection that is not the
// current choice, or (for texts small enough to search once per option) a default that differs
// from the plain search of the text.
inline bool parsePpd(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QHash<QString, QString> current = {{QStringLiteral("PageSize"), QStringLiteral("A4")},
                                             {QStringLiteral("Resolution"), QString()}};
    std::vector<PPDPrinterGroup> groups;
    std::vector<PPDPrinterOption> ungrouped;
    PrinterProcessCommands::parsePPDContent(text, current, groups, ungrouped);

    const bool searchEach = text.size() <= 64 * 1024;
    const auto valid = [&](const PPDPrinterOption& option) {
        const QString chosen = current.value(option.name);
        for (const PPDPrinterOptionValue& value : option.availableValues) {
            if (value.key.isEmpty() || value.isSelected != (value.key == chosen)) {
                return false;
            }
        }
        if (!chosen.isEmpty()) {
            return option.currentValue == chosen;
        }
        return !searchEach || option.currentValue == PrinterProcessCommands::findDefaultValueInPPD(text, option.name);
    };
    for (const PPDPrinterGroup& group : groups) {
        for (const PPDPrinterOption& option : group.options) {
            if (!valid(option)) {
                return false;
            }
        }
    }
    for (const PPDPrinterOption& option : ungrouped) {
        if (!valid(option)) {
            return false;
        }
    }
    return true;
}

}  // namespace qp::fuzz
