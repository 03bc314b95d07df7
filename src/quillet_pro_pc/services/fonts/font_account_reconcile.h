// The account's font list and the local font table kept in line: after each successful fetch of the
// account list, rows of fonts the account no longer has are deleted or re-keyed to the account font
// that re-uploads the same file, and account fonts whose file is already here get a row. The merged
// list (one row per account font, newest uploads first) is what the font panels show; offline it is
// built from the cached list and the table is left as it is.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/services/fonts/user_font_service.h"

namespace qp {

// A local row the account no longer lists.
struct RemovedFontRecord {
    qint64 id = 0;
    QString sha;
    QString url;
};

namespace FontCloudDedup {
// Positive ids first, by descending value; the others by ascending value.
bool compareUploadOrder(qint64 a, qint64 b);
// The local ids of 1 and above that are not account ids, in local order.
QList<qint64> uploadFontIdsRemovedInCloud(const QList<qint64>& accountIds, const QList<qint64>& localIds);
// Removed id -> the account font that re-uploads its file: the same normalised URL, else the same
// URL file name when its stem has 16 or more characters, else a stem equal to the row's sha (any
// case). Each account font takes at most one removed row.
QHash<qint64, FontInfoUser> reuploadedFontIdPairs(const QList<FontInfoUser>& candidates,
                                                  const QList<RemovedFontRecord>& removed);
}  // namespace FontCloudDedup

namespace FontAccountReconcile {
// Rewrites the current user's rows (ids above 0) to match the account list; nothing when logged out.
QCoro::Task<void> run(QList<FontInfoUser> accountFonts);
}  // namespace FontAccountReconcile

namespace FontAccountList {
// The account's fonts as rows: fetched and reconciled, else from the cached list; empty when logged
// out or when there is neither.
QCoro::Task<std::vector<FontNameItemData>> list();
// As list(), asking the replaceable logged-in test; none when logged out or without any list.
QCoro::Task<std::optional<std::vector<FontNameItemData>>> verifiedUploadFonts();
// One row per account font, found locally by id, URL or sha, newest uploads first, with their files
// registered with the text engine; nothing is written.
QCoro::Task<std::vector<FontNameItemData>> mergeCloudFonts(QList<FontInfoUser> accountFonts);
}  // namespace FontAccountList

}  // namespace qp
