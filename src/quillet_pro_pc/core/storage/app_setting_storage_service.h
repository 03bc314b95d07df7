// Application settings kept in the settings store, and two observable values for views.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "fluxon_module/canvas/edit_type.h"
#include "quillet_pro_pc/core/print_preview_setting_model.h"
#include "quillet_pro_pc/core/storage/storage_value_notifier.h"
#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

// Static access only: the class has no state of its own, and the setters' bool tells whether the
// store accepted the write.
class AppSettingStorageService {
  public:
    // Millimetres when nothing is stored.
    static SupportedUnit getCurrentUnit();
    static QCoro::Task<bool> setCurrentUnit(SupportedUnit unit);

    static std::optional<QString> getCurrentLanguageCode();
    static QCoro::Task<bool> setCurrentLanguageCode(QString code);

    // Trimmed on reading and writing; none stands for no mark, and setting none or a blank text
    // removes the key.
    static std::optional<QString> getNewVersionNotify();
    static QCoro::Task<bool> setNewVersionNotify(std::optional<QString> version);
    static QCoro::Task<bool> markNewVersionFound();
    // The reference stays valid until resetNotifiers(). Listeners are called by
    // setNewVersionNotify(), not by writes made directly to the store.
    static StorageValueNotifier<std::optional<QString>>& newVersionNotifier();

    // Takes the meaning seen by views, true for enabled, although the store keeps the opposite
    // flag.
    static QCoro::Task<bool> setPdfTutorialEnabledSetting(bool enabled);
    static StorageValueNotifier<bool>& pdfTutorialEnabledNotifier();

    // True when nothing is stored.
    static bool getPrintWideReminderSetting();
    static QCoro::Task<bool> setPrintWideReminderSetting(bool on);

    // None when absent; raises when the stored text is not a print-preview setting.
    static std::optional<PrintPreviewSettingModel> getPrintPreviewSetting();
    static QCoro::Task<bool> setPrintPreviewSetting(PrintPreviewSettingModel setting);

    static std::optional<QString> getDeviceUdid();
    static QCoro::Task<bool> setDeviceUdid(QString id);

    // One id is remembered per edit type code, so setting it for one type leaves the others alone.
    static std::optional<QString> getMaterialOrBorderLastTypeId(EditType editType);
    static QCoro::Task<bool> setMaterialOrBorderLastTypeId(EditType editType, QString id);

    // Forgets the two observable values (tests).
    static void resetNotifiers();
};

// Identifiers remembered between runs; the setters return no success flag.
class AppConfigStorageService {
  public:
    static std::optional<QString> getLastJudgeNewAccountResultUUID();
    // None removes the key.
    static QCoro::Task<void> setLastJudgeNewAccountResultUUID(std::optional<QString> id);
    static std::optional<QString> getUploadedDeviceInfoUdid();
    static QCoro::Task<void> setUploadedDeviceInfoUdid(std::optional<QString> id);
};

}  // namespace qp
