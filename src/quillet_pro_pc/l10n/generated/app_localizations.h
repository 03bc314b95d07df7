// The string table: one text per entry in each of the 24 language tables.
//
// The texts live in one UTF-8 JSON file (l10n/strings.json, also compiled in as the resource
// ":/l10n/strings.json" for its checks):
//   {"entries": [{"entry": 1, "key": "Quillet Pro", "getter": "appName",
//                 "texts": {"ar": "...", ..., "zh": "...", "zh_TW": "..."}}, ...]}
// The build compiles that file into the application's data (l10n/compiled_strings.h), which the table
// of the application reads in place.
// Entries are in key-map order with strictly increasing entry numbers. A key is the source text
// the views pass to `translate`, matched exactly; when two entries share a key, the later wins.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>
#include <vector>

#include "fluxon_component/enums/enum_table.h"
#include "quillet_pro_pc/l10n/locale.h"

namespace qp {

// The 24 language tables; the code is the table's column in the string file.
enum class LocalizationTable {
    ar,
    cs,
    da,
    de,
    el,
    en,
    es,
    fr,
    he,
    hu,
    id,
    it,
    ja,
    ko,
    ms,
    nl,
    pl,
    pt,
    ru,
    sv,
    th,
    vi,
    zh,
    zhTw
};

inline constexpr EnumTable<LocalizationTable, 24, std::string_view> kLocalizationTables{
    "LocalizationTable",
    {{
        {LocalizationTable::ar, "ar", "ar"}, {LocalizationTable::cs, "cs", "cs"},
        {LocalizationTable::da, "da", "da"}, {LocalizationTable::de, "de", "de"},
        {LocalizationTable::el, "el", "el"}, {LocalizationTable::en, "en", "en"},
        {LocalizationTable::es, "es", "es"}, {LocalizationTable::fr, "fr", "fr"},
        {LocalizationTable::he, "he", "he"}, {LocalizationTable::hu, "hu", "hu"},
        {LocalizationTable::id, "id", "id"}, {LocalizationTable::it, "it", "it"},
        {LocalizationTable::ja, "ja", "ja"}, {LocalizationTable::ko, "ko", "ko"},
        {LocalizationTable::ms, "ms", "ms"}, {LocalizationTable::nl, "nl", "nl"},
        {LocalizationTable::pl, "pl", "pl"}, {LocalizationTable::pt, "pt", "pt"},
        {LocalizationTable::ru, "ru", "ru"}, {LocalizationTable::sv, "sv", "sv"},
        {LocalizationTable::th, "th", "th"}, {LocalizationTable::vi, "vi", "vi"},
        {LocalizationTable::zh, "zh", "zh"}, {LocalizationTable::zhTw, "zhTw", "zh_TW"},
    }}};

inline constexpr std::size_t kLocalizationTableCount = kLocalizationTables.size();

// The entries of the string file, loaded once.
class StringTable {
  public:
    struct Entry {
        int number = 0;
        QString key;
        QString getter;
        std::array<QString, kLocalizationTableCount> texts;  // by LocalizationTable; empty when missing
    };

    // The table compiled into the application (a file the reader would find a problem in fails the
    // build); its texts are read in place, not copied.
    static const StringTable& instance();

    // Reads a string file. Each problem found (bad entry, missing or unknown language, wrong
    // order) is appended to `problems`; entries without a usable key or getter are skipped.
    static StringTable parse(const QByteArray& json, QStringList* problems = nullptr);

    const std::vector<Entry>& entries() const { return m_entries; }
    // The entry a key reaches: the last entry with exactly this key.
    const Entry* findKey(const QString& key) const;
    const Entry* findGetter(QStringView getter) const;

  private:
    void index();

    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_byKey;
    QHash<QString, std::size_t> m_byGetter;
};

// One language's table. Cheap to copy; it holds no state of its own.
class AppLocalizations {
  public:
    explicit AppLocalizations(LocalizationTable table, const StringTable& strings = StringTable::instance())
        : m_table(table), m_strings(&strings) {}

    // The table of the language in force.
    static AppLocalizations current();

    LocalizationTable table() const { return m_table; }
    // "AppLocalizationsZhTw"
    QString className() const;

    // The text of the entry that `key` reaches, or none when no entry has that key or the entry
    // has no text in this language.
    std::optional<QString> textForKey(const QString& key) const;
    // The text behind a getter name, empty when there is no such getter.
    QString text(QStringView getter) const;

    // Getters that views read directly.
    QString appName() const { return text(u"appName"); }
    QString searchTemplateNameSize() const { return text(u"searchTemplateNameSize"); }

    friend bool operator==(const AppLocalizations& a, const AppLocalizations& b) {
        return a.m_table == b.m_table && a.m_strings == b.m_strings;
    }

  private:
    LocalizationTable m_table;
    const StringTable* m_strings;
};

// The table for a locale: traditional Chinese for zh with country TW, otherwise by the
// canonical language code (every other Chinese locale gets simplified Chinese). Throws
// std::invalid_argument naming the locale for a language without a table.
AppLocalizations lookupAppLocalizations(const Locale& locale);

// The loader that gives the view tree the table of its locale.
namespace AppLocalizationsDelegate {

// True when the canonical language code has a table; the country does not matter.
bool isSupported(const Locale& locale);
inline AppLocalizations load(const Locale& locale) { return lookupAppLocalizations(locale); }
constexpr bool shouldReload() { return false; }

}  // namespace AppLocalizationsDelegate

}  // namespace qp
