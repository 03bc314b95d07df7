// One adjustable parameter of a dithering algorithm, as the sliders show it.
#pragma once

#include <QString>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace qp {

struct DitherParams {
    QString name;  // display text
    QString key;   // identifier, unique within one algorithm
    double maxValue = 0;
    double minValue = 0;
    double defaultValue = 0;
    double currentValue = 0;
    std::optional<double> step;  // absent: sliders step by 1

    // A record equal to this one except for the current value.
    DitherParams copyWith(double newCurrentValue) const;

    // {"name", "key", "maxValue", "minValue", "defaultValue", "currentValue", "step"}; "step" null when absent.
    nlohmann::ordered_json toJson() const;

    // "DitherParams{name: …, key: …, maxValue: 99.0, …}" (the step is not printed).
    QString toString() const;

    // Exclusive-or of the hashes of the seven fields.
    std::size_t hash() const;

    // Field-wise; doubles exactly (a NaN is never equal), absent steps equal each other only.
    bool operator==(const DitherParams&) const = default;
};

using DitherParamsList = std::vector<DitherParams>;

}  // namespace qp
