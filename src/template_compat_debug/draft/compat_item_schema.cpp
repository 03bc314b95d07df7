/*
 * Holds the catalogue of item kinds, builds default items from it, and reads or writes JSON values
 * by dotted path. A new item starts from the catalogue's size and a common set of keys, then takes
 * over the keys of its kind's default payload. The readers share one path walk that yields null at
 * the first missing step, so a malformed item gives none or a fallback. The item summary joins
 * both halves, catalogue labels and tolerant reads. Apart from the constant catalogue, the
 * functions keep no state between calls.
 */
#include "template_compat_debug/draft/compat_item_schema.h"

#include <QLocale>
#include <cmath>

namespace qp {

namespace {

using Json = TemplateJson;

// Text block shared by the text, Excel, code and serial number payloads. With `withColor` false
// the style has no "color" key at all, which the serial number payload uses.
Json itemTextPayload(const std::string& content, int fontSize, bool withColor = true) {
    Json style = withColor ? Json{{"color", "FF000000"}, {"fontSize", fontSize}} : Json{{"fontSize", fontSize}};
    return Json{
        {"content", content}, {"alignment", 0}, {"textStyle", std::move(style)}, {"leading", 1}, {"lineHeight", 1}};
}

// A code's content sits in "textItem" and its symbol settings in "codeItem", so kinds 1 and 2 get
// two payload keys although the catalogue row names only "codeItem".
Json codePayload(const std::string& content, int barCodeType) {
    return Json{{"textItem", itemTextPayload(content, 8)},
                {"codeItem",
                 {{"barCodeType", barCodeType},
                  {"textPosition", 0},
                  {"contentType", 0},
                  {"textAlignment", 0},
                  {"serialNumberItem", nullptr},
                  {"excelDataItem", nullptr}}}};
}

Json materialPayload(const std::string& name) {
    return Json{{"materialItem",
                 {{"id", 1}, {"name", name}, {"imagePath", ""}, {"typeId", 1}, {"width", 20.0}, {"height", 20.0}}}};
}

}  // namespace

// Built once on the first call and returned by reference. `payloadKey` is a name, not a promise
// that a new item has that key: the table row says "tableItem", but the default payload for code
// 10 is empty.
const QList<CompatEditTypeInfo>& compatEditTypes() {
    static const QList<CompatEditTypeInfo> kinds{
        {0, QStringLiteral("0 文本"), QStringLiteral("textItem"), std::nullopt, {}},
        {1, QStringLiteral("1 一维码"), QStringLiteral("codeItem"), std::pair{30.0, 10.0},
         QStringLiteral("一维码按 30×10 mm 起步，宽度不足时条码会被压缩")},
        {2, QStringLiteral("2 二维码"), QStringLiteral("codeItem"), std::pair{20.0, 20.0},
         QStringLiteral("二维码宽高强制相等，已套用 20×20 mm")},
        {3, QStringLiteral("3 流水号"), QStringLiteral("serialNumberItem"), std::nullopt, {}},
        {4, QStringLiteral("4 日期"), QStringLiteral("dateItem"), std::pair{25.0, 8.0},
         QStringLiteral("日期按 25×8 mm 起步，字号过大时会被裁剪")},
        {5, QStringLiteral("5 形状"), QStringLiteral("shapeItem"), std::nullopt, {}},
        {6, QStringLiteral("6 Excel"), QStringLiteral("textItem"), std::nullopt, {}},
        {7, QStringLiteral("7 贴纸"), QStringLiteral("materialItem"), std::nullopt, {}},
        {8, QStringLiteral("8 图片"), QStringLiteral("pictureItem"), std::nullopt, {}},
        {9, QStringLiteral("9 边框"), QStringLiteral("materialItem"), std::nullopt, {}},
        {10, QStringLiteral("10 表格"), QStringLiteral("tableItem"), std::nullopt, {}},
        {11, QStringLiteral("11 扫描框"), QStringLiteral("extraItem"), std::nullopt, {}},
        {12, QStringLiteral("12 多选框"), QStringLiteral("extraItem"), std::nullopt, {}},
        {99, QStringLiteral("99 未知类型"), QStringLiteral("extraItem"), std::nullopt, {}},
        {-1, QStringLiteral("-1 默认类型"), QString(), std::nullopt, {}},
    };
    return kinds;
}

CompatEditTypeInfo compatEditTypeInfo(int code) {
    for (const CompatEditTypeInfo& info : compatEditTypes()) {
        if (info.editType == code) {
            return info;
        }
    }
    // A code without a row still gets a usable label: 42 becomes "42 未知类型", with no default size
    // and no hint.
    return {code, QString::number(code) + QStringLiteral(" 未知类型"), QStringLiteral("extraItem"), std::nullopt, {}};
}

std::optional<QString> compatFixedSizeHint(int code) {
    const QString hint = compatEditTypeInfo(code).fixedSizeHint;
    return hint.isEmpty() ? std::nullopt : std::optional(hint);
}

// The result points into `value`, so it is valid only while that JSON lives and is not
// restructured. Keys are split at each dot, so a key that itself contains a dot can't be reached.
const TemplateJson* compatReadPath(const TemplateJson& value, const QString& path) {
    const TemplateJson* current = &value;
    for (const QString& key : path.split(QLatin1Char('.'))) {
        if (!current->is_object()) {
            return nullptr;
        }
        const auto found = current->find(key.toStdString());
        if (found == current->end()) {
            return nullptr;
        }
        current = &*found;
    }
    return current;
}

std::optional<double> compatReadNum(const TemplateJson& object, const QString& path) {
    const TemplateJson* value = compatReadPath(object, path);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        bool ok = false;
        // Parsing uses the C locale whatever the user's settings: " 12.5 " gives 12.5, while
        // "12,5" and an empty text give none.
        const double parsed = QString::fromStdString(value->get<std::string>()).trimmed().toDouble(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

// The fallback also replaces a value of another type, such as the number 1.1. An empty JSON text
// counts as present and is returned as it is.
QString compatReadString(const TemplateJson& object, const QString& path, const QString& fallback) {
    const TemplateJson* value = compatReadPath(object, path);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : fallback;
}

std::optional<bool> compatReadBool(const TemplateJson& object, const QString& path) {
    const TemplateJson* value = compatReadPath(object, path);
    return value && value->is_boolean() ? std::optional(value->get<bool>()) : std::nullopt;
}

// Parents are created even for a removal: removing "a.b" from {} leaves {"a": {}}. A none removes
// the key, whereas a JSON null is stored as a value.
void compatWritePath(TemplateJson& object, const QString& path, const std::optional<TemplateJson>& value) {
    const QStringList keys = path.split(QLatin1Char('.'));
    if (!object.is_object()) {
        object = TemplateJson::object();
    }
    TemplateJson* current = &object;
    for (qsizetype i = 0; i + 1 < keys.size(); ++i) {
        // Indexing a missing key inserts null, which the next check turns into an object, so
        // missing and mistyped parents take the same route.
        TemplateJson& next = (*current)[keys[i].toStdString()];
        if (!next.is_object()) {
            next = TemplateJson::object();
        }
        current = &next;
    }
    if (value) {
        (*current)[keys.last().toStdString()] = *value;
    } else {
        current->erase(keys.last().toStdString());
    }
}

std::optional<qint64> compatReadInt(const TemplateJson* value) {
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer()) {
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The bound lies just below 2^63 (about 9.22e18), since casting a double outside the
        // qint64 range is undefined. The cast truncates toward zero: 2.9 gives 2 and -2.9 gives
        // -2.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }
    if (value->is_string()) {
        bool ok = false;
        // Text must be a whole decimal number: "2" gives 2, but "2.0" gives none, although the
        // JSON number 2.0 gives 2.
        const qint64 parsed = QString::fromStdString(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

QString compatNumberText(double value) {
    // Whole values go through an integer because the 'g' format may switch to an exponent for
    // round numbers. Below 1e15 a double holds whole numbers exactly, so the cast loses nothing.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The keys returned here are merged into the top level of the item, so they must not reuse a
// common key such as "size" or "id", or they would replace it.
TemplateJson compatDefaultPayload(int code) {
    switch (code) {
        case 0:
        case 6: {
            Json text = itemTextPayload("TEXT", 10);
            // Only text and Excel items get these two keys; the text blocks of codes and serial
            // numbers go without them.
            text["sizeCalcMode"] = 0;
            text["textOrientation"] = 0;
            return Json{{"textItem", std::move(text)}};
        }
        case 1:
            return codePayload("1234567890", 4);
        case 2:
            return codePayload("QR-CONTENT", 0);
        case 3:
            // "startNumber" is a text while "interval" is a number.
            return Json{
                {"textItem", itemTextPayload("SN", 10, false)},
                {"serialNumberItem", {{"prefixStr", "SN"}, {"suffixStr", ""}, {"startNumber", "1"}, {"interval", 1}}}};
        case 4:
            return Json{{"dateItem",
                         {{"isRealTime", true},
                          {"showYmd", true},
                          {"showHms", false},
                          {"ymdFormat", "yyyy-MM-dd"},
                          {"hmsFormat", "HH:mm:ss"},
                          {"timeOffset", 0}}}};
        case 5:
            return Json{{"shapeItem",
                         {{"strokeWidth", 1},
                          {"shapeType", 1},
                          {"isDash", false},
                          {"dashValues", "1,1,1,1"},
                          {"roundedCorner", 0}}}};
        case 7:
            return materialPayload("贴纸素材");
        case 9:
            return materialPayload("边框素材");
        case 8:
            return Json{{"pictureItem", {{"imagePath", ""}, {"imageModel", {{"ditherAlg", nullptr}}}}}};
        default:
            return Json::object();
    }
}

TemplateJson compatNewItem(int code, const QString& id) {
    // Kinds without a size of their own start at 20×10 mm; a barcode gets 30×10 and a QR code
    // 20×20.
    const auto size = compatEditTypeInfo(code).defaultSize.value_or(std::pair{20.0, 10.0});
    Json item{{"id", id.toStdString()},
              {"editType", code},
              {"locked", false},
              {"scaleMode", 0},
              {"size", {{"width", size.first}, {"height", size.second}}},
              {"origin", {{"x", 2.0}, {"y", 2.0}}},
              {"angle", 0},
              {"color", "FF000000"},
              {"reverseWrite", false}};
    // The payload needs a named variable: items() only refers to the object, and a temporary would
    // be gone before the loop ran.
    const Json payload = compatDefaultPayload(code);
    for (const auto& [key, value] : payload.items()) {
        item[key] = value;
    }
    return item;
}

QString compatItemSummary(const TemplateJson& item) {
    // A missing or unreadable "editType" counts as 0, so such an item is labelled as text.
    const qint64 code = compatReadInt(compatReadPath(item, QStringLiteral("editType"))).value_or(0);
    // The range is checked before narrowing to int; otherwise 4294967296 could wrap to 0 and be
    // shown as text.
    const bool knownWidth = code >= INT_MIN && code <= INT_MAX;
    const QString kind = knownWidth ? compatEditTypeInfo(static_cast<int>(code)).label
                                    : QString::number(code) + QStringLiteral(" 未知类型");
    const auto w = compatReadNum(item, QStringLiteral("size.width"));
    const auto h = compatReadNum(item, QStringLiteral("size.height"));
    const auto x = compatReadNum(item, QStringLiteral("origin.x"));
    const auto y = compatReadNum(item, QStringLiteral("origin.y"));
    // One unreadable side replaces the whole size, and the position works the same way. A new text
    // item reads "0 文本 · 20×10mm · (2, 2)".
    const QString size = w && h
                             ? compatNumberText(*w) + QStringLiteral("×") + compatNumberText(*h) + QStringLiteral("mm")
                             : QStringLiteral("尺寸?");
    const QString position = x && y ? QStringLiteral("(") + compatNumberText(*x) + QStringLiteral(", ") +
                                          compatNumberText(*y) + QStringLiteral(")")
                                    : QStringLiteral("位置?");
    return kind + QStringLiteral(" · ") + size + QStringLiteral(" · ") + position;
}

}  // namespace qp
