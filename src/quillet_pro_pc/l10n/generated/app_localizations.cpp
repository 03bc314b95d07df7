/*
 * Finds the application's texts by source key or by getter name, in one language at a time. A
 * StringTable is filled either from the arrays compiled into the application or from a JSON string
 * file read as parser events; once its entries are in place, index() builds the two hashes that
 * lookups go through. AppLocalizations pairs such a table with one language column. That column
 * follows from a locale, or from CurrentLanguage in current(), which caches the column of each
 * language but reads the language itself on every call.
 */
#include "quillet_pro_pc/l10n/generated/app_localizations.h"

#include <QFile>
#include <QSet>
#include <QtDebug>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "quillet_pro_pc/l10n/compiled_strings.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

namespace {

// The size is passed along, so a zero character inside a JSON string does not cut the text short.
QString fromStd(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Matches the column code of the string file, so traditional Chinese is found as "zh_TW", not
// under its enumerator name "zhTw".
std::optional<LocalizationTable> tableForColumn(const std::string& column) {
    return kLocalizationTables.fromCode(std::string_view(column));
}

}  // namespace

// The table is built on the first call, and the language guarantees that threads arriving
// meanwhile wait for it. It lives until the program ends, so pointers to its entries can be kept.
const StringTable& StringTable::instance() {
    static const StringTable table = [] {
        // The texts stay where the build put them (compiled_strings.h): each is a QString over its place in
        // the library, so starting reads and converts nothing and only the pages of the texts shown are touched.
        using namespace compiled_strings;
        // fromRawData makes a QString that points into kText without owning it, which holds
        // because kText is static data. The cast relies on QChar being one UTF-16 unit wide. An
        // empty span gives a null QString, which isEmpty() treats like any empty text.
        auto text = [](const Span& span) {
            return span.length == 0
                       ? QString()
                       : QString::fromRawData(reinterpret_cast<const QChar*>(kText + span.offset), span.length);
        };
        // Maps each compiled column to its slot in Entry::texts, so the column order of the file
        // need not follow the enum. An unknown column keeps an empty optional here: it is warned
        // about once, and its texts are left out below.
        std::vector<std::optional<LocalizationTable>> columns;
        for (std::size_t column = 0; column < kColumnCount; ++column) {
            columns.push_back(tableForColumn(kColumns[column]));
            if (!columns.back()) {
                qWarning().noquote() << "string table: the unknown language" << kColumns[column];
            }
        }
        // Spans lie entry after entry: key, getter, then the texts. With 24 columns the stride is
        // 26, so the entry at index 2 starts at span 52 and its first text is span 54.
        const std::size_t spansPerEntry = 2 + kColumnCount;
        StringTable compiled;
        compiled.m_entries.reserve(kEntryCount);
        for (std::size_t index = 0; index < kEntryCount; ++index) {
            const Span* spans = kSpans + index * spansPerEntry;
            Entry entry;
            entry.number = kNumbers[index];
            entry.key = text(spans[0]);
            entry.getter = text(spans[1]);
            for (std::size_t column = 0; column < kColumnCount; ++column) {
                if (columns[column]) {
                    entry.texts[std::size_t(*columns[column])] = text(spans[2 + column]);
                }
            }
            compiled.m_entries.push_back(std::move(entry));
        }
        compiled.index();
        return compiled;
    }();
    return table;
}

namespace {

// Reads the string file as a stream of JSON events, straight into the table's entries: no document
// tree is built, so loading costs one pass over the bytes and one conversion per text. A problem
// found in an entry is only reported once the whole file has parsed; a file that is not JSON, or
// has no "entries" list, gives an empty table and that single problem. A member that appears twice
// keeps its last value, as a JSON object would.
class StringFileReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    struct Result {
        std::vector<StringTable::Entry> entries;
        QStringList problems;
        bool usable = false;
    };

