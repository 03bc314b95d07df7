// Saving a template as a new local one (duplicating) and uploading a local template to the user's
// cloud list.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "quillet_pro_pc/core/database/pattern_data.h"

namespace qp {

class PatternModel;

class SavePatternUtils {
  public:
    // Writes the files of a new local template (local id: now in microseconds) for `sourceRow`
    // (whose name the caller has already changed) and stores its row; when online, uploads it. The
    // new row (the uploaded one when the upload gave one), or none when the files or the row could
    // not be written.
    static QCoro::Task<std::optional<PatternData>> saveLocalFile(QByteArray pngBytes, PatternModel document,
                                                                 PatternData sourceRow);
    // Uploads the row's document and thumbnail (as an update of cloud template `id` when given) and
    // stores the answer's cloud id, timestamps, cloud paths and common template id in the local row.
    // The updated row, or none (nothing to upload, or a failed upload, which shows its message).
    // Errors of reading the document or thumbnail are raised.
    static QCoro::Task<std::optional<PatternData>> putApi(PatternData row, std::optional<QString> id = std::nullopt);
    // Inserts or updates the template row (by local id). False when the write failed (logged).
    static QCoro::Task<bool> storeRow(PatternData row);
};

}  // namespace qp
