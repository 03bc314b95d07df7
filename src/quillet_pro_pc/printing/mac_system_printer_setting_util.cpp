/*
 * Remembers the option choices of each system printer in a small JSON file and lays them over the
 * options the printer reports. A query fetches the current options, reads the stored pairs,
 * applies those the printer still offers and writes the outcome back; a change by the user is
 * written directly. The storage helpers throw on failure, and the two coroutines at the end log
 * these errors and carry on, so a broken file never costs the caller the printer's options.
 */
#include "quillet_pro_pc/printing/mac_system_printer_setting_util.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/file_paths.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

using Json = nlohmann::ordered_json;

// A settings file holds a few dozen short pairs; anything far larger is not one of ours.
constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

// Strings come back without quotes; other values keep their JSON spelling, so the number 5 becomes
// "5" and true becomes "true".
QString textFormOf(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

}  // namespace

QString SystemProfilerModelLocalExt::settingsFolderPath() {
    return QDir(FilePaths::documentsFolderPath()).filePath(QStringLiteral("mac_system_printer_settings"));
}

// A version 5 UUID is computed from the namespace and the name alone, so the same URI leads to the
// same file at every start. It also avoids the slashes and colons of a URI in a file name. Another
// namespace value would leave the existing files unfound.
QString SystemProfilerModelLocalExt::localStorageFileName(const SystemProfilerModel& printer) {
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(urlNamespace, printer.uri).toString(QUuid::WithoutBraces).toLower();
}

QString SystemProfilerModelLocalExt::localStorageFilePath(const SystemProfilerModel& printer) {
    const QString folder = settingsFolderPath();
    // Reading creates the folder too. The result is not checked here; if the folder is missing, a
    // later write fails on opening the file.
    QDir().mkpath(folder);
    return QDir(folder).filePath(localStorageFileName(printer));
}

StoredPPDChoices SystemProfilerModelLocalExt::decodeStoredChoices(const QByteArray& bytes) {
    const Json json = OutsideJson::parse(bytes);
    if (!json.is_object()) {
        throw std::runtime_error("the settings file does not hold a JSON object");
    }
    StoredPPDChoices out;
    // The ordered JSON type keeps the pairs in file order, and mergeWithLocal() applies them in
    // that order.
    for (auto it = json.begin(); it != json.end(); ++it) {
        out.emplace_back(QString::fromStdString(it.key()), textFormOf(it.value()));
    }
    return out;
}

StoredPPDChoices SystemProfilerModelLocalExt::readPrinterPPDInfoFromLocal(const SystemProfilerModel& printer) {
    QFile file(localStorageFilePath(printer));
    // A printer without a file is the normal first case and gives an empty list, not an error.
    if (!file.exists()) {
        return {};
    }
    // A file of exactly 1048576 bytes still passes, one byte more throws. The same limit on the
    // read below holds even if the file grows after this check.
    if (file.size() > kMaxSettingsFileBytes) {
        throw std::runtime_error("the settings file is too large");
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(("cannot read " + file.fileName() + ": " + file.errorString()).toStdString());
    }
    return decodeStoredChoices(file.read(kMaxSettingsFileBytes));
}

void SystemProfilerModelLocalExt::savePrinterPPDInfoToLocal(const SystemProfilerModel& printer, const PPDInfo& info) {
    QSaveFile file(localStorageFilePath(printer));
    const QByteArray bytes = PPDInfoLocalExt::encodeLocalMap(PPDInfoLocalExt::toLocalMap(info));
    // QSaveFile writes to a temporary file that replaces the old one only in commit(), so a failed
    // or short write leaves the previous settings in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(("cannot write " + file.fileName() + ": " + file.errorString()).toStdString());
    }
}

StoredPPDChoices PPDInfoLocalExt::toLocalMap(const PPDInfo& info) {
    StoredPPDChoices out;
    for (const PPDPrinterOption& option : info.allOptions()) {
        // Names are unique in the result: with "A4" and later "A5" under one name, a single entry
        // remains, at the first one's position but with "A5".
        auto same = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == option.name; });
        if (same != out.end()) {
            same->second = option.currentValue;
        } else {
            out.emplace_back(option.name, option.currentValue);
        }
    }
    return out;
}

