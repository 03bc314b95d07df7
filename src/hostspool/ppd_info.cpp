/*
 * Holds the copy-and-change operations on a printer's option tree, in which groups hold options
 * and options hold selectable values. No method alters its object: each update returns a new tree.
 * A choice passes from PPDInfo to the matching group, then to the option, and ends in the selected
 * flags of its values. Options outside any group are kept in a separate list that borrows the same
 * group logic.
 */
#include "hostspool/ppd_info.h"

#include <algorithm>
#include <iterator>

namespace qp {

PPDPrinterOptionValue PPDPrinterOptionValue::copyWith(std::optional<bool> selected) const {
    return {key, displayName, selected.value_or(isSelected)};
}

QString PPDPrinterOptionValue::toString() const {
    return QStringLiteral("PrinterOptionValue(key: %1, displayName: %2, isSelected: %3)")
        .arg(key, displayName, isSelected ? QStringLiteral("true") : QStringLiteral("false"));
}

PPDPrinterOption PPDPrinterOption::copyWith(std::optional<std::vector<PPDPrinterOptionValue>> values,
                                            std::optional<QString> current) const {
    // The initialiser is positional and follows the order of the struct's fields, not that of the
    // parameters. The current value and the selected flags are not matched up here;
    // updateOptionValue passes both.
    return {name, displayName, current ? std::move(*current) : currentValue,
            values ? std::move(*values) : availableValues, uiType};
}

QString PPDPrinterOption::toString() const {
    return QStringLiteral("PrinterOption(name: %1, displayName: %2, currentValue: %3, availableValues: %4)")
        .arg(name, displayName, currentValue, QString::number(availableValues.size()));
}

PPDPrinterGroup PPDPrinterGroup::copyWith(std::optional<std::vector<PPDPrinterOption>> newOptions) const {
    return {name, displayName, newOptions ? std::move(*newOptions) : options};
}

// Every option with this name is updated. With A4 selected and newKey "Letter", A4 is cleared,
// Letter is selected and currentValue becomes "Letter". A key that no value has clears all flags
// but still becomes currentValue.
PPDPrinterGroup PPDPrinterGroup::updateOptionValue(const QString& optionName, const QString& newKey) const {
    std::vector<PPDPrinterOption> updated;
    updated.reserve(options.size());
    for (const PPDPrinterOption& option : options) {
        if (option.name != optionName) {
            updated.push_back(option);
            continue;
        }
        std::vector<PPDPrinterOptionValue> values;
        values.reserve(option.availableValues.size());
        for (const PPDPrinterOptionValue& value : option.availableValues) {
            values.push_back(value.copyWith(value.key == newKey));
        }
        updated.push_back(option.copyWith(std::move(values), newKey));
    }
    return copyWith(std::move(updated));
}

QString PPDPrinterGroup::toString() const {
    return QStringLiteral("PrinterGroup(name: %1, displayName: %2, options: %3)")
        .arg(name, displayName, QString::number(options.size()));
}

PPDInfo PPDInfo::copyWith(std::optional<std::vector<PPDPrinterGroup>> newGroups) const {
    return {ppdPath, newGroups ? std::move(*newGroups) : groups, ungroupedOptions};
}

PPDInfo PPDInfo::updateGroupOptionValue(const QString& groupName, const QString& optionName,
                                        const QString& newKey) const {
    std::vector<PPDPrinterGroup> updated;
    updated.reserve(groups.size());
    for (const PPDPrinterGroup& group : groups) {
        // An unknown group name changes nothing, and the result is a plain copy.
        updated.push_back(group.name == groupName ? group.updateOptionValue(optionName, newKey) : group);
    }
    return copyWith(std::move(updated));
}

PPDInfo PPDInfo::updateUngroupedOptionValue(const QString& optionName, const QString& newKey) const {
    PPDInfo updated = *this;
    // A nameless temporary group lends its update logic to the loose options. The whole object is
    // copied first because copyWith has no parameter for this list.
    updated.ungroupedOptions = PPDPrinterGroup{{}, {}, ungroupedOptions}.updateOptionValue(optionName, newKey).options;
    return updated;
}

// This group is built on demand and is not stored in groups, so changes to its options go through
// updateUngroupedOptionValue. PageRegion is hidden only here and stays in ungroupedOptions; if it
// is the sole entry, the result is none.
std::optional<PPDPrinterGroup> PPDInfo::ungroupedGroup() const {
    PPDPrinterGroup group{kUngroupedGroupName.toString(), kUngroupedGroupName.toString(), {}};
    std::copy_if(ungroupedOptions.begin(), ungroupedOptions.end(), std::back_inserter(group.options),
                 [](const PPDPrinterOption& option) { return option.name != u"PageRegion"; });
    if (group.options.empty()) {
        return std::nullopt;
    }
    return group;
}

// Grouped options come first, in group order, then the loose ones. Repeated names are kept, and a
// PageRegion inside a regular group is not filtered out.
std::vector<PPDPrinterOption> PPDInfo::allOptions() const {
    std::vector<PPDPrinterOption> out;
    for (const PPDPrinterGroup& group : groups) {
        out.insert(out.end(), group.options.begin(), group.options.end());
    }
    if (const std::optional<PPDPrinterGroup> ungrouped = ungroupedGroup()) {
        out.insert(out.end(), ungrouped->options.begin(), ungrouped->options.end());
    }
    return out;
}

QString PPDInfo::toString() const {
    return QStringLiteral("PPDInfo(ppdPath: %1, groups: %2, ungroupedOptions: %3)")
        .arg(ppdPath, QString::number(groups.size()), QString::number(ungroupedOptions.size()));
}

}  // namespace qp
