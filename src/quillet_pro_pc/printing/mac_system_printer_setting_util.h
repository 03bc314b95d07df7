// The option choices a user made for a system print queue, kept in one small JSON file per queue
// ("mac_system_printer_settings/" under the application's documents folder, named by the
// version-5 UUID of the queue's URI), and their merge into the queue's PPD options.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "hostspool/ppd_info.h"
#include "hostspool/system_profiler_model.h"

namespace qp {

// Option keyword → key of the chosen value, in the stored order.
using StoredPPDChoices = std::vector<std::pair<QString, QString>>;

namespace SystemProfilerModelLocalExt {
// The folder of the files: "<documents>/mac_system_printer_settings".
QString settingsFolderPath();
// The version-5 UUID of the uri in the URL namespace, 36 lower-case characters.
QString localStorageFileName(const SystemProfilerModel& printer);
// Folder plus file name; creates the folder when it is missing.
QString localStorageFilePath(const SystemProfilerModel& printer);
// Empty when the queue has no file. Raises when the file cannot be read or is not a JSON object.
StoredPPDChoices readPrinterPPDInfoFromLocal(const SystemProfilerModel& printer);
// Writes the choices of every option, replacing the file. Raises when it cannot be written.
void savePrinterPPDInfoToLocal(const SystemProfilerModel& printer, const PPDInfo& info);
// The stored choices held by a file's bytes (every value in its text form). Raises when the bytes
// are not one JSON object.
StoredPPDChoices decodeStoredChoices(const QByteArray& bytes);
}  // namespace SystemProfilerModelLocalExt

namespace PPDInfoLocalExt {
// One pair per option of every group, in order, then per option outside the groups; a repeated
// name keeps its first place and the later value.
StoredPPDChoices toLocalMap(const PPDInfo& info);
QByteArray encodeLocalMap(const StoredPPDChoices& choices);
// Each stored pair applied where an option of that name offers that key; others ignored.
PPDInfo mergeWithLocal(const PPDInfo& info, const StoredPPDChoices& stored);
}  // namespace PPDInfoLocalExt

class MacSystemPrinterSettingUtil {
  public:
    using PPDSource = std::function<QCoro::Task<std::optional<PPDInfo>>(SystemProfilerModel)>;

    // The queue's PPD options with the stored choices applied, stored again; none (and no file
    // touched) when the queue has no PPD. A file that cannot be read or decoded is logged and
    // counts as no stored choices; a failed write is logged and the merged options still come back.
    static QCoro::Task<std::optional<PPDInfo>> queryAndMergeLocalInfo(SystemProfilerModel printer, PPDSource source);
    // Stores the choices of `info` for the queue (a failed write is logged) and gives `info` back.
    static QCoro::Task<PPDInfo> modifyAndSaveLocalInfo(SystemProfilerModel printer, PPDInfo info);
};

}  // namespace qp
