// The item kinds the lab knows, their default JSON, and path access into JSON objects ("size.width").
// Everything is plain JSON data; reads through values that are not objects give none.
#pragma once

#include <QString>
#include <optional>

#include "template_compat_core/template_compat.h"

namespace qp {

struct CompatEditTypeInfo {
    int editType = 0;
    QString label;
    QString payloadKey;                                    // empty for the default kind
    std::optional<std::pair<double, double>> defaultSize;  // width, height in mm
    QString fixedSizeHint;
};

// The known kinds in the lab's order (0 to 12, 99, -1).
const QList<CompatEditTypeInfo>& compatEditTypes();
// The known kind's row; for another code "<code> 未知类型" with payload key "extraItem".
CompatEditTypeInfo compatEditTypeInfo(int code);
std::optional<QString> compatFixedSizeHint(int code);

// The value at the path, or null as soon as a step is not a JSON object or lacks the key.
const TemplateJson* compatReadPath(const TemplateJson& value, const QString& path);
// A number as a real; a text trimmed and parsed as a decimal number; none otherwise.
std::optional<double> compatReadNum(const TemplateJson& object, const QString& path);
QString compatReadString(const TemplateJson& object, const QString& path, const QString& fallback = {});
std::optional<bool> compatReadBool(const TemplateJson& object, const QString& path);
// Walks the keys but the last, turning any value that is not an object into an empty object, then
// sets the last key, or removes it when `value` is none.
void compatWritePath(TemplateJson& object, const QString& path, const std::optional<TemplateJson>& value);
// An integer unchanged, another number truncated, a text trimmed and parsed; none otherwise.
std::optional<qint64> compatReadInt(const TemplateJson* value);

// A whole number without decimals (20), another in its shortest decimal form (20.5).
QString compatNumberText(double value);

TemplateJson compatNewItem(int code, const QString& id);
// The kind-specific keys of a new item (an empty object for kinds without a payload).
TemplateJson compatDefaultPayload(int code);
// "<kind label> · <w>×<h>mm · (<x>, <y>)", with "尺寸?" or "位置?" for values that are not numbers.
QString compatItemSummary(const TemplateJson& item);

}  // namespace qp