    // To be called once, after parsing, since it moves the result out. The entries are handed over
    // even when the file is unusable, so the caller has to check usable first.
    Result take() {
        m_result.usable = m_rootIsObject && m_sawEntriesList && !m_failed;
        return std::move(m_result);
    }

    bool null() override { return scalar(Kind::other); }
    bool boolean(bool) override { return scalar(Kind::other); }
    bool number_integer(number_integer_t value) override { return integer(value); }
    // The parser reports non-negative integers here and negative ones through number_integer. A
    // value beyond the signed range is clamped to its maximum instead of wrapping to a negative
    // number; that is still above the int range, so scalar() refuses it as an entry number.
    bool number_unsigned(number_unsigned_t value) override {
        return integer(value > number_unsigned_t(std::numeric_limits<number_integer_t>::max())
                           ? std::numeric_limits<number_integer_t>::max()
                           : number_integer_t(value));
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(Kind::other); }
    bool binary(binary_t&) override { return scalar(Kind::other); }
    bool string(string_t& value) override {
        // The pointer is good only during this callback; scalar() copies the text before
        // returning.
        m_text = &value;
        return scalar(Kind::string);
    }

    // An object is expected in three places: as the root, as an item of the entries list, and as
    // the "texts" of an item. Elsewhere it goes to container(), which skips it whole.
    bool start_object(std::size_t) override {
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        switch (m_where) {
            case Where::top:
                m_rootIsObject = true;
                m_where = Where::root;
                return true;
            case Where::entries:
                m_item = Item{};
                m_where = Where::item;
                return true;
            case Where::item:
                if (m_field == Field::texts) {
                    // A repeated "texts" member replaces the earlier one, so what that one
                    // collected is dropped, including a mark that it was no object.
                    m_item.textsIsObject = true;
                    m_item.texts.clear();
                    m_where = Where::texts;
                    return true;
                }
                break;
            case Where::root:
            case Where::texts:
            case Where::done:
                break;
        }
        return container();
    }

    // Mirrors start_object: a skipped object only lowers the depth, while a known one returns to
    // the level that encloses it. Closing an item is the moment its members are complete and can
    // be checked.
    bool end_object() override {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        if (m_where == Where::texts) {
            m_where = Where::item;
        } else if (m_where == Where::item) {
            finishItem();
            m_where = Where::entries;
        } else if (m_where == Where::root) {
            m_where = Where::done;
        }
        return true;
    }

    bool start_array(std::size_t) override {
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        // Only a list directly under the root's "entries" key is read; a list anywhere else is
        // skipped through container().
        if (m_where == Where::root && m_rootKeyIsEntries) {
            m_sawEntriesList = true;
            m_result.entries.clear();
            m_where = Where::entries;
            return true;
        }
        return container();
    }

    bool end_array() override {
        if (m_skip > 0) {
            --m_skip;
        } else if (m_where == Where::entries) {
            m_where = Where::root;
        }
        return true;
    }

