/*
 * Keeps an editable template as one JSON tree, `root_`, and turns edited JSON text into a fixture.
 * Getters read the tree afresh and fall back when a value is missing or mistyped; setters write
 * into it and emit changed(). Items are addressed by their position in "drawInfo", and new ones
 * get an id that no other item uses. Errors and warnings come from the validator run over the same
 * tree. The free functions at the end work on text alone and don't touch a draft.
 */
#include "template_compat_debug/draft/template_compat_draft.h"

#include <QRegularExpression>
#include <algorithm>

#include "fluxon_component/values/outside_json.h"
#include "template_compat_debug/draft/compat_item_schema.h"
#include "template_compat_debug/draft/template_validator.h"
#include "template_compat_debug/host/template_compat_debug.h"

namespace qp {

namespace {

const QString kCurrentVersion = QStringLiteral("1.1.0");

// The key is read as a path, so it must not contain a dot. Only a missing or non-text value gives
// the fallback; an empty text is kept.
QString textOr(const TemplateJson& root, const char* key, const QString& fallback) {
    return compatReadString(root, QString::fromLatin1(key), fallback);
}

// Entries that are not texts are skipped; order and duplicates stay as they are in the JSON.
QStringList featureTexts(const TemplateJson& root) {
    QStringList features;
    const auto found = root.find("requiredFeatures");
    if (found == root.end() || !found->is_array()) {
        return features;
    }
    for (const TemplateJson& entry : *found) {
        if (entry.is_string()) {
            features << QString::fromStdString(entry.get<std::string>());
        }
    }
    return features;
}

}  // namespace

TemplateCompatDraft::TemplateCompatDraft(QObject* parent) : ObservableBase(parent), root_(baseRoot()) {}

// The timestamps are fixed texts, so each new draft starts with the same content. array() is
// spelled out because a braced list with a single element could otherwise be taken as that element
// instead of an array around it.
TemplateJson TemplateCompatDraft::baseRoot() {
    return TemplateJson{{"createTime", "1763600000000"},
                        {"modifyTime", "1763600000000"},
                        {"version", "1.1.0"},
                        {"appVersion", "1.2.9"},
                        {"author", "0"},
                        {"description", ""},
                        {"systemVersion", "14"},
                        {"systemType", "Android"},
                        {"locale", "zh"},
                        {"canvasInfo",
                         {{"size", {{"width", 50.0}, {"height", 33.0}}},
                          {"shapeType", 2},
                          {"bgImageDate", nullptr},
                          {"isPrintBgImage", false},
                          {"bgItem", nullptr}}},
                        {"drawInfo", TemplateJson::array({compatNewItem(0, QStringLiteral("item-1"))})},
                        {"excelItem", nullptr},
                        {"minReaderVersion", "1.1.0"},
                        {"requiredFeatures", TemplateJson::array({"pattern.rotationBaseBox"})},
                        {"writerApp", "label"}};
}

// Repairs as it goes: a root that is no object, or a "drawInfo" that is no array, is replaced by
// an empty one. Use it for edits; items() looks without creating anything.
TemplateJson& TemplateCompatDraft::drawInfoList() {
    if (!root_.is_object()) {
        root_ = TemplateJson::object();
    }
    TemplateJson& list = root_["drawInfo"];
    if (!list.is_array()) {
        list = TemplateJson::array();
    }
    return list;
}

// Elements that are not objects are left out, so a position in this vector can differ from the
// "drawInfo" index that removeItemAt() and duplicateItemAt() take. The pointers go stale once the
// array grows or shrinks.
std::vector<TemplateJson*> TemplateCompatDraft::items() {
    std::vector<TemplateJson*> objects;
    const auto found = root_.find("drawInfo");
    if (found == root_.end() || !found->is_array()) {
        return objects;
    }
    for (TemplateJson& element : *found) {
        if (element.is_object()) {
            objects.push_back(&element);
        }
    }
    return objects;
}

// Returns a copy, so changes to it don't reach the draft; writeCanvas() is the way to edit.
TemplateJson TemplateCompatDraft::canvasInfo() const {
    const auto found = root_.find("canvasInfo");
    return found != root_.end() && found->is_object() ? *found : TemplateJson::object();
}

// Writes only into an existing canvas object and doesn't create one. changed() is emitted in
// either case.
void TemplateCompatDraft::writeCanvas(const QString& path, const TemplateJson& value) {
    const auto found = root_.find("canvasInfo");
    if (found != root_.end() && found->is_object()) {
        compatWritePath(*found, path, value);
    }
    emit changed();
}

QString TemplateCompatDraft::version() const { return textOr(root_, "version", kCurrentVersion); }

void TemplateCompatDraft::setVersion(const QString& version) {
    root_["version"] = version.trimmed().toStdString();
    emit changed();
}

QString TemplateCompatDraft::minReaderVersion() const { return textOr(root_, "minReaderVersion", kCurrentVersion); }

void TemplateCompatDraft::setMinReaderVersion(const QString& version) {
    root_["minReaderVersion"] = version.trimmed().toStdString();
    emit changed();
}

QString TemplateCompatDraft::writerApp() const { return textOr(root_, "writerApp", QStringLiteral("label")); }

// Stored exactly as given, while the two version setters trim their text.
void TemplateCompatDraft::setWriterApp(const QString& writerApp) {
    root_["writerApp"] = writerApp.toStdString();
    emit changed();
}

double TemplateCompatDraft::paperWidth() const {
    return compatReadNum(canvasInfo(), QStringLiteral("size.width")).value_or(0);
}

void TemplateCompatDraft::setPaperWidth(double width) { writeCanvas(QStringLiteral("size.width"), width); }

double TemplateCompatDraft::paperHeight() const {
    return compatReadNum(canvasInfo(), QStringLiteral("size.height")).value_or(0);
}

void TemplateCompatDraft::setPaperHeight(double height) { writeCanvas(QStringLiteral("size.height"), height); }

int TemplateCompatDraft::shapeType() const {
    const TemplateJson canvas = canvasInfo();
    const auto code = compatReadInt(compatReadPath(canvas, QStringLiteral("shapeType")));
    // A code outside the int range is treated like a missing one and gives 2, the value a new
    // draft starts with.
    return code && *code >= INT_MIN && *code <= INT_MAX ? static_cast<int>(*code) : 2;
}

void TemplateCompatDraft::setShapeType(int shapeType) { writeCanvas(QStringLiteral("shapeType"), shapeType); }

bool TemplateCompatDraft::printBgImage() const {
    return compatReadBool(canvasInfo(), QStringLiteral("isPrintBgImage")).value_or(false);
}

void TemplateCompatDraft::setPrintBgImage(bool on) { writeCanvas(QStringLiteral("isPrintBgImage"), on); }

QSet<QString> TemplateCompatDraft::features() const {
    const QStringList texts = featureTexts(root_);
    return QSet<QString>(texts.begin(), texts.end());
}

// Sorting matters because callers pass lists filled from a QSet, whose order is not defined;
// without it the same features could yield different JSON text. Duplicates can arise when the
// extra feature is also a known one.
void TemplateCompatDraft::storeFeatures(QStringList features) {
    features.removeDuplicates();
    std::sort(features.begin(), features.end());
    TemplateJson list = TemplateJson::array();
    for (const QString& id : features) {
        list.push_back(id.toStdString());
    }
    root_["requiredFeatures"] = std::move(list);
    emit changed();
}

void TemplateCompatDraft::setFeature(const QString& id, bool on) {
    QSet<QString> set = features();
    if (on) {
        set.insert(id);
    } else {
        set.remove(id);
    }
    storeFeatures(QStringList(set.begin(), set.end()));
}

// Keeps the known features and at most one other. With A known and [A, X] stored, passing Y gives
// [A, Y], and a blank text gives [A].
void TemplateCompatDraft::setExtraFeature(const QString& id) {
    const QStringList& known = TemplateCompatDebug::config().knownFeatures;
    extraFeature_ = id.trimmed();
    QStringList kept;
    for (const QString& feature : features()) {
        if (known.contains(feature)) {
            kept << feature;
        }
    }
    if (!extraFeature_.isEmpty()) {
        kept << extraFeature_;
    }
    storeFeatures(kept);
}

QString TemplateCompatDraft::nextItemId() {
    QSet<QString> taken;
    const std::vector<TemplateJson*> objects = items();
    for (const TemplateJson* item : objects) {
        const QString id = compatReadString(*item, QStringLiteral("id"));
        if (!id.isEmpty()) {
            taken.insert(id);
        }
    }
    // Counting starts after the number of objects and climbs past taken ids: with "item-1" and
    // "item-3" it tries "item-3", then returns "item-4". Gaps below the start are not filled.
    for (qsizetype n = static_cast<qsizetype>(objects.size()) + 1;; ++n) {
        const QString id = QStringLiteral("item-") + QString::number(n);
        if (!taken.contains(id)) {
            return id;
        }
    }
}

void TemplateCompatDraft::addItem(int code) {
    const QString id = nextItemId();
    drawInfoList().push_back(compatNewItem(code, id));
    emit changed();
}

void TemplateCompatDraft::removeItemAt(qsizetype index) {
    TemplateJson& list = drawInfoList();
    // The index counts every array element, objects or not. Out of range, nothing is removed and
    // no signal is sent.
    if (index < 0 || index >= static_cast<qsizetype>(list.size())) {
        return;
    }
    list.erase(list.begin() + index);
    emit changed();
}

// Returns the index of the copy, or the given index when there is no object to copy.
qsizetype TemplateCompatDraft::duplicateItemAt(qsizetype index) {
    TemplateJson& list = drawInfoList();
    if (index < 0 || index >= static_cast<qsizetype>(list.size()) || !list[index].is_object()) {
        return index;
    }
    // A full copy, taken before the insert because that may move the array's elements.
    TemplateJson copy = list[index];
    copy["id"] = nextItemId().toStdString();
    if (const auto y = compatReadNum(copy, QStringLiteral("origin.y"))) {
        // Places the copy below the original with a 2 mm gap: y 2 and height 10 give 14. An
        // unreadable height counts as 10; without a readable y the copy stays in the same place.
        double step = compatReadNum(copy, QStringLiteral("size.height")).value_or(10) + 2;
        // Written as a negation so that NaN is caught along with zero and negative steps. A height
        // of -5 would give -3, so 2 is used.
        if (!(step > 0)) {
            step = 2;
        }
        compatWritePath(copy, QStringLiteral("origin.y"), TemplateJson(*y + step));
    }
    list.insert(list.begin() + index + 1, std::move(copy));
    emit changed();
    return index + 1;
}

QStringList TemplateCompatDraft::itemErrors() const {
    // Errors are sorted by how their message begins, so the validator's wording is part of the
    // contract: an item error must start with "元素" and a paper error with "纸张" to show up in its
    // list.
    return TemplateValidator::errors(&root_).filter(QRegularExpression(QStringLiteral("^元素")));
}

QStringList TemplateCompatDraft::paperErrors() const {
    return TemplateValidator::errors(&root_).filter(QRegularExpression(QStringLiteral("^纸张")));
}

QStringList TemplateCompatDraft::itemWarnings() const { return TemplateValidator::warnings(&root_); }

QString TemplateCompatDraft::prettyJson() const { return QString::fromStdString(root_.dump(2)); }

QString compatPrettyJson(const QString& text) {
    const TemplateJson parsed = OutsideJson::parse(text.toUtf8(), false);
    // Text that doesn't parse, or is just null, comes back unchanged, so half-typed input isn't
    // lost.
    if (parsed.is_discarded() || parsed.is_null()) {
        return text;
    }
    // dump() throws when a string is not valid UTF-8; the input is then returned as it was.
    try {
        return QString::fromStdString(parsed.dump(2));
    } catch (const TemplateJson::exception&) {
        return text;
    }
}

// The fixture carries the text's own bytes, not a reformatted dump, so even broken JSON is kept as
// typed. Only the fields beside the bytes come from the parsed tree, with defaults when it is no
// object.
TemplateCompatFixture fixtureFromDraftJson(const QString& name, const QString& jsonText) {
    const QByteArray bytes = jsonText.toUtf8();
    TemplateJson root = OutsideJson::parse(bytes, false);
    if (!root.is_object()) {
        root = TemplateJson::object();
    }
    // A missing canvas becomes JSON null, in which every path read gives none, so the size falls
    // back to 50×33 mm. The draft's own paper getters fall back to 0 instead.
    const TemplateJson canvas = [&] {
        const auto found = root.find("canvasInfo");
        return found != root.end() ? *found : TemplateJson();
    }();
    TemplateCompatFixture fixture;
    fixture.id = QStringLiteral("custom");
    fixture.title = name.trimmed().isEmpty() ? TemplateCompatDraft::kDefaultName : name.trimmed();
    fixture.expected = QStringLiteral("自定义");
    fixture.artifact = QStringLiteral("自定义 JSON");
    fixture.bytes = bytes;
    fixture.width = compatReadNum(canvas, QStringLiteral("size.width")).value_or(50);
    fixture.height = compatReadNum(canvas, QStringLiteral("size.height")).value_or(33);
    fixture.version = textOr(root, "version", kCurrentVersion);
    fixture.minReader = textOr(root, "minReaderVersion", kCurrentVersion);
    fixture.features = featureTexts(root);
    fixture.layer = TemplateFixtureLayer::core;
    fixture.group = QStringLiteral("core");
    fixture.priority = QStringLiteral("P0");
    return fixture;
}

}  // namespace qp
