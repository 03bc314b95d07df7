/*
 * Converts label elements to and from JSON and debug text, tests whether they fit their kind,
 * builds new ones and fills in missing text locales. Data comes in through
 * DrawAttributeItem::fromJson, which hands each payload to its own type, and goes out through
 * toJson. The predicates check the editType together with the payloads that kind needs, so code
 * that has passed one may dereference those payloads. The locale functions are layered from style
 * to text item to label item to list, and an empty result passes upwards to mean that nothing
 * changed.
 */
#include "fluxon_module/canvas/draw_attribute_item.h"

#include "fluxon_component/extensions/kw_color.h"
#include "fluxon_component/extensions/kw_uuid.h"
#include "fluxon_component/values/number_text.h"
#include "fluxon_module/canvas/enum_json.h"

namespace qp {

namespace {

// Builds a payload only when the key yields an object; otherwise the item simply lacks it. A
// failure inside T::fromJson is not caught here, so it aborts the reading of the whole item.
template <typename T>
std::optional<T> readPayload(const ojson& map, const char* key) {
    if (const ojson* v = LabelJson::readObjectOpt(map, key)) {
        return T::fromJson(*v);
    }
    return std::nullopt;
}

// An absent payload becomes a JSON null rather than a dropped key, which keeps the key set of the
// output the same for every kind of item.
template <typename P>
ojson payloadJson(const P& p) {
    return p ? p->toJson() : ojson();
}

template <typename P>
QString payloadText(const P& p) {
    return p ? p->toString() : QStringLiteral("null");
}

const char* boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

// A missing or non-integer value and a code unknown to the table both end as text, so an
// unfamiliar kind does not make an item unreadable. Such an item then passes isRealText only if it
// also carries a textItem.
EditType EditTypeJson::from(const ojson* value) {
    const auto code = EnumJson::integerCode(value);
    return code ? kEditTypeTable.fromCode(*code, EditType::text) : EditType::text;
}

DrawAttributeItem DrawAttributeItem::fromJson(const ojson& map) {
    if (!map.is_object()) {
        throw JsonTypeError("item", "Map<String, dynamic>", map);
    }
    DrawAttributeItem item;
    item.id = StringIDJson::fromJson(LabelJson::find(map, "id"));
    item.editType = EditTypeJson::from(LabelJson::find(map, "editType"));
    // These defaults matter for a round trip: toJson leaves out isShow and selected, so a hidden,
    // selected item that is written and read back comes out shown and unselected.
    item.isShow = LabelJson::readBool(map, "isShow", true);
    item.selected = LabelJson::readBool(map, "selected", false);
    item.locked = LabelJson::readBool(map, "locked", false);
    item.scaleMode = EnumJson::fromNumber(kScaleModeTable, map, "scaleMode", ScaleMode::nonEqual);
    // A missing size, origin or color is passed on as JSON null, so the fallback value is chosen
    // by the codec and not here.
    const ojson* size = LabelJson::find(map, "size");
    item.size = SizeJson::from(size ? *size : ojson());
    const ojson* origin = LabelJson::find(map, "origin");
    item.origin = OffsetJson::from(origin ? *origin : ojson());
    item.angle = LabelJson::readNum(map, "angle", 0);
    const ojson* color = LabelJson::find(map, "color");
    item.color = ColorJson::from(color ? *color : ojson());
    item.reverseWrite = LabelJson::readBool(map, "reverseWrite", false);
    // Payloads are read whatever the editType is, and nothing checks that the two match. That test
    // is left to the DrawAttributesItemArg predicates.
    item.textItem = readPayload<VEKTextItem>(map, "textItem");
    item.codeItem = readPayload<VEKCodeItem>(map, "codeItem");
    item.dateItem = readPayload<VEKDateItem>(map, "dateItem");
    item.shapeItem = readPayload<VEKShapeItem>(map, "shapeItem");
    item.pictureItem = readPayload<VEKPictureItem>(map, "pictureItem");
    item.materialItem = readPayload<VEKMaterialItem>(map, "materialItem");
    item.serialNumberItem = readPayload<VEKSerialNumberItem>(map, "serialNumberItem");
    return item;
}

// Keys are written in the order of these assignments, so moving a line changes the output. The
// kind and scale mode go out as table codes, which fromJson maps back through the same tables.
ojson DrawAttributeItem::toJson() const {
    ojson j = ojson::object();
    j["id"] = LabelJson::text(id);
    j["editType"] = kEditTypeTable.codeOf(editType);
    j["locked"] = locked;
    j["scaleMode"] = kScaleModeTable.codeOf(scaleMode);
    j["size"] = SizeJson::json(size);
    j["origin"] = OffsetJson::json(origin);
    j["angle"] = LabelJson::real(angle);
    j["color"] = LabelJson::text(KWColor::kwHexU(color));
    j["reverseWrite"] = reverseWrite;
    j["textItem"] = payloadJson(textItem);
    j["codeItem"] = payloadJson(codeItem);
    j["dateItem"] = payloadJson(dateItem);
    j["shapeItem"] = payloadJson(shapeItem);
    j["pictureItem"] = payloadJson(pictureItem);
    j["materialItem"] = payloadJson(materialItem);
    j["serialNumberItem"] = payloadJson(serialNumberItem);
    return j;
}

QString DrawAttributeItem::toString() const {
    QString s = QStringLiteral("DrawAttributeItem:\n");
    // The arguments go into one multi-argument arg call, which substitutes them in a single pass.
    // An id that happens to contain "%2" is therefore printed as it is and not replaced by the
    // next value.
    s += QStringLiteral("id:%1\neditType:%2\nisShow:%3\nselected:%4\nlocked:%5\nscaleMode:%6\n")
             .arg(id, kEditTypeTable.toString(editType), boolText(isShow), boolText(selected), boolText(locked),
                  kScaleModeTable.toString(scaleMode));
    s += QStringLiteral("size:Size(%1, %2)\norigin:Offset(%3, %4)\nangle:%5\ncolor:%6\nreverseWrite:%7\n")
             .arg(NumberText::doubleText(size.width()), NumberText::doubleText(size.height()),
                  NumberText::doubleText(origin.x()), NumberText::doubleText(origin.y()), NumberText::doubleText(angle),
                  KWColor::kwHexU(color), boolText(reverseWrite));
    // Payload texts are appended instead of passed to arg, so percent signs in user content cannot
    // be taken for place markers.
    s += QStringLiteral("textItem:") + payloadText(textItem) + QLatin1Char('\n');
    s += QStringLiteral("codeItem:") + payloadText(codeItem) + QLatin1Char('\n');
    s += QStringLiteral("dateItem:") + payloadText(dateItem) + QLatin1Char('\n');
    s += QStringLiteral("shapeItem:") + payloadText(shapeItem) + QLatin1Char('\n');
    s += QStringLiteral("pictureItem:") + payloadText(pictureItem) + QLatin1Char('\n');
    s += QStringLiteral("materialItem:") + payloadText(materialItem) + QLatin1Char('\n');
    s += QStringLiteral("serialNumberItem:") + payloadText(serialNumberItem) + QLatin1Char('\n');
    return s;
}

// Each test asks whether a change was given, not whether its value is true: locked set to false
// unlocks the item, while an unset locked leaves it alone. The source item is not modified, and
// the id is kept unless a new one is given, so the result can still replace its source in a list
// by id.
DrawAttributeItem DrawAttributeItem::copyWith(const Changes& c) const {
    DrawAttributeItem i = *this;
    if (c.angle) i.angle = *c.angle;
    if (c.codeItem) i.codeItem = c.codeItem;
    if (c.color) i.color = *c.color;
    if (c.dateItem) i.dateItem = c.dateItem;
    if (c.editType) i.editType = *c.editType;
    if (c.id) i.id = *c.id;
    if (c.isShow) i.isShow = *c.isShow;
    if (c.locked) i.locked = *c.locked;
    if (c.materialItem) i.materialItem = c.materialItem;
    if (c.origin) i.origin = *c.origin;
    if (c.pictureItem) i.pictureItem = c.pictureItem;
    if (c.reverseWrite) i.reverseWrite = *c.reverseWrite;
    if (c.scaleMode) i.scaleMode = *c.scaleMode;
    if (c.selected) i.selected = *c.selected;
    if (c.serialNumberItem) i.serialNumberItem = c.serialNumberItem;
    if (c.shapeItem) i.shapeItem = c.shapeItem;
    if (c.size) i.size = *c.size;
    if (c.textItem) i.textItem = c.textItem;
    return i;
}

bool DrawAttributesItemArg::isRealText(const DrawAttributeItem& i) {
    return i.editType == EditType::text && i.textItem;
}
// A code needs both payloads: codeItem describes the code and textItem holds its content. An item
// of a code kind with a codeItem but no textItem fails here and in isRealHasText.
bool DrawAttributesItemArg::isRealCode(const DrawAttributeItem& i) {
    return isCode(i.editType) && i.codeItem && i.textItem;
}
bool DrawAttributesItemArg::isRealOneCode(const DrawAttributeItem& i) {
    return i.editType == EditType::oneCode && i.codeItem && i.textItem;
}
bool DrawAttributesItemArg::isRealTwoCode(const DrawAttributeItem& i) {
    return i.editType == EditType::twoCode && i.codeItem && i.textItem;
}
// isRealCode has to come first, because it guarantees the codeItem that the next two tests
// dereference. The serial number sits inside the codeItem; the item's own serialNumberItem is not
// consulted.
bool DrawAttributesItemArg::isRealCodeSerial(const DrawAttributeItem& i) {
    return isRealCode(i) && i.codeItem->contentType == CodeContentType::serial && i.codeItem->serialNumberItem;
}
bool DrawAttributesItemArg::isRealSerialNumber(const DrawAttributeItem& i) {
    return i.editType == EditType::serialNumber && i.serialNumberItem && i.textItem;
}
bool DrawAttributesItemArg::isRealDate(const DrawAttributeItem& i) {
    return i.editType == EditType::date && i.dateItem && i.textItem;
}
bool DrawAttributesItemArg::isRealDateRealTime(const DrawAttributeItem& i) {
    return isRealDate(i) && i.dateItem->isRealTime;
}
bool DrawAttributesItemArg::isRealShape(const DrawAttributeItem& i) {
    return i.editType == EditType::shape && i.shapeItem;
}
bool DrawAttributesItemArg::isRealPicture(const DrawAttributeItem& i) {
    return i.editType == EditType::picture && i.pictureItem;
}
bool DrawAttributesItemArg::isRealMaterial(const DrawAttributeItem& i) {
    return isMaterial(i.editType) && i.materialItem;
}
// Every branch requires a textItem, which is what lets showTextString read the content without a
// further check. A new branch must keep that guarantee.
bool DrawAttributesItemArg::isRealHasText(const DrawAttributeItem& i) {
    return isRealText(i) || isRealCode(i) || isRealSerialNumber(i) || isRealDate(i);
}
// Same as isRealHasText except that codes are left out, although they carry a textItem too.
bool DrawAttributesItemArg::isRegardAsText(const DrawAttributeItem& i) {
    return isRealText(i) || isRealSerialNumber(i) || isRealDate(i);
}
bool DrawAttributesItemArg::isMultipleBox(const DrawAttributeItem& i) { return i.editType == EditType::multipleBox; }

std::optional<QString> DrawAttributesItemArg::showTextString(const DrawAttributeItem& i) {
    return isRealHasText(i) ? std::optional<QString>(i.textItem->content) : std::nullopt;
}

// The payloads are stored without being compared with editType, so the caller must supply what the
// kind needs. For example, a date item given only a dateItem fails isRealDate, which also wants a
// textItem.
DrawAttributeItem ItemInit::drawAttributeItemDef(EditType editType, const QSizeF& size, const QPointF& origin,
                                                 const Payloads& p, std::optional<ScaleMode> scaleMode) {
    DrawAttributeItem i;
    i.id = UuidKW::uuidV4();
    i.editType = editType;
    i.isShow = true;
    i.selected = true;
    i.locked = false;
    i.scaleMode = scaleMode.value_or(ScaleMode::nonEqual);
    i.size = size;
    i.origin = origin;
    i.angle = 0;
    // Set explicitly because the struct's own default is fully transparent. The value is laid out
    // as alpha, red, green, blue, so the leading FF makes this black opaque.
    i.color = QColor::fromRgba(0xFF000000u);
    i.reverseWrite = false;
    i.textItem = p.textItem;
    i.codeItem = p.codeItem;
    i.dateItem = p.dateItem;
    i.shapeItem = p.shapeItem;
    i.pictureItem = p.pictureItem;
    i.materialItem = p.materialItem;
    i.serialNumberItem = p.serialNumberItem;
    return i;
}

// Fields not set here keep the struct defaults, including the zero size and origin. The box is
// born selected, so list code that wants only real elements has to filter it out with
// isMultipleBox.
DrawAttributeItem ItemInit::multipleBox() {
    DrawAttributeItem i;
    i.id = UuidKW::uuidV4();
    i.editType = EditType::multipleBox;
    i.isShow = false;
    i.selected = true;
    i.color = QColor::fromRgba(0xFFFFFFFFu);
    return i;
}

// A locale already in the style wins over the given one. A style without a locale combined with
// German yields a copy set to German; a style set to French yields nothing, whatever is passed.
std::optional<TextStyle> TextStyleLocaleFallback::withLocaleFallback(const TextStyle& style,
                                                                     const std::optional<QLocale>& locale) {
    if (style.locale || !locale) {
        return std::nullopt;
    }
    TextStyle changed = style;
    changed.locale = *locale;
    return changed;
}

std::optional<VEKTextItem> VEKTextItemLocaleFallback::withLocaleFallback(const VEKTextItem& item,
                                                                         const std::optional<QLocale>& locale) {
    std::optional<TextStyle> style = TextStyleLocaleFallback::withLocaleFallback(item.textStyle, locale);
    if (!style) {
        return std::nullopt;
    }
    VEKTextItem changed = item;
    changed.textStyle = std::move(*style);
    return changed;
}

// The item is copied only after its text is known to change, so an unaffected item costs no copy
// of its payloads.
std::optional<DrawAttributeItem> DrawAttributeItemLocaleFallback::withLocaleFallback(
    const DrawAttributeItem& item, const std::optional<QLocale>& locale) {
    if (!item.textItem) {
        return std::nullopt;
    }
    std::optional<VEKTextItem> text = VEKTextItemLocaleFallback::withLocaleFallback(*item.textItem, locale);
    if (!text) {
        return std::nullopt;
    }
    DrawAttributeItem changed = item;
    changed.textItem = std::move(text);
    return changed;
}

std::optional<TextSpan> TextSpanLocaleFallback::withLocaleFallback(const TextSpan& span,
                                                                   const std::optional<QLocale>& locale) {
    // A span may have no style at all, so the style's presence is tested before its locale is
    // read.
    if ((span.style && span.style->locale) || !locale) {
        return std::nullopt;
    }
    TextSpan changed = span;
    TextStyle style = span.style.value_or(TextStyle{});
    style.locale = *locale;
    changed.style = std::move(style);
    return changed;
}

QList<DrawAttributeItem> DrawAttributeItemListLocaleFallback::withLocaleFallback(const QList<DrawAttributeItem>& items,
                                                                                 const std::optional<QLocale>& locale,
                                                                                 bool* changed) {
    // The list is copied only from the first item that changes; until then the caller's list is shared.
    std::optional<QList<DrawAttributeItem>> out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        std::optional<DrawAttributeItem> localised =
            DrawAttributeItemLocaleFallback::withLocaleFallback(items[i], locale);
        // With items A, B and C where only B changes, A passes while out is still empty, B creates
        // out holding A and then adds its new version, and C is added as it is. Length and order
        // therefore match the input.
        if (localised && !out) {
            out.emplace();
            out->reserve(items.size());
            out->append(items.mid(0, i));
        }
        if (out) {
            out->append(localised ? std::move(*localised) : items[i]);
        }
    }
    // Written in both outcomes, so the caller need not initialise the flag.
    if (changed) {
        *changed = out.has_value();
    }
    return out ? std::move(*out) : items;
}

// An empty getter counts as having no locale, just like one that throws. The locale functions then
// leave their input unchanged.
std::optional<QLocale> resolveLocaleContext(const std::function<std::optional<QLocale>()>& getter) {
    try {
        return getter ? getter() : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace qp
