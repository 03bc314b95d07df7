/*
 * Converts template documents between JSON and PatternModel and decides whether two documents
 * differ. Reading inspects compatibility, upgrades and normalises the JSON, reads the typed
 * fields, then applies the locale fallback and collects spreadsheet bindings from the items.
 * Writing serialises the fields, puts the bindings back into the items and ends with
 * TemplateCompat::prepareWrite. A binding thus lives both in its item's "excelDataItem" and in the
 * model's map keyed by item id: the items decide on reading, the map on writing. Change tests look
 * at canvas, items and spreadsheet identity, not at authors, times or versions.
 */
#include "quillet_pro_pc/document/pattern_model.h"

#include <QStringList>
#include <QWidget>
#include <new>
#include <string>
#include <utility>

#include "fluxon_component/extensions/kw_bytes.h"
#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_component/format_exception.h"
#include "fluxon_component/values/number_text.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "fluxon_module/canvas/enum_json.h"
#include "fluxon_module/canvas/value_codecs.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/navigation/app_navigator.h"
#include "template_compat_core/template_upgrade.h"
#include "template_open_policy/template_reader_policy.h"

namespace qp {

namespace {

// Compares address and length, not the bytes. Copies of a QByteArray share storage until one is
// modified, so a copied model matches without scanning the image, while the same picture decoded
// twice gives two buffers that do not match. Two missing buffers are equal; one missing buffer
// differs from a present one.
bool sameBuffer(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->constData() == b->constData() && a->size() == b->size();
}

// The language code of the application's current locale ("en", "zh", ...).
QString currentLanguageCode() { return QLocale::languageToCode(QLocale().language()); }

// Gives the callback's none when no widget is current. It reads a QWidget, which belongs to the
// GUI thread, so code on another thread should use the fromJson overloads that take a locale.
std::optional<QLocale> navigatorLocale() {
    return resolveLocaleContext([]() -> std::optional<QLocale> {
        const QWidget* context = AppNavigator::globalNavigatorKey.currentContext();
        if (context == nullptr) {
            return std::nullopt;
        }
        return context->locale();
    });
}

// Every value of "excelBindings" must be an object; the map itself is rebuilt from the items.
void checkBindingsMap(const ojson& document) {
    const ojson* bindings = LabelJson::readObjectOpt(document, "excelBindings");
    if (bindings == nullptr) {
        return;
    }
    for (auto it = bindings->begin(); it != bindings->end(); ++it) {
        if (!it.value().is_object()) {
            // The error carries the key of the bad entry: {"12": 5} is reported under "12".
            throw JsonTypeError(it.key(), "Map<String, dynamic>", it.value());
        }
    }
}

// The reading chain of PatternModel::fromJson on a JSON object of the caller's.
PatternModel readTemplateDocument(ojson&& json, const std::optional<QLocale>& localeContext) {
    // 1-2: what the document needs against what this client reads (and, while a developer reader
    // profile is active, what this client itself would write).
    const TemplateVersionPolicy inspectPolicy = TemplateReaderPolicies::pcInspectPolicy();
    // Inspection has to come before the upgrade: it describes the document as received, and the
    // upgrade below moves the JSON away.
    const TemplateCompatResult compat = TemplateCompat::inspect(json, &inspectPolicy);
    const TemplateCompatResult writeCompat =
        TemplateReaderPolicies::isDebugSimulatingUpgrade()
            ? TemplateCompat::inspect(json, &TemplateReaderPolicies::pcTemplatePolicy())
            : compat;

    // 3: upgrade and normalisation, in place.
    const ojson normalised = TemplateCompatNormalize::forParse(
        TemplateUpgrade::upgrade(std::move(json), TemplateReaderPolicies::pcTemplatePolicy()).document);

    // 4: the typed read.
    PatternModel model;
    // The text fields fall back to an empty string, so a document without them still reads.
    model.createTime = LabelJson::readString(normalised, "createTime", {});
    model.modifyTime = LabelJson::readString(normalised, "modifyTime", {});
    model.version = LabelJson::readString(normalised, "version", {});
    model.appVersion = LabelJson::readString(normalised, "appVersion", {});
    model.author = LabelJson::readString(normalised, "author", {});
    model.description = LabelJson::readString(normalised, "description", {});
    model.systemVersion = LabelJson::readString(normalised, "systemVersion", {});
    model.systemType = LabelJson::readString(normalised, "systemType", {});
    model.locale = LabelJson::readString(normalised, "locale", {});
    // Read with requireObject: unlike the text fields, the canvas has no fallback here.
    model.canvasInfo = PatternCanvasInfoModel::fromJson(LabelJson::requireObject(normalised, "canvasInfo"));
    model.modifyAuthor = LabelJson::readString(normalised, "modifyAuthor", {});
    model.modifyAppVersion = LabelJson::readString(normalised, "modifyAppVersion", {});
    model.modifySystemVersion = LabelJson::readString(normalised, "modifySystemVersion", {});
    model.modifySystemType = LabelJson::readString(normalised, "modifySystemType", {});
    QList<DrawAttributeItem> items;
    // An absent list gives a document without items; a value of another type is an error.
    if (const ojson* drawInfo = LabelJson::find(normalised, "drawInfo"); !LabelJson::isAbsent(drawInfo)) {
        if (!drawInfo->is_array()) {
            throw JsonTypeError("drawInfo", "List<dynamic>", *drawInfo);
        }
        items.reserve(qsizetype(drawInfo->size()));
        for (const ojson& element : *drawInfo) {
            items << DrawAttributeItem::fromJson(element);
        }
    }
    if (const ojson* excel = LabelJson::readObjectOpt(normalised, "excelItem")) {
        model.excelItem = *excel;
    }
    checkBindingsMap(normalised);

    // 5-7: locale fallback, bindings from the items, the inspection results.
    model.drawInfo = DrawAttributeItemListLocaleFallback::withLocaleFallback(items, localeContext);
    // Built from the items of the normalised JSON. The stored "excelBindings" map was checked
    // above but is not copied, so an entry whose item carries no link is dropped.
    model.excelBindings = PatternModelJson::extractExcelBindings(normalised);
    model.compat = compat;
    model.writeCompat = writeCompat;
    return model;
}

// The spreadsheet identity the change test compares (without key order mattering).
nlohmann::json spreadsheetIdentity(const PatternModel& model) {
    // A missing excelItem and a missing member both become null, so a model without a spreadsheet
    // equals one whose excelItem has none of the three members.
    auto member = [&](const char* key) -> ojson {
        if (!model.excelItem) {
            return nullptr;
        }
        const ojson* v = LabelJson::find(*model.excelItem, key);
        return v ? *v : ojson(nullptr);
    };
    // Other members of excelItem are left out, so a difference in them is not a change.
    ojson identity = ojson::object();
    identity["fileId"] = member("fileId");
    identity["filePath"] = member("filePath");
    identity["sheetName"] = member("sheetName");
    identity["bindings"] = model.excelBindings;
    // ojson keeps insertion order and compares by it, while nlohmann::json sorts its keys. After
    // the conversion {"a":1,"b":2} and {"b":2,"a":1} are equal.
    return nlohmann::json(identity);
}

}  // namespace

// ---- canvas ------------------------------------------------------------------------------------

ojson PatternCanvasInfoModel::toJson() const {
    ojson json = ojson::object();
    json["size"] = SizeJson::json(size);
    json["shapeType"] = kCanvasShapeTable.codeOf(shapeType);
    const auto base64 = Uint8listExt::toBase64JsonCallNull(bgImageBytes);
    // The key is spelled "bgImageDate" here and in fromJson. Changing one side alone would lose
    // the background on the next read, and changing both would lose it in stored documents.
    json["bgImageDate"] = base64 ? LabelJson::text(*base64) : ojson(nullptr);
    json["isPrintBgImage"] = isPrintBgImage;
    json["bgItem"] = bgItem ? bgItem->toJson() : ojson(nullptr);
    return json;
}

PatternCanvasInfoModel PatternCanvasInfoModel::fromJson(const ojson& json) {
    if (!json.is_object()) {
        throw JsonTypeError("canvasInfo", "Map<String, dynamic>", json);
    }
    PatternCanvasInfoModel model;
    const ojson* size = LabelJson::find(json, "size");
    // A missing size is passed on as JSON null, leaving SizeJson to decide what that means.
    model.size = SizeJson::from(size ? *size : ojson());
    // Uses the same code table as toJson, with a rectangle as the fallback.
    model.shapeType = EnumJson::fromNumber(kCanvasShapeTable, json, "shapeType", CanvasShape::rectangle);
    model.bgImageBytes = Uint8listExt::fromBase64JsonCallNull(LabelJson::readStringOpt(json, "bgImageDate"));
    model.isPrintBgImage = LabelJson::readBool(json, "isPrintBgImage", false);
    if (const ojson* bg = LabelJson::readObjectOpt(json, "bgItem")) {
        model.bgItem = ShowBgItem::fromJson(*bg);
    }
    return model;
}

CanvasInfoData PatternCanvasInfoModel::canvasInfoModel() const {
    return CanvasInfoModel::def(bgItem, bgImageBytes, shapeType, size);
}

// The background is given as a byte count, which keeps image data out of the text.
QString PatternCanvasInfoModel::toString() const {
    QStringList lines;
    lines << QStringLiteral("PatternCanvasInfoModel:")
          << QStringLiteral("size:Size(%1, %2)")
                 .arg(NumberText::doubleText(size.width()), NumberText::doubleText(size.height()))
          << QStringLiteral("shapeType:") + kCanvasShapeTable.toString(shapeType)
          << QStringLiteral("bgImageBytes:") +
                 (bgImageBytes ? QStringLiteral("%1 bytes").arg(bgImageBytes->size()) : QStringLiteral("null"))
          << QStringLiteral("isPrintBgImage:") + (isPrintBgImage ? QStringLiteral("true") : QStringLiteral("false"))
          << QStringLiteral("bgItem:") + (bgItem ? bgItem->toString() : QStringLiteral("null"));
    return lines.join(QLatin1Char('\n'));
}

// Width and height are compared one by one because QSizeF's own equality is fuzzy; here the
// smallest change of size counts. The background follows sameBuffer, so it matches when both sides
// share one buffer.
bool PatternCanvasInfoModel::operator==(const PatternCanvasInfoModel& other) const {
    return size.width() == other.size.width() && size.height() == other.size.height() && shapeType == other.shapeType &&
           sameBuffer(bgImageBytes, other.bgImageBytes) && isPrintBgImage == other.isPrintBgImage;
}

// ---- document ----------------------------------------------------------------------------------

PatternModel PatternModel::fromJson(const ojson& json) { return fromJson(ojson(json), navigatorLocale()); }

// Reading consumes its JSON, so the const overloads work on a copy and the caller's object stays
// as it was.
PatternModel PatternModel::fromJson(const ojson& json, const std::optional<QLocale>& localeContext) {
    return fromJson(ojson(json), localeContext);
}

// Takes over the caller's object, which must not be relied on afterwards, even when reading
// throws.
PatternModel PatternModel::fromJson(ojson&& json) { return fromJson(std::move(json), navigatorLocale()); }

// The other overloads end here, so the object check and the error translation apply to each of
// them.
PatternModel PatternModel::fromJson(ojson&& json, const std::optional<QLocale>& localeContext) {
    if (!json.is_object()) {
        throw JsonTypeError("template", "Map<String, dynamic>", json);
    }
    try {
        return readTemplateDocument(std::move(json), localeContext);
    } catch (const JsonTypeError&) {
        // Handlers are tried in order, so the specific ones must stay above the std::exception
        // one. Moved below it, they would no longer keep these errors in their own type.
        throw;
    } catch (const FormatException&) {
        throw;
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the document, so it is not turned into a format
        // error.
        throw;
    } catch (const std::exception& error) {
        // The readers of the records inside (pictures, dither forms, fonts, ...) have error types
        // of their own; the document's reader answers with its one format error.
        throw FormatException(std::string("The template document cannot be read: ") + error.what());
    }
}

ojson PatternModel::toJson() const {
    ojson json = ojson::object();
    json["createTime"] = LabelJson::text(createTime);
    json["modifyTime"] = LabelJson::text(modifyTime);
    json["version"] = LabelJson::text(version);
    json["appVersion"] = LabelJson::text(appVersion);
    json["author"] = LabelJson::text(author);
    json["description"] = LabelJson::text(description);
    json["systemVersion"] = LabelJson::text(systemVersion);
    json["systemType"] = LabelJson::text(systemType);
    json["locale"] = LabelJson::text(locale);
    json["canvasInfo"] = canvasInfo.toJson();
    json["modifyAuthor"] = LabelJson::text(modifyAuthor);
    json["modifyAppVersion"] = LabelJson::text(modifyAppVersion);
    json["modifySystemVersion"] = LabelJson::text(modifySystemVersion);
    json["modifySystemType"] = LabelJson::text(modifySystemType);
    ojson items = ojson::array();
    for (const DrawAttributeItem& item : drawInfo) {
        items.push_back(item.toJson());
    }
    json["drawInfo"] = std::move(items);
    json["excelItem"] = excelItem ? *excelItem : ojson(nullptr);
    // Written as an object even when the model holds something else, which matches the form the
    // reader checks for.
    json["excelBindings"] = excelBindings.is_object() ? excelBindings : ojson::object();
    // Needs "drawInfo" to be in the JSON already, since it edits the items there, and must run
    // before prepareWrite so that the links are part of what is prepared.
    PatternModelJson::injectExcel(json, excelBindings, excelItem);
    return TemplateCompat::prepareWrite(json, TemplateReaderPolicies::pcTemplatePolicy());
}

// The disposal step is given the list of a copy, and the JSON comes from that copy. The result can
// therefore differ from toJson() on this model.
ojson PatternModel::putToJson() const {
    PatternModel upload = *this;
    DrawAttributesList::putBeforeDisposal(upload.drawInfo);
    return upload.toJson();
}

// Builds a model from the current canvas and items. Creation details come from args where given,
// so a document being edited keeps its author and createTime, while the modify fields describe
// this user, client and system.
PatternModel PatternModel::draw(PatternCanvasInfoModel canvasInfo, QList<DrawAttributeItem> drawInfo,
                                const DrawArgs& args) {
    const QString now = KWDateTime::kwTimestampString();
    PatternModel model;
    model.appVersion = args.appVersion.value_or(GlobalParams::appversion());
    model.author = args.author.value_or(GlobalParams::userId());
    model.createTime = args.createTime.value_or(now);
    model.description = kDefaultDescription;
    model.drawInfo = std::move(drawInfo);
    model.canvasInfo = std::move(canvasInfo);
    model.excelBindings = args.excelBindings.value_or(ojson::object());
    model.excelItem = args.excelItem;
    model.locale = currentLanguageCode();
    model.modifyAppVersion = GlobalParams::appversion();
    model.modifyAuthor = GlobalParams::userId();
    model.modifySystemType = kSystemType;
    model.modifySystemVersion = GlobalParams::systemVersion();
    // A second clock reading, so modifyTime can be slightly later than a createTime taken from
    // now.
    model.modifyTime = KWDateTime::kwTimestampString();
    model.systemType = args.systemType.value_or(kSystemType);
    model.systemVersion = args.systemVersion.value_or(GlobalParams::systemVersion());
    // Not taken from args: whatever version a document was opened with, the new model carries the
    // current one.
    model.version = TemplateCompat::kCurrentVersion;
    return model;
}

// An unset member of changes keeps the old value, so compat and writeCompat can be replaced but
// not cleared this way. An empty drawInfo list is a set value and removes the items.
PatternModel PatternModel::copyWith(const Changes& changes) const {
    PatternModel copy = *this;
    if (changes.drawInfo) copy.drawInfo = *changes.drawInfo;
    if (changes.excelBindings) copy.excelBindings = *changes.excelBindings;
    if (changes.compat) copy.compat = changes.compat;
    if (changes.writeCompat) copy.writeCompat = changes.writeCompat;
    return copy;
}

// The tests stop at the first difference, and the spreadsheet comparison comes last because it
// builds two JSON objects. Metadata is left out, as draw sets a new modifyTime and would otherwise
// make an unchanged document look edited.
bool PatternModel::isNoChange(const PatternModel& other) const {
    return canvasInfo == other.canvasInfo && drawInfo == other.drawInfo &&
           spreadsheetIdentity(*this) == spreadsheetIdentity(other);
}

// Turns the map into typed bindings in map order. Entries without a link, or whose link gives no
// binding, are skipped, so the list can be shorter than the map.
QList<ExcelBinding> PatternModel::excelBindingList() const {
    QList<ExcelBinding> list;
    if (!excelBindings.is_object()) {
        return list;
    }
    for (auto it = excelBindings.begin(); it != excelBindings.end(); ++it) {
        const ojson* link = LabelJson::find(it.value(), "excelDataItem");
        if (link == nullptr) {
            continue;
        }
        // The map key is the item's id, which the link is paired with here.
        if (auto binding = bindingFromExcelDataItem(*link, QString::fromStdString(it.key()))) {
            list << *binding;
        }
    }
    return list;
}

// The name comes from the caller because the document JSON has no name field.
CanvasInfoData PatternModel::canvasInfoModel(const QString& name) const {
    CanvasInfoData row = canvasInfo.canvasInfoModel();
    row.name = name;
    return row;
}

QString PatternModel::toString() const {
    QStringList lines;
    lines << QStringLiteral("PatternModel:") << QStringLiteral("createTime:") + createTime
          << QStringLiteral("modifyTime:") + modifyTime << QStringLiteral("version:") + version
          << QStringLiteral("appVersion:") + appVersion << QStringLiteral("author:") + author
          << QStringLiteral("description:") + description << QStringLiteral("systemVersion:") + systemVersion
          << QStringLiteral("systemType:") + systemType << QStringLiteral("locale:") + locale
          << QStringLiteral("canvasInfo:") + canvasInfo.toString() << QStringLiteral("modifyAuthor:") + modifyAuthor
          << QStringLiteral("modifyAppVersion:") + modifyAppVersion
          << QStringLiteral("modifySystemVersion:") + modifySystemVersion
          << QStringLiteral("modifySystemType:") + modifySystemType
          << QStringLiteral("drawInfo:%1 items").arg(drawInfo.size());
    return lines.join(QLatin1Char('\n'));
}

// Recognises a document whose difference can come from the running clock alone: self has a
// real-time date, the other items are equal, the date items match in structure, and canvas and
// spreadsheet agree. Nothing here asks that the dates differ, so true does not prove that anything
// changed. Use isNoChange for that question.
bool PatternModelExt::isOnlyRealTimeDateUpdatedComparedTo(const PatternModel& self, const PatternModel& other) {
    return DrawAttributesList::isHasRealTimeDate(self.drawInfo) &&
           DrawAttributesList::nonRealTimeItemsEqualTo(self.drawInfo, other.drawInfo) &&
           DrawAttributesList::realTimeDateStructureEqualTo(self.drawInfo, other.drawInfo) &&
           self.canvasInfo == other.canvasInfo && spreadsheetIdentity(self) == spreadsheetIdentity(other);
}

// ---- spreadsheet links in the JSON ---------------------------------------------------------------

ojson PatternModelJson::extractExcelBindings(const ojson& document) {
    ojson result = ojson::object();
    const ojson* drawInfo = LabelJson::find(document, "drawInfo");
    if (drawInfo == nullptr || !drawInfo->is_array()) {
        return result;
    }
    for (const ojson& element : *drawInfo) {
        if (!element.is_object()) {
            continue;
        }
        // Object keys are strings, so the id is taken in text form. injectExcel must use the same
        // form to find the entry again, and an item without an id is skipped because it could not
        // be matched.
        const ojson* id = LabelJson::find(element, "id");
        const QString idText = id ? ExcelFieldJson::textForm(*id) : QString();
        if (idText.isEmpty()) {
            continue;
        }
        // The text payload is tried first and the first object link ends the search, giving one
        // entry per item: id "a1" with a linked textItem becomes {"a1": {"excelDataItem": ...}}.
        for (const char* payload : {"textItem", "codeItem"}) {
            const ojson* link = LabelJson::find(element, payload);
            const ojson* data = link ? LabelJson::find(*link, "excelDataItem") : nullptr;
            if (data != nullptr && data->is_object()) {
                ojson entry = ojson::object();
                entry["excelDataItem"] = *data;
                // If two items share an id, the later item's link replaces the earlier one.
                result[idText.toStdString()] = std::move(entry);
                break;
            }
        }
    }
    return result;
}

void PatternModelJson::injectExcel(ojson& document, const ojson& excelBindings, const std::optional<ojson>& excelItem) {
    // Happens before the early return below, so the spreadsheet is written even when there are no
    // bindings. Without an excelItem the document's own value stays.
    if (excelItem) {
        document["excelItem"] = *excelItem;
    }
    auto drawInfo = document.find("drawInfo");
    // With no bindings, the items keep the links they were serialised with.
    if (drawInfo == document.end() || !drawInfo->is_array() || !excelBindings.is_object() || excelBindings.empty()) {
        return;
    }
    for (ojson& element : *drawInfo) {
        if (!element.is_object()) {
            continue;
        }
        const ojson* id = LabelJson::find(element, "id");
        const std::string key = (id ? ExcelFieldJson::textForm(*id) : QString()).toStdString();
        const auto binding = excelBindings.find(key);
        // An item that is not in the map is left as it is; its existing link is not removed.
        if (binding == excelBindings.end()) {
            continue;
        }
        const ojson* link = LabelJson::find(*binding, "excelDataItem");
        // A null link does not erase the one in the item either.
        if (link == nullptr || link->is_null()) {
            continue;
        }
        // There is no break here, unlike in extractExcelBindings: if an item has both payloads as
        // objects, both get the link. find() is used instead of operator[] so that a payload the
        // item lacks is not created.
        for (const char* payload : {"textItem", "codeItem"}) {
            auto target = element.find(payload);
            if (target != element.end() && target->is_object()) {
                (*target)["excelDataItem"] = *link;
            }
        }
    }
}

}  // namespace qp
