#include "quillet_pro_pc/l10n/generated/app_localizations.h"

#include "quillet_pro_pc/core/localization/current_language.h"
#include "quillet_pro_pc/core/localization/supported_language.h"

#include <QFile>
#include <QtDebug>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>
#include <vector>

static void initStringTableResource() { Q_INIT_RESOURCE(l10n); }

namespace qp {

namespace {

const QString kStringFile = QStringLiteral(":/l10n/strings.json");

QString fromStd(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::optional<LocalizationTable> tableForColumn(const std::string& column) {
    return kLocalizationTables.fromCode(std::string_view(column));
}

}  // namespace

const StringTable& StringTable::instance() {
    static const StringTable table = [] {
        initStringTableResource();
        QFile file(kStringFile);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "string table: cannot open" << kStringFile;
            return StringTable{};
        }
        QStringList problems;
        StringTable loaded = parse(file.readAll(), &problems);
        for (const QString& problem : problems) {
            qWarning().noquote() << "string table:" << problem;
        }
        return loaded;
    }();
    return table;
}

StringTable StringTable::parse(const QByteArray& json, QStringList* problems) {
    auto report = [problems](const QString& problem) {
        if (problems) {
            problems->append(problem);
        }
    };
    StringTable table;
    const auto root = nlohmann::ordered_json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("entries") || !root["entries"].is_array()) {
        report(QStringLiteral("the file is not a JSON object with an \"entries\" list"));
        return table;
    }
    int previousNumber = 0;
    for (const auto& item : root["entries"]) {
        const int position = int(table.m_entries.size()) + 1;
        if (!item.is_object() || !item.contains("entry") || !item["entry"].is_number_integer() ||
            !item.contains("key") || !item["key"].is_string() || !item.contains("getter") ||
            !item["getter"].is_string() || item["getter"].get<std::string>().empty()) {
            report(QStringLiteral("item %1 after entry %2 lacks an entry number, key or getter").arg(position).arg(previousNumber));
            continue;
        }
        Entry entry;
        entry.number = item["entry"].get<int>();
        entry.key = fromStd(item["key"].get<std::string>());
        entry.getter = fromStd(item["getter"].get<std::string>());
        if (entry.number <= previousNumber) {
            report(QStringLiteral("entry %1 is not after entry %2").arg(entry.number).arg(previousNumber));
            continue;
        }
        if (table.m_byGetter.contains(entry.getter)) {
            report(QStringLiteral("entry %1 repeats the getter %2").arg(entry.number).arg(entry.getter));
            continue;
        }
        previousNumber = entry.number;
        const auto texts = item.contains("texts") ? item["texts"] : nlohmann::ordered_json::object();
        if (!texts.is_object()) {
            report(QStringLiteral("entry %1 has no texts object").arg(entry.number));
        } else {
            for (const auto& [column, text] : texts.items()) {
                const auto tableId = tableForColumn(column);
                if (!tableId) {
                    report(QStringLiteral("entry %1 has the unknown language %2").arg(entry.number).arg(fromStd(column)));
                } else if (!text.is_string()) {
                    report(QStringLiteral("entry %1 has no text for %2").arg(entry.number).arg(fromStd(column)));
                } else {
                    entry.texts[std::size_t(*tableId)] = fromStd(text.get<std::string>());
                }
            }
        }
        for (const auto& row : kLocalizationTables.entries) {
            if (entry.texts[std::size_t(row.value)].isEmpty()) {
                report(QStringLiteral("entry %1 has no text for %2")
                           .arg(entry.number)
                           .arg(QString::fromLatin1(row.code.data(), qsizetype(row.code.size()))));
            }
        }
        const std::size_t index = table.m_entries.size();
        table.m_byKey.insert(entry.key, index);  // a later entry with the same key wins
        table.m_byGetter.insert(entry.getter, index);
        table.m_entries.push_back(std::move(entry));
    }
    return table;
}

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
            byLanguage.resize(std::max(byLanguage.size(), std::size_t(language) + 1));
            byLanguage[std::size_t(language)] = lookupAppLocalizations(SupportedLanguageExt::locale(language)).table();
        }
        return byLanguage;
    }();
    return AppLocalizations(tables.at(std::size_t(CurrentLanguage::valueOrDefault())));
}

QString AppLocalizations::className() const {
    const std::string_view name = kLocalizationTables.nameOf(m_table);
    QString suffix = QString::fromLatin1(name.data(), qsizetype(name.size()));
    suffix[0] = suffix[0].toUpper();
    return QStringLiteral("AppLocalizations") + suffix;
}

std::optional<QString> AppLocalizations::textForKey(const QString& key) const {
    const StringTable::Entry* entry = m_strings->findKey(key);
    if (!entry) {
        return std::nullopt;
    }
    const QString& text = entry->texts[std::size_t(m_table)];
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

QString AppLocalizations::text(QStringView getter) const {
    const StringTable::Entry* entry = m_strings->findGetter(getter);
    return entry ? entry->texts[std::size_t(m_table)] : QString();
}

namespace {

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

bool isSupported(const Locale& locale) { return tableForLocale(Locale(locale.languageCode())).has_value(); }

}  // namespace AppLocalizationsDelegate

}  // namespace qp