    bool key(string_t& name) override {
        // Names inside a skipped value must not touch m_field or m_column, which still describe
        // the enclosing level.
        if (m_skip > 0) {
            return true;
        }
        if (m_where == Where::root) {
            m_rootKeyIsEntries = name == "entries";
        } else if (m_where == Where::item) {
            m_field = name == "entry"    ? Field::number
                      : name == "key"    ? Field::key
                      : name == "getter" ? Field::getter
                      : name == "texts"  ? Field::texts
                                         : Field::other;
        } else if (m_where == Where::texts) {
            m_column = name;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        // Returning false stops the parser, and the flag makes take() declare the result unusable,
        // so entries read before the error are not used.
        m_failed = true;
        return false;
    }

  private:
    // The level the next event belongs to. It moves inward from top through root, entries and item
    // to texts, and back out as each closes; done follows the end of the root object.
    enum class Where { top, root, entries, item, texts, done };
    enum class Field { number, key, getter, texts, other };
    enum class Kind { string, integer, other };

    // One member of "texts", kept even when its column or value is bad so that finishItem() can
    // report it with the entry's number.
    struct Text {
        std::optional<LocalizationTable> table;
        std::string unknownColumn;  // the column's name when it is no language of ours
        QString text;
        bool isString = false;
    };
    // The members of one item as read so far. An empty optional means the member was missing or
    // had the wrong type; both are treated alike.
    struct Item {
        std::optional<int> number;
        std::optional<QString> key;
        std::optional<QString> getter;
        bool textsIsObject = true;  // no "texts" member reads as an empty one
        std::vector<Text> texts;
    };

    bool integer(number_integer_t value) {
        m_integer = value;
        return scalar(Kind::integer);
    }

    // An object or a list where the file's form has none: the item is damaged, its content is skipped.
    bool container() {
        scalar(Kind::other);
        // The value's own opening counts as depth 1. For a "key" holding {"a": [1]} the depth goes
        // 1, 2, 1, 0, and reading resumes after the last bracket.
        m_skip = 1;
        return true;
    }

    // Takes a plain value to the place m_where and m_field point at. container() also calls it
    // with Kind::other, so an object or list in the wrong place overwrites the member just as a
    // value of the wrong type does.
    bool scalar(Kind kind) {
        if (m_skip > 0) {
            return true;
        }
        switch (m_where) {
            case Where::top:
            case Where::done:
                break;
            case Where::root:
                break;
            // An item of the list that is not an object has no members to check, so it is reported
            // at once.
            case Where::entries:
                m_result.problems.append(QStringLiteral("item %1 after entry %2 lacks an entry number, key or getter")
                                             .arg(m_result.entries.size() + 1)
                                             .arg(m_previousNumber));
                break;
            case Where::item:
                switch (m_field) {
                    case Field::number:
                        // The range is tested before narrowing to int. A number written as 3.0
                        // arrives as a float and so counts as missing.
                        m_item.number = kind == Kind::integer && m_integer >= std::numeric_limits<int>::min() &&
                                                m_integer <= std::numeric_limits<int>::max()
                                            ? std::optional<int>(int(m_integer))
                                            : std::nullopt;
                        break;
                    case Field::key:
                        m_item.key = kind == Kind::string ? std::optional<QString>(fromStd(*m_text)) : std::nullopt;
                        break;
                    case Field::getter:
                        m_item.getter = kind == Kind::string ? std::optional<QString>(fromStd(*m_text)) : std::nullopt;
                        break;
                    case Field::texts:
                        m_item.textsIsObject = false;
                        m_item.texts.clear();
                        break;
                    case Field::other:
                        break;
                }
                break;
            case Where::texts: {
                // Members may come in any order, so the entry number may still be unknown here.
                // The text is stored and judged when the item closes.
                Text text;
                text.table = tableForColumn(m_column);
                if (!text.table) {
                    text.unknownColumn = m_column;
                }
                text.isString = kind == Kind::string;
                if (text.isString && text.table) {
                    text.text = fromStd(*m_text);
                }
                m_item.texts.push_back(std::move(text));
                break;
            }
        }
        return true;
    }

    // Checks a completed item and either drops it with a problem or adds it. A missing number, key
    // or getter, a number out of order and a repeated getter drop it; faults in its texts are
    // reported but the entry stays. An empty key is accepted, an empty getter is not.
    void finishItem() {
        auto report = [this](const QString& problem) { m_result.problems.append(problem); };
        if (!m_item.number || !m_item.key || !m_item.getter || m_item.getter->isEmpty()) {
            report(QStringLiteral("item %1 after entry %2 lacks an entry number, key or getter")
                       .arg(m_result.entries.size() + 1)
                       .arg(m_previousNumber));
            return;
        }
        StringTable::Entry entry;
        entry.number = *m_item.number;
        entry.key = std::move(*m_item.key);
        entry.getter = std::move(*m_item.getter);
        // Numbers must rise strictly, though gaps are fine: after 7, both 7 and 5 are refused and
        // 9 is accepted.
        if (entry.number <= m_previousNumber) {
            report(QStringLiteral("entry %1 is not after entry %2").arg(entry.number).arg(m_previousNumber));
            return;
        }
        if (m_getters.contains(entry.getter)) {
            report(QStringLiteral("entry %1 repeats the getter %2").arg(entry.number).arg(entry.getter));
            return;
        }
        // Moves on only for accepted entries, so a dropped item does not affect the order check of
        // the next one.
        m_previousNumber = entry.number;
        if (!m_item.textsIsObject) {
            report(QStringLiteral("entry %1 has no texts object").arg(entry.number));
        } else {
            for (Text& text : m_item.texts) {
                if (!text.table) {
                    report(QStringLiteral("entry %1 has the unknown language %2")
                               .arg(entry.number)
                               .arg(fromStd(text.unknownColumn)));
                    continue;
                }
                // When a column appears twice both texts reach the same slot, and the later one
                // decides, even if it is no string and clears the slot.
                QString& slot = entry.texts[std::size_t(*text.table)];
                if (!text.isString) {
                    report(QStringLiteral("entry %1 has no text for %2").arg(entry.number).arg(codeOf(*text.table)));
                    slot.clear();
                } else {
                    slot = std::move(text.text);
                }
            }
        }
        // Goes by the known languages rather than the members read, so it also finds columns the
        // item does not mention.
        for (const auto& row : kLocalizationTables.entries) {
            if (entry.texts[std::size_t(row.value)].isEmpty()) {
                report(QStringLiteral("entry %1 has no text for %2").arg(entry.number).arg(codeOf(row.value)));
            }
        }
        m_getters.insert(entry.getter);
        m_result.entries.push_back(std::move(entry));
    }

    // Gives the column code as written in the file, such as "zh_TW", for use in problem messages.
    static QString codeOf(LocalizationTable table) {
        for (const auto& row : kLocalizationTables.entries) {
            if (row.value == table) {
                return QString::fromLatin1(row.code.data(), qsizetype(row.code.size()));
            }
        }
        return {};
    }

    Result m_result;
    Where m_where = Where::top;
    Field m_field = Field::other;
    std::string m_column;
    Item m_item;
    // Getters of the accepted entries, kept to refuse a repeated one.
    QSet<QString> m_getters;
    const string_t* m_text = nullptr;
    number_integer_t m_integer = 0;
    // Number of the last accepted entry. Starting at 0 means the first entry needs a number of at
    // least 1.
    int m_previousNumber = 0;
    int m_skip = 0;  // depth inside a value that is skipped
    bool m_rootIsObject = false;
    bool m_rootKeyIsEntries = false;
    bool m_sawEntriesList = false;
    bool m_failed = false;
};

}  // namespace

StringTable StringTable::parse(const QByteArray& json, QStringList* problems) {
    StringFileReader reader;
    // The returned flag can be ignored, because a failure has already reached parse_error() and
    // shows in result.usable.
    nlohmann::json::sax_parse(json.begin(), json.end(), &reader);
    StringFileReader::Result result = reader.take();
    StringTable table;
    if (!result.usable) {
        if (problems) {
            problems->append(QStringLiteral("the file is not a JSON object with an \"entries\" list"));
        }
        return table;
    }
    if (problems) {
        problems->append(result.problems);
    }
    table.m_entries = std::move(result.entries);
    table.index();
    return table;
}

// Call it once the entries are final. The hashes hold positions rather than pointers, so they stay
// right when the table is moved or copied, but not when entries are removed or reordered.
void StringTable::index() {
    m_byKey.reserve(qsizetype(m_entries.size()));
    m_byGetter.reserve(qsizetype(m_entries.size()));
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
        m_byKey.insert(m_entries[index].key, index);  // a later entry with the same key wins
        m_byGetter.insert(m_entries[index].getter, index);
    }
}