QByteArray PPDInfoLocalExt::encodeLocalMap(const StoredPPDChoices& choices) {
    Json json = Json::object();
    for (const auto& [name, key] : choices) {
        json[name.toStdString()] = key.toStdString();
    }
    return QByteArray::fromStdString(json.dump());
}

// Starts from the printer's own options and changes only what a stored pair can still select. A
// pair with an unknown name, or with a key no longer offered, is skipped and the reported value
// stays.
PPDInfo PPDInfoLocalExt::mergeWithLocal(const PPDInfo& info, const StoredPPDChoices& stored) {
    // Whether one of the options of that name offers the key.
    const auto offers = [](const std::vector<PPDPrinterOption>& options, const QString& name, const QString& key) {
        // Name and key must match on the same option; a key offered by an option of another name
        // does not count.
        return std::any_of(options.begin(), options.end(), [&](const PPDPrinterOption& option) {
            return option.name == name && std::any_of(option.availableValues.begin(), option.availableValues.end(),
                                                      [&](const PPDPrinterOptionValue& v) { return v.key == key; });
        });
    };
    PPDInfo merged = info;
    for (const auto& entry : stored) {
        const QString& name = entry.first;
        const QString& key = entry.second;
        // Every group holding an option of that name that offers the key takes the choice, and so
        // do the options outside the groups.
        std::vector<QString> groupsToUpdate;
        // The names are collected first because each update assigns a new value to merged, which
        // would invalidate a loop running over merged.groups.
        for (const PPDPrinterGroup& group : merged.groups) {
            if (offers(group.options, name, key)) {
                groupsToUpdate.push_back(group.name);
            }
        }
        for (const QString& groupName : groupsToUpdate) {
            merged = merged.updateGroupOptionValue(groupName, name, key);
        }
        if (offers(merged.ungroupedOptions, name, key)) {
            merged = merged.updateUngroupedOptionValue(name, key);
        }
    }
    return merged;
}

// The printer is taken by value, so it stays valid in the coroutine frame while the query is
// awaited. Only a failed or empty query gives no result.
QCoro::Task<std::optional<PPDInfo>> MacSystemPrinterSettingUtil::queryAndMergeLocalInfo(SystemProfilerModel printer,
                                                                                        PPDSource source) {
    std::optional<PPDInfo> info;
    try {
        auto query = source(printer);
        info = co_await std::move(query);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("读取系统打印机 PPD 失败: ") + printer.name, &e);
        info.reset();
    }
    if (!info) {
        co_return std::nullopt;
    }
    StoredPPDChoices stored;
    try {
        stored = SystemProfilerModelLocalExt::readPrinterPPDInfoFromLocal(printer);
    } catch (const std::exception& e) {
        // An unreadable file counts as no stored choices; it is rewritten below.
        AppLogger::error(QStringLiteral("读取系统打印机本地设置失败: ") + printer.name, &e);
        stored.clear();
    }
    PPDInfo merged = stored.empty() ? *info : PPDInfoLocalExt::mergeWithLocal(*info, stored);
    try {
        // Saved even when nothing was stored before, so the first query fixes the reported values
        // as choices: if "A4" is saved and the printer later reports "A5", the next merge returns
        // to "A4" as long as it is offered. Skipped pairs disappear from the file here.
        SystemProfilerModelLocalExt::savePrinterPPDInfoToLocal(printer, merged);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("保存系统打印机本地设置失败: ") + printer.name, &e);
    }
    co_return merged;
}

// Nothing is merged or checked against the printer: the given options replace the stored ones and
// come back unchanged, even when saving fails.
QCoro::Task<PPDInfo> MacSystemPrinterSettingUtil::modifyAndSaveLocalInfo(SystemProfilerModel printer, PPDInfo info) {
    try {
        SystemProfilerModelLocalExt::savePrinterPPDInfoToLocal(printer, info);
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("保存系统打印机本地设置失败: ") + printer.name, &e);
    }
    co_return info;
}

}  // namespace qp
