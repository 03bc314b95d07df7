/*
 * Converts a label's text payload, its style and its font reference to and from JSON, and answers
 * questions a renderer asks of them. A font can be bound in two ways, by a plain list of paths or
 * by a structured reference, and much of the code keeps the two in agreement. withFont sets both
 * together, toJson reconciles them again in its output without touching the item, and
 * fontLoadPaths decides which one supplies the files to load. Reading is lenient about font data:
 * entries that cannot be used are dropped, and a bad reference leaves the path list in force.
 */
#include "fluxon_module/canvas/vek_text_item.h"

#include <QUrl>

#include "fluxon_component/extensions/kw_string.h"
#include "fluxon_component/extensions/kw_text_style.h"
#include "fluxon_component/values/number_text.h"
#include "fluxon_module/canvas/enum_json.h"

namespace qp {

namespace {

// An unset number becomes JSON null, so its key still appears in the written map.
ojson optReal(const std::optional<double>& v) { return v ? LabelJson::real(*v) : ojson(); }

// The file name of a legacy cloud font URL: its last path segment, else "font".
QString legacyCloudFileName(const QString& url) {
    // Only the decoded path is examined, so a query string never ends up in the name. A path of
    // /fonts/My%20Font.ttf gives "My Font.ttf"; one ending in "/" has an empty last segment and
    // falls through to "font".
    const QUrl parsed(url);
    if (parsed.isValid()) {
        QStringList segments = parsed.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
        // An absolute path splits into an empty first part. Dropping it can leave the list empty,
        // as for a URL without a path, which is why emptiness is tested again before last().
        if (!segments.isEmpty() && segments.first().isEmpty()) {
            segments.removeFirst();
        }
        if (!segments.isEmpty()) {
            const QString last = segments.last().trimmed();
            if (!last.isEmpty()) {
                return last;
            }
        }
    }
    return QStringLiteral("font");
}

// Elements that are not text, or are empty, are skipped. An array with nothing left counts as no
// array at all, so a payload read from a document never holds a present but empty list.
std::optional<QStringList> fontPathsFromJson(const ojson* value) {
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    QStringList out;
    for (const auto& e : *value) {
        if (e.is_string() && !e.get<std::string>().empty()) {
            out << QString::fromStdString(e.get<std::string>());
        }
    }
    return out.isEmpty() ? std::nullopt : std::optional<QStringList>(out);
}

ojson stringList(const QStringList& list) {
    ojson a = ojson::array();
    for (const auto& s : list) {
        a.push_back(s.toStdString());
    }
    return a;
}

}  // namespace

Observable<bool>& TextRenderConfig::useScaledText() {
    // Created on the first call and shared by all later ones; the returned reference is to the
    // switch itself, so a change through it is what scaled() sees next.
    static Observable<bool> value(true);
    return value;
}

bool TextRenderConfig::scaled() { return useScaledText().value(); }

bool FontUploadPolicy::isFontUrl(const QString& path) {
    return path.startsWith(QLatin1String("http://")) || path.startsWith(QLatin1String("https://"));
}

QString FontUploadPolicy::fontFamilyOf(const QString& path) {
    // lastIndexOf gives -1 when a separator is absent, so with neither present slash + 1 is 0 and
    // the whole string is the name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "Foo.Bold.ttf" gives "Foo.Bold". Testing for > 0 rather than
    // >= 0 keeps ".ttf" from becoming an empty family.
    return dot > 0 ? name.left(dot) : name;
}

TextStyle TextStyleJson::defaultStyle() {
    TextStyle s;
    s.color = QColor::fromRgba(0xFF000000u);
    s.fontSize = 5.0;
    s.fontWeight = FontWeight::w400;
    s.fontStyle = FontStyle::normal;
    s.letterSpacing = 0.0;
    s.height = 0.0;
    s.decoration = TextDecoration::none();
    s.fontFeatures = {FontFeature{QStringLiteral("tnum"), 1}};
    return s;
}

TextStyle TextStyleJson::fromJson(const ojson& value) {
    if (!value.is_object()) {
        return defaultStyle();
    }
    // A map starts from a blank TextStyle, not from defaultStyle(), so a map without a font size
    // does not pick up 5.0 from there.
    TextStyle s;
    const ojson* color = LabelJson::find(value, "color");
    // A missing key is handed to the codec as JSON null, so the codec alone decides what absence
    // means; weight and style below do the same.
    s.color = ColorJson::from(color ? *color : ojson());
    s.fontSize = LabelJson::readNumOpt(value, "fontSize");
    const ojson* weight = LabelJson::find(value, "fontWeight");
    s.fontWeight = FontWeightJson::fromJson(weight ? *weight : ojson());
    const ojson* style = LabelJson::find(value, "fontStyle");
    s.fontStyle = FontStyleJson::fromJson(style ? *style : ojson());
    s.letterSpacing = LabelJson::readNumOpt(value, "letterSpacing");
    s.wordSpacing = LabelJson::readNumOpt(value, "wordSpacing");
    s.height = LabelJson::readNumOpt(value, "height");
    const ojson* decoration = LabelJson::find(value, "textDecoration");
    // The comparison is made on a double, so 1 and 1.0 both underline. Any other number, true or
    // the text "1" gives no decoration.
    s.decoration = (decoration && decoration->is_number() && decoration->get<double>() == 1.0)
                       ? TextDecoration::underline()
                       : TextDecoration::none();
    s.fontFamily = LabelJson::readStringOpt(value, "fontFamily");
    // json() writes no font features, so they are put back on each read; without this a saved
    // style would lose its tabular figures.
    s.fontFeatures = {FontFeature{QStringLiteral("tnum"), 1}};
    return s;
}

ojson TextStyleJson::json(const TextStyle& style) {
    ojson j = ojson::object();
    j["color"] = LabelJson::text(ColorJson::to(style.color));
    j["fontSize"] = optReal(style.fontSize);
    j["fontWeight"] = style.fontWeight ? ojson(FontWeightJson::json(*style.fontWeight)) : ojson();
    j["fontStyle"] = style.fontStyle ? ojson(FontStyleJson::json(*style.fontStyle)) : ojson();
    j["letterSpacing"] = optReal(style.letterSpacing);
    j["wordSpacing"] = optReal(style.wordSpacing);
    j["height"] = optReal(style.height);
    j["textDecoration"] = style.decoration ? ojson(TextDecorationJson::json(*style.decoration)) : ojson();
    j["fontFamily"] = style.fontFamily ? LabelJson::text(*style.fontFamily) : ojson();
    return j;
}

// The file name and display name are taken as given, whereas tryParse trims both. An upload never
// carries a URL, so that field is left unset.
VekFontRef VekFontRef::upload(const QString& fileName, const QString& name, std::optional<qint64> id) {
    if (fileName.isEmpty()) {
        throw FontRefArgumentError(QStringLiteral("fileName"), QStringLiteral("不能为空"));
    }
    return VekFontRef{name.isEmpty() ? fileName : name, fileName, id, std::nullopt, VekFontSource::upload};
}

VekFontRef VekFontRef::cloud(const QString& fileName, const QString& name, const QString& url,
                             std::optional<qint64> id) {
    // The file name is checked before the URL, so when both are empty the error names fileName.
    if (fileName.isEmpty()) {
        throw FontRefArgumentError(QStringLiteral("fileName"), QStringLiteral("不能为空"));
    }
    if (url.isEmpty()) {
        throw FontRefArgumentError(QStringLiteral("url"), QStringLiteral("云端字体必须有下载地址"));
    }
    return VekFontRef{name.isEmpty() ? fileName : name, fileName, id, url, VekFontSource::cloud};
}

std::optional<VekFontRef> VekFontRef::tryParse(const ojson& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    // A missing key and a value that is not text both read as an empty string, so the checks below
    // need to handle one case only.
    auto textOf = [&](const char* key) {
        const ojson* v = LabelJson::find(value, key);
        return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
    };
    const QString fileName = textOf("fileName").trimmed();
    if (fileName.isEmpty()) {
        return std::nullopt;
    }
    QString name = textOf("name").trimmed();
    if (name.isEmpty()) {
        name = fileName;
    }
    std::optional<qint64> id;
    // Only a JSON number counts as an id; the text "12" leaves it unset without rejecting the
    // reference.
    if (const ojson* v = LabelJson::find(value, "id"); v && v->is_number()) {
        id = LabelJson::truncateToInt(*v);
    }
    std::optional<QString> url;
    if (const QString u = textOf("url"); !u.isEmpty()) {
        url = u;
    }
    // A missing source rejects the whole reference, while a source text that is merely unfamiliar
    // is accepted further down as unknown.
    const ojson* src = LabelJson::find(value, "source");
    if (src == nullptr || !src->is_string()) {
        return std::nullopt;
    }
    const std::string source = src->get<std::string>();
    if (source == "upload") {
        // A URL stored beside an upload source is discarded, which matches what upload() builds.
        return VekFontRef{name, fileName, id, std::nullopt, VekFontSource::upload};
    }
    if (source == "cloud") {
        if (!url) {
            return std::nullopt;
        }
        return VekFontRef{name, fileName, id, url, VekFontSource::cloud};
    }
    // An unfamiliar source keeps its id and URL, but not its original text: toJson writes the name
    // of the unknown entry in its place.
    return VekFontRef{name, fileName, id, url, VekFontSource::unknown};
}

ojson VekFontRef::toJson() const {
    ojson j = ojson::object();
    j["source"] = std::string(kVekFontSourceTable.nameOf(source));
    j["name"] = LabelJson::text(name);
    j["fileName"] = LabelJson::text(fileName);
    // Unset id and url are left out altogether, unlike the unset fields of a text style, which are
    // written as null.
    if (id) {
        j["id"] = *id;
    }
    if (url) {
        j["url"] = LabelJson::text(*url);
    }
    return j;
}

VEKTextItem VEKTextItem::fromJson(const ojson& map) {
    VEKTextItem t;
    t.content = LabelJson::readString(map, "content", QString());
    const ojson* alignment = LabelJson::find(map, "alignment");
    t.alignment = AlignmentJson::from(alignment ? *alignment : ojson());
    const ojson* style = LabelJson::find(map, "textStyle");
    t.textStyle = TextStyleJson::fromJson(style ? *style : ojson());
    t.leading = LabelJson::readNum(map, "leading", 0);
    t.lineHeight = LabelJson::readNum(map, "lineHeight", 0);
    t.arcDegree = LabelJson::readNum(map, "arcDegree", 0);
    t.singleCharPerLine = LabelJson::readBool(map, "singleCharPerLine", false);
    t.sizeCalcMode = EnumJson::fromInteger(kTextCalcModeTable, map, "sizeCalcMode", TextCalcMode::legacy);
    t.textOrientation =
        EnumJson::fromInteger(kTextOrientationTable, map, "textOrientation", TextOrientation::horizontal);
    t.fontPaths = fontPathsFromJson(LabelJson::find(map, "fontPaths"));
    const ojson* ref = LabelJson::find(map, "fontRef");
    // A reference that does not parse becomes none and raises no error; the paths read just above
    // then remain the only font binding.
    t.fontRef = ref ? VekFontRef::tryParse(*ref) : std::nullopt;
    if (const ojson* excel = LabelJson::readObjectOpt(map, "excelDataItem")) {
        t.excelDataItem = ExcelDataItem::fromJson(*excel);
    }
    return t;
}

ojson VEKTextItem::toJson() const {
    ojson j = ojson::object();
    j["content"] = LabelJson::text(content);
    j["alignment"] = AlignmentJson::json(alignment);
    j["textStyle"] = TextStyleJson::json(textStyle);
    // Both font keys are written here even if they are erased or replaced below, which fixes their
    // position among the other keys.
    j["fontPaths"] = fontPaths ? stringList(*fontPaths) : ojson();
    j["fontRef"] = fontRef ? fontRef->toJson() : ojson();
    j["leading"] = LabelJson::real(leading);
    j["lineHeight"] = LabelJson::real(lineHeight);
    j["singleCharPerLine"] = singleCharPerLine;
    j["sizeCalcMode"] = kTextCalcModeTable.codeOf(sizeCalcMode);
    j["textOrientation"] = kTextOrientationTable.codeOf(textOrientation);
    j["arcDegree"] = LabelJson::real(arcDegree);
    j["excelDataItem"] = excelDataItem ? excelDataItem->toJson() : ojson();

    // Bring the two font keys into step; a replaced key keeps its place.
    const bool noPaths = !fontPaths || fontPaths->isEmpty();
    if (!fontRef) {
        // A single URL in the old path list is written as a cloud reference too. One path ending
        // in /fonts/Foo.ttf gives a reference with name and fileName "Foo.ttf", no id and that
        // URL. Two paths, or one local path, stay a plain list with no fontRef key.
        if (fontPaths && fontPaths->size() == 1 && FontUploadPolicy::isFontUrl(fontPaths->first())) {
            const QString url = fontPaths->first();
            const QString file = legacyCloudFileName(url);
            j["fontRef"] = VekFontRef{file, file, std::nullopt, url, VekFontSource::cloud}.toJson();
            j["fontPaths"] = stringList({url});
        } else {
            if (noPaths) {
                j.erase("fontPaths");
            }
            j.erase("fontRef");
        }
        return j;
    }
    // With a reference present, its source decides the paths: unknown keeps them, upload drops
    // them, and cloud overwrites them with its URL, so paths left from an earlier binding are not
    // written for the last two.
    switch (fontRef->source) {
        case VekFontSource::unknown:
            if (noPaths) {
                j.erase("fontPaths");
            }
            break;
        case VekFontSource::upload:
            j.erase("fontPaths");
            break;
        case VekFontSource::cloud:
            // VekFontRef is a plain struct, so a cloud reference filled in by hand may lack the
            // URL that cloud() and tryParse insist on.
            if (fontRef->url) {
                j["fontPaths"] = stringList({*fontRef->url});
            } else {
                j.erase("fontPaths");
            }
            break;
    }
    return j;
}

QString VEKTextItem::toString() const {
    return QStringLiteral(
               "VEKTextItem:\ncontent:%1\nalignment:(%2, %3)\ntextStyle:%4\nfontPaths:%5\nfontRef:%6\n"
               "leading:%7\nlineHeight:%8\nsingleCharPerLine:%9\nsizeCalcMode:%10\ntextOrientation:%11\n"
               "arcDegree:%12\nexcelDataItem:%13\n")
        .arg(content, NumberText::doubleText(alignment.x), NumberText::doubleText(alignment.y),
             QString::fromStdString(TextStyleJson::json(textStyle).dump()),
             fontPaths ? fontPaths->join(QLatin1Char(',')) : QStringLiteral("null"),
             fontRef ? QString::fromStdString(fontRef->toJson().dump()) : QStringLiteral("null"),
             NumberText::doubleText(leading), NumberText::doubleText(lineHeight),
             singleCharPerLine ? QStringLiteral("true") : QStringLiteral("false"),
             kTextCalcModeTable.toString(sizeCalcMode), kTextOrientationTable.toString(textOrientation))
        .arg(NumberText::doubleText(arcDegree), excelDataItem ? excelDataItem->toString() : QStringLiteral("null"));
}

// For the plain fields nullopt means keep. The font fields can themselves be unset, so they take a
// KWFieldUpdate, which tells keep, set and clear apart. Fields without a parameter, such as
// leading, orientation and the spreadsheet binding, come along with the copy. The two font fields
// are changed independently here; use withFont to change them together.
VEKTextItem VEKTextItem::copyWith(std::optional<Alignment> newAlignment, std::optional<QString> newContent,
                                  KWFieldUpdate<QStringList> newFontPaths, KWFieldUpdate<VekFontRef> newFontRef,
                                  std::optional<double> newLineHeight, std::optional<TextCalcMode> newSizeCalcMode,
                                  std::optional<TextStyle> newTextStyle) const {
    VEKTextItem t = *this;
    t.alignment = newAlignment.value_or(alignment);
    t.content = newContent.value_or(content);
    t.fontPaths = newFontPaths.applyTo(fontPaths);
    t.fontRef = newFontRef.applyTo(fontRef);
    t.lineHeight = newLineHeight.value_or(lineHeight);
    t.sizeCalcMode = newSizeCalcMode.value_or(sizeCalcMode);
    t.textStyle = newTextStyle.value_or(textStyle);
    return t;
}

VEKTextItem VEKTextItem::withFont(const std::optional<VekFontRef>& ref) const {
    if (!ref) {
        return copyWith(std::nullopt, std::nullopt, ClearField{}, ClearField{});
    }
    switch (ref->source) {
        case VekFontSource::upload:
            return copyWith(std::nullopt, std::nullopt, ClearField{}, SetField(*ref));
        case VekFontSource::cloud:
            // The two branches have different types, so each is converted to KWFieldUpdate for the
            // conditional to compile.
            return copyWith(std::nullopt, std::nullopt,
                            ref->url ? KWFieldUpdate<QStringList>(SetField(QStringList{*ref->url}))
                                     : KWFieldUpdate<QStringList>(ClearField{}),
                            SetField(*ref));
        case VekFontSource::unknown:
            break;
    }
    // The empty update leaves the paths untouched, as toJson does for an unknown source.
    return copyWith(std::nullopt, std::nullopt, {}, SetField(*ref));
}

QStringList VEKTextItem::fontLoadPaths() const {
    if (fontRef) {
        switch (fontRef->source) {
            case VekFontSource::unknown:
                // Nothing is loaded for an unknown source, even when the item still holds paths.
                return {};
            case VekFontSource::upload:
                return fontRef->fileName.isEmpty() ? QStringList{} : QStringList{fontRef->fileName};
            case VekFontSource::cloud:
                if (fontRef->url) {
                    return {*fontRef->url};
                }
                // A cloud reference without a URL leaves the switch and falls back to the path
                // list.
                break;
        }
    }
    QStringList out;
    if (fontPaths) {
        for (const auto& p : *fontPaths) {
            // fromJson has already dropped empty paths, but a list set through copyWith may still
            // contain them.
            if (!p.isEmpty()) {
                out << p;
            }
        }
    }
    return out;
}

std::optional<QString> VEKTextItemArg::curFontPath(const VEKTextItem& t) {
    const QStringList paths = t.fontLoadPaths();
    return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
}

QString VEKTextItemArg::myShowString(const VEKTextItem& t, const QString& fallback) {
    // Only a truly empty text gives way to the fallback; a text of spaces is shown as it is.
    return t.content.isEmpty() ? fallback : t.content;
}

Qt::AlignmentFlag VEKTextItemArg::textAlign(const VEKTextItem& t) {
    if (t.alignment == Alignment::centerRight()) {
        return Qt::AlignRight;
    }
    if (t.alignment == Alignment::center()) {
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

StrutStyle VEKTextItemArg::strutStyle(const VEKTextItem& t) {
    return KWTextStyle::kwStrutStyle(t.textStyle, t.lineHeight, true);
}

TextSpan VEKTextItemArg::myTextSpan(const VEKTextItem& t, const QString& fallback) {
    TextSpan span;
    span.text = myShowString(t, fallback);
    span.style = t.textStyle;
    return span;
}

bool VEKTextItemArg::isUnderLine(const VEKTextItem& t) { return KWTextStyle::kwIsUnderline(t.textStyle); }

// Looks at the stored content only, so emoji in a fallback shown by myShowString do not count.
bool VEKTextItemArg::containsEmoji(const VEKTextItem& t) { return KWString::kwContainsEmoji(t.content); }

// Only the mode is switched; nothing is measured again here, and every other field is carried over
// unchanged.
VEKTextItem VEKTextItemCalcModeExt::migratedCalc(const VEKTextItem& t) {
    if (t.sizeCalcMode == TextCalcMode::scaled) {
        return t;
    }
    VEKTextItem m = t;
    m.sizeCalcMode = TextCalcMode::scaled;
    return m;
}

}  // namespace qp