// The pointer leads into m_entries and is valid as long as this table is. The match is exact,
// including case.
const StringTable::Entry* StringTable::findKey(const QString& key) const {
    const auto it = m_byKey.constFind(key);
    return it == m_byKey.cend() ? nullptr : &m_entries[*it];
}

const StringTable::Entry* StringTable::findGetter(QStringView getter) const {
    const auto it = m_byGetter.constFind(getter.toString());
    return it == m_byGetter.cend() ? nullptr : &m_entries[*it];
}

AppLocalizations AppLocalizations::current() {
    // The table of each language, worked out once (every lookup of a text asks for it).
    static const std::vector<LocalizationTable> tables = [] {
        std::vector<LocalizationTable> byLanguage;
        for (const SupportedLanguage language : SupportedLanguageExt::values()) {
            // Languages index the vector by their enum value, so it grows as needed: value 3 with
            // two elements present makes it four long. A language whose locale has no table makes
            // the lookup throw, and the next call then tries to build the list again.
            byLanguage.resize(std::max(byLanguage.size(), std::size_t(language) + 1));
            byLanguage[std::size_t(language)] = lookupAppLocalizations(SupportedLanguageExt::locale(language)).table();
        }
        return byLanguage;
    }();
    // The result keeps the table chosen now; after a change of language, callers need a new one
    // from current().
    return AppLocalizations(tables.at(std::size_t(CurrentLanguage::valueOrDefault())));
}

