// Keys of the settings store.
#pragma once

#include <QString>

#include "fluxon_module/canvas/edit_type.h"

namespace qp::StorageConstants {

// The user record as JSON text.
inline const QString kCurrentUser = QStringLiteral("CurrentUser");
// Used as a key in the credential store, not in the settings file.
inline const QString kLastUserToken = QStringLiteral("LastUserToken");
// Holds the unit's numeric code as text, "1" or "2".
inline const QString kGlobalUnit = QStringLiteral("GlobalUnit");
inline const QString kCurrentLanguageCode = QStringLiteral("CurrentLanguageCode");
inline const QString kNewVersionNotify = QStringLiteral("NewVersionNotify");
// Inverted flag: true means the tutorial is switched off, and a missing key means it is on.
inline const QString kPdfTutorial = QStringLiteral("PdfTutorial");
inline const QString kGlobalPrintWideReminder = QStringLiteral("GlobalPrintWideReminder");
// The print preview settings as JSON text.
inline const QString kPrintPreviewSetting = QStringLiteral("PrintPreviewSetting");
inline const QString kDeviceUdid = QStringLiteral("DeviceUdid");
inline const QString kJudgeNewAccountResult = QStringLiteral("JudgeNewAccountResult");
inline const QString kUploadedDeviceInfoUdid = QStringLiteral("UploadedDeviceInfoUdid");

// "MaterialOrBorderLastTypeId_" followed by the edit type's code.
inline QString materialOrBorderLastTypeIdKey(EditType type) {
    // A code of 3 gives "MaterialOrBorderLastTypeId_3". Changing a type's code would leave its
    // stored id behind under the old key.
    return QStringLiteral("MaterialOrBorderLastTypeId_") + QString::number(editTypeCode(type));
}

}  // namespace qp::StorageConstants
