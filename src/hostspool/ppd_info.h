// The settable options of a print queue as its PPD file describes them: groups of options, each
// with its choices and current choice. Immutable values; updates build new objects.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace qp {

// One choice of an option.
struct PPDPrinterOptionValue {
    QString key;          // choice keyword, never empty
    QString displayName;  // translation text, or the key
    bool isSelected = false;

    PPDPrinterOptionValue copyWith(std::optional<bool> isSelected = std::nullopt) const;
    QString toString() const;
    friend bool operator==(const PPDPrinterOptionValue&, const PPDPrinterOptionValue&) = default;
};

// One option (PageSize, Resolution, ...).
struct PPDPrinterOption {
    QString name;
    QString displayName;
    // The queue's current choice, else the PPD default, else empty.
    QString currentValue;
    std::vector<PPDPrinterOptionValue> availableValues;
    // PickOne, PickMany, Boolean, ... as written in the PPD.
    std::optional<QString> uiType;

    PPDPrinterOption copyWith(std::optional<std::vector<PPDPrinterOptionValue>> availableValues = std::nullopt,
                              std::optional<QString> currentValue = std::nullopt) const;
    QString toString() const;
    friend bool operator==(const PPDPrinterOption&, const PPDPrinterOption&) = default;
};

// A group of options (*OpenGroup ... *CloseGroup).
struct PPDPrinterGroup {
    QString name;
    QString displayName;
    std::vector<PPDPrinterOption> options;

    PPDPrinterGroup copyWith(std::optional<std::vector<PPDPrinterOption>> options = std::nullopt) const;
    // Every option named `optionName` takes `newKey` as its current value, and exactly its choices
    // with that key are selected. The key is not checked against the choices.
    PPDPrinterGroup updateOptionValue(const QString& optionName, const QString& newKey) const;
    QString toString() const;
    friend bool operator==(const PPDPrinterGroup&, const PPDPrinterGroup&) = default;
};

// The options of one queue's PPD file.
struct PPDInfo {
    // The name and title under which CUPS's own tools show the options a PPD puts outside every
    // group (the driverless queues' PPDs put all of them there).
    static constexpr QStringView kUngroupedGroupName = u"General";

    QString ppdPath;
    std::vector<PPDPrinterGroup> groups;
    std::vector<PPDPrinterOption> ungroupedOptions;

    PPDInfo copyWith(std::optional<std::vector<PPDPrinterGroup>> groups = std::nullopt) const;
    // Every group named `groupName` gets `updateOptionValue(optionName, newKey)`; the other groups
    // and the ungrouped options stay as they are. Names compare exactly.
    PPDInfo updateGroupOptionValue(const QString& groupName, const QString& optionName, const QString& newKey) const;
    // The same for the options outside every group; the groups stay as they are.
    PPDInfo updateUngroupedOptionValue(const QString& optionName, const QString& newKey) const;
    // The ungrouped options CUPS's own tools offer, as one group of their own named and titled
    // kUngroupedGroupName; none when there are none. They leave out PageRegion, which CUPS sets
    // from PageSize.
    std::optional<PPDPrinterGroup> ungroupedGroup() const;
    // Every option a job is given: those of the groups in order, then the ungrouped ones CUPS's
    // tools offer.
    std::vector<PPDPrinterOption> allOptions() const;
    QString toString() const;
    friend bool operator==(const PPDInfo&, const PPDInfo&) = default;
};

}  // namespace qp