QString AppLocalizations::className() const {
    const std::string_view name = kLocalizationTables.nameOf(m_table);
    QString suffix = QString::fromLatin1(name.data(), qsizetype(name.size()));
    // Needs a non-empty name; "zhTw" becomes "ZhTw".
    suffix[0] = suffix[0].toUpper();
    return QStringLiteral("AppLocalizations") + suffix;
}

std::optional<QString> AppLocalizations::textForKey(const QString& key) const {
    const StringTable::Entry* entry = m_strings->findKey(key);
    if (!entry) {
        return std::nullopt;
    }
    // Only this language's text of the entry found is considered. An empty one gives no value,
    // without trying another language or an earlier entry with the same key.
    const QString& text = entry->texts[std::size_t(m_table)];
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Unlike textForKey, this does not tell a missing getter from a missing text: both give an empty
// string.
QString AppLocalizations::text(QStringView getter) const {
    const StringTable::Entry* entry = m_strings->findGetter(getter);
    return entry ? entry->texts[std::size_t(m_table)] : QString();
}

namespace {

// Relies on Locale having made its codes canonical, so "iw" arrives here as "he". The script plays
// no part: zh-Hant-HK gets the zh table, because only the country TW selects zhTw.
std::optional<LocalizationTable> tableForLocale(const Locale& locale) {
    const QString& language = locale.languageCode();
    if (language == QLatin1StringView("zh") && locale.countryCode() == QLatin1StringView("TW")) {
        return LocalizationTable::zhTw;
    }
    for (const auto& row : kLocalizationTables.entries) {
        if (row.value != LocalizationTable::zhTw &&
            language == QLatin1StringView(row.code.data(), qsizetype(row.code.size()))) {
            return row.value;
        }
    }
    return std::nullopt;
}

}  // namespace

AppLocalizations lookupAppLocalizations(const Locale& locale) {
    const auto table = tableForLocale(locale);
    if (!table) {
        throw std::invalid_argument("no string table for the locale \"" + locale.toString().toStdString() + "\"");
    }
    return AppLocalizations(*table);
}

namespace AppLocalizationsDelegate {

// Drops the country first, so zh-TW is tested as zh. Since both Chinese tables exist, a locale
// accepted here also finds a table in lookupAppLocalizations.
bool isSupported(const Locale& locale) { return tableForLocale(Locale(locale.languageCode())).has_value(); }

}  // namespace AppLocalizationsDelegate

}  // namespace qp
