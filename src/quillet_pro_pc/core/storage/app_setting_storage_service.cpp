/*
 * Keeps the application's settings by turning typed values into texts and flags under the keys of
 * StorageConstants and handing them to the single StorageService. Reads answer at once, with a
 * default or none when the key is missing; writes are coroutines to be awaited. The new-version
 * mark and the PDF tutorial flag also live in two notifiers, built on first use from the stored
 * value and updated by their setters. StorageService::init() has to run before a notifier is first
 * asked for, because the value read then is kept and the store is not read again.
 */
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"

#include <memory>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/core/storage/storage_service.h"

namespace qp {

using namespace StorageConstants;

namespace {

// Holds a pointer rather than the notifier itself, so that the notifier can be built late, from
// the stored value, and dropped again by resetNotifiers().
std::unique_ptr<StorageValueNotifier<std::optional<QString>>>& versionSlot() {
    static std::unique_ptr<StorageValueNotifier<std::optional<QString>>> slot;
    return slot;
}

std::unique_ptr<StorageValueNotifier<bool>>& tutorialSlot() {
    static std::unique_ptr<StorageValueNotifier<bool>> slot;
    return slot;
}

// Turns blank text into none, so " 1.2 " becomes "1.2" while "   " and an absent value both give
// none.
std::optional<QString> trimmed(const std::optional<QString>& text) {
    if (!text) {
        return std::nullopt;
    }
    const QString t = text->trimmed();
    if (t.isEmpty()) {
        return std::nullopt;
    }
    return t;
}

}  // namespace

// A missing key falls back to "1", the code of millimetres; a stored "2" gives inches.
SupportedUnit AppSettingStorageService::getCurrentUnit() {
    return SupportedUnitExt::fromString(
        StorageService::instance().getString(kGlobalUnit).value_or(QStringLiteral("1")));
}

QCoro::Task<bool> AppSettingStorageService::setCurrentUnit(SupportedUnit unit) {
    co_return co_await StorageService::instance().setString(kGlobalUnit, QString::number(unitCode(unit)));
}

std::optional<QString> AppSettingStorageService::getCurrentLanguageCode() {
    return StorageService::instance().getString(kCurrentLanguageCode);
}

QCoro::Task<bool> AppSettingStorageService::setCurrentLanguageCode(QString code) {
    co_return co_await StorageService::instance().setString(kCurrentLanguageCode, code);
}

std::optional<QString> AppSettingStorageService::getNewVersionNotify() {
    return trimmed(StorageService::instance().getString(kNewVersionNotify));
}

// A blank version removes the key instead of storing an empty text. The notifier is set after the
// store and whatever the write returned, so views follow the value in this run while the result
// tells the caller whether it was stored.
QCoro::Task<bool> AppSettingStorageService::setNewVersionNotify(std::optional<QString> version) {
    const auto value = trimmed(version);
    const bool ok = value ? co_await StorageService::instance().setString(kNewVersionNotify, *value)
                          : co_await StorageService::instance().remove(kNewVersionNotify);
    // If this call is what builds the notifier, it already reads the new value from the store, and
    // setValue() then finds no change and calls no listener.
    newVersionNotifier().setValue(value);
    co_return ok;
}

// Goes through setNewVersionNotify(), so the trimming and the notifier update apply here too.
QCoro::Task<bool> AppSettingStorageService::markNewVersionFound() {
    co_return co_await setNewVersionNotify(GlobalParams::appversion());
}

StorageValueNotifier<std::optional<QString>>& AppSettingStorageService::newVersionNotifier() {
    auto& slot = versionSlot();
    if (!slot) {
        slot = std::make_unique<StorageValueNotifier<std::optional<QString>>>(getNewVersionNotify());
    }
    return *slot;
}

// The stored flag is the inverse of the setting: enabled = true writes false and enabled = false
// writes true. The notifier carries the setting itself, not the stored flag.
QCoro::Task<bool> AppSettingStorageService::setPdfTutorialEnabledSetting(bool enabled) {
    const bool ok = co_await StorageService::instance().setBool(kPdfTutorial, !enabled);
    pdfTutorialEnabledNotifier().setValue(enabled);
    co_return ok;
}

StorageValueNotifier<bool>& AppSettingStorageService::pdfTutorialEnabledNotifier() {
    auto& slot = tutorialSlot();
    if (!slot) {
        // Undoes the inversion of the setter. With no stored flag, value_or(false) is negated to
        // true, so the tutorial starts out enabled.
        slot = std::make_unique<StorageValueNotifier<bool>>(
            !StorageService::instance().getBool(kPdfTutorial).value_or(false));
    }
    return *slot;
}

// The reminder is on until false has been stored.
bool AppSettingStorageService::getPrintWideReminderSetting() {
    return StorageService::instance().getBool(kGlobalPrintWideReminder).value_or(true);
}

QCoro::Task<bool> AppSettingStorageService::setPrintWideReminderSetting(bool on) {
    co_return co_await StorageService::instance().setBool(kGlobalPrintWideReminder, on);
}

std::optional<PrintPreviewSettingModel> AppSettingStorageService::getPrintPreviewSetting() {
    const auto text = StorageService::instance().getString(kPrintPreviewSetting);
    if (!text) {
        return std::nullopt;
    }
    // Only a missing text gives none; a parsing error is passed on to the caller.
    return PrintPreviewSettingModel::fromJson(OutsideJson::parse(text->toStdString()));
}

QCoro::Task<bool> AppSettingStorageService::setPrintPreviewSetting(PrintPreviewSettingModel setting) {
    co_return co_await StorageService::instance().setString(kPrintPreviewSetting,
                                                            QString::fromStdString(setting.toJson().dump()));
}

std::optional<QString> AppSettingStorageService::getDeviceUdid() {
    return StorageService::instance().getString(kDeviceUdid);
}

QCoro::Task<bool> AppSettingStorageService::setDeviceUdid(QString id) {
    co_return co_await StorageService::instance().setString(kDeviceUdid, id);
}

std::optional<QString> AppSettingStorageService::getMaterialOrBorderLastTypeId(EditType editType) {
    return StorageService::instance().getString(materialOrBorderLastTypeIdKey(editType));
}

QCoro::Task<bool> AppSettingStorageService::setMaterialOrBorderLastTypeId(EditType editType, QString id) {
    co_return co_await StorageService::instance().setString(materialOrBorderLastTypeIdKey(editType), id);
}

// Destroys the notifiers together with their listeners, so references obtained earlier must not be
// used afterwards. The next access builds new ones from the store.
void AppSettingStorageService::resetNotifiers() {
    versionSlot().reset();
    tutorialSlot().reset();
}

std::optional<QString> AppConfigStorageService::getLastJudgeNewAccountResultUUID() {
    return StorageService::instance().getString(kJudgeNewAccountResult);
}

// The task carries no result: a failed write is logged by StorageService and the caller is not
// told.
QCoro::Task<void> AppConfigStorageService::setLastJudgeNewAccountResultUUID(std::optional<QString> id) {
    if (id) {
        co_await StorageService::instance().setString(kJudgeNewAccountResult, *id);
    } else {
        co_await StorageService::instance().remove(kJudgeNewAccountResult);
    }
}

std::optional<QString> AppConfigStorageService::getUploadedDeviceInfoUdid() {
    return StorageService::instance().getString(kUploadedDeviceInfoUdid);
}

QCoro::Task<void> AppConfigStorageService::setUploadedDeviceInfoUdid(std::optional<QString> id) {
    if (id) {
        co_await StorageService::instance().setString(kUploadedDeviceInfoUdid, *id);
    } else {
        co_await StorageService::instance().remove(kUploadedDeviceInfoUdid);
    }
}

}  // namespace qp
