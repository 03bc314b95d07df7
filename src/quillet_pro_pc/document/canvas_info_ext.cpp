/*
 * Creates, compares, filters, sorts and merges the rows that describe canvas sizes. The functions
 * for one row leave their input untouched and return a copy or a derived value; the list functions
 * build on them, and customSort() alone reorders its argument in place. Sorting comes before
 * duplicate removal, because removal keeps the first row of each size. mergeList() ties most of it
 * together: it pairs local and server rows by size, lets dataState() judge each pair by its
 * timestamps, prepares the rows to write with the sync functions, and stores them through
 * CanvasInfoModelProvider.
 */
#include "quillet_pro_pc/document/canvas_info_ext.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <vector>

#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_component/values/number_text.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/document/canvas_info_model_provider.h"
#include "quillet_pro_pc/document/pattern_model.h"

namespace qp {

namespace {

QString newLocalId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An absent value and an empty string both count as no text, so textOr() replaces either with its
// fallback.
bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

QString textOr(const std::optional<QString>& text, const QString& fallback) { return hasText(text) ? *text : fallback; }

// A use time in milliseconds: the text cut or padded to 13 digits; none when empty or not digits.
std::optional<qint64> useTime(const CanvasInfoData& row) {
    if (!row.useTimestamp || row.useTimestamp->isEmpty()) {
        return std::nullopt;
    }
    // Ten digits such as 1700000000 (seconds) become 1700000000000, and sixteen digits such as
    // 1700000000123456 are cut to 1700000000123, so times of different precision compare on one
    // scale.
    QString digits = row.useTimestamp->left(13);
    digits = digits.leftJustified(13, QLatin1Char('0'));
    // Checking each character also rejects a sign or a space, which toLongLong() could accept.
    // Thirteen digits always fit in a qint64.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    return digits.toLongLong();
}

// Of two rows (`a` before `b` in the list) the one used later; a missing time loses, a tie goes to b.
const CanvasInfoData* laterUsed(const CanvasInfoData* a, const CanvasInfoData* b) {
    const auto ta = useTime(*a);
    const auto tb = useTime(*b);
    // When neither row has a time this returns b, so among rows without times the last one wins.
    if (!tb) {
        return ta ? a : b;
    }
    if (!ta) {
        return b;
    }
    return *tb >= *ta ? b : a;
}

// < 0 when a goes before b: higher use count first, then the later use time when both have one.
int compareForList(const CanvasInfoData& a, const CanvasInfoData& b) {
    if (a.useNum != b.useNum) {
        return a.useNum > b.useNum ? -1 : 1;
    }
    const auto ta = useTime(a);
    const auto tb = useTime(b);
    if (ta && tb && *ta != *tb) {
        return *ta > *tb ? -1 : 1;
    }
    // A row without a time ties with any row of the same use count. With times 5, none and 9, the
    // first ties with the second and the second with the third, yet the third goes before the
    // first.
    return 0;
}

// A stable merge sort that takes an element of the right run first only when it goes strictly
// before: well defined for the list order above, which is not transitive for rows without a time.
void mergeSort(std::vector<CanvasInfoData>& rows) {
    std::vector<CanvasInfoData> buffer(rows.size());
    // Runs of 1, 2, 4 and so on rows are merged pairwise until one run covers the list. With five
    // rows and width 2, rows 0-1 merge with 2-3, and row 4 forms a run with an empty right side
    // that is just copied over.
    for (size_t width = 1; width < rows.size(); width *= 2) {
        for (size_t left = 0; left < rows.size(); left += 2 * width) {
            const size_t mid = std::min(left + width, rows.size());
            const size_t right = std::min(left + 2 * width, rows.size());
            size_t i = left, j = mid, k = left;
            while (i < mid && j < right) {
                buffer[k++] = compareForList(rows[j], rows[i]) < 0 ? std::move(rows[j++]) : std::move(rows[i++]);
            }
            while (i < mid) buffer[k++] = std::move(rows[i++]);
            while (j < right) buffer[k++] = std::move(rows[j++]);
        }
        // The merged pass becomes the input of the next one. The buffer is left with moved-from
        // rows, and each of them is overwritten in the next pass.
        rows.swap(buffer);
    }
}

// The text form of what isSame() compares. The underscores keep sizes such as 1 by 23 and 12 by 3
// from sharing a key.
QString sizeKey(const CanvasInfoData& row) {
    return NumberText::doubleText(row.width) + QLatin1Char('_') + NumberText::doubleText(row.height) +
           QLatin1Char('_') + QString::number(shapeTypeCode(row.shapeType));
}

}  // namespace

// ---- canvas data and new rows -------------------------------------------------------------------

ojson CanvasDataItem::toJson() const {
    ojson json = ojson::object();
    json["canvasInfoModel"] = CanvasInfoServerExt::toServerJson(canvasInfoModel);
    json["nfcModel"] = nullptr;
    return json;
}

// Makes a row that exists only on this device: the cloud id and cloud times are empty, so
// isCould() is false for it. One reading of the clock fills the use, update and create times,
// which therefore start out equal. The use count starts at 1, so finallyUserList() treats the row
// as used.
CanvasInfoData CanvasInfoExtInit::def(const std::optional<QByteArray>& bytes, const QString& name,
                                      CanvasShape shapeType, QSizeF size) {
    const QString now = KWDateTime::kwTimestampString();
    CanvasInfoData row;
    row.localId = newLocalId();
    row.cloudId = QString();
    row.useTimestamp = now;
    row.lUpdateTimestamp = now;
    row.lCreateTimestamp = now;
    row.cUpdateTimestamp = QString();
    row.cCreateTimestamp = QString();
    row.deviceId = GlobalParams::deviceId();
    row.width = size.width();
    row.height = size.height();
    row.name = name;
    row.shapeType = shapeType;
    row.nameInch = QString();
    row.type = CanvasInfoEnterType::edit;
    row.useNum = 1;
    row.bgUint8List = bytes;
    return row;
}

// ---- one row ------------------------------------------------------------------------------------

QString CanvasInfoExt::inchText(double millimetres) {
    // Rounds to two decimals and drops trailing zeros: 100 mm gives 3.94, 38.1 mm gives 1.5, and
    // 254 mm goes from 10.00 to 10. The decimal point stops the loop, so the zero that belongs to
    // 10 survives.
    QString text = QString::number(millimetres / 25.4, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    return text;
}

QString CanvasInfoExt::widthNumStrInInch(const CanvasInfoData& row) { return inchText(row.width); }
QString CanvasInfoExt::heightNumStrInInch(const CanvasInfoData& row) { return inchText(row.height); }
QString CanvasInfoExt::widthNumStr(const CanvasInfoData& row) { return NumberText::doubleText(row.width); }
QString CanvasInfoExt::heightNumStr(const CanvasInfoData& row) { return NumberText::doubleText(row.height); }

CanvasGeometry CanvasInfoDataExt::geometry(const CanvasInfoData& row) {
    CanvasGeometry geometry;
    geometry.width = row.width;
    geometry.height = row.height;
    geometry.shapeType = row.shapeType;
    geometry.quarterTurns = CanvasQuarterTurns::top;
    geometry.background = background(row);
    return geometry;
}

// A background item decides the type, and the row's image bytes go along with it. With no item the
// bytes alone make a background of type bytes, and with neither there is none.
std::optional<CanvasBackground> CanvasInfoDataExt::background(const CanvasInfoData& row) {
    if (!row.bgItem) {
        if (!row.bgUint8List) {
            return std::nullopt;
        }
        CanvasBackground bytes;
        bytes.type = BackgroundType::bytes;
        bytes.bytes = row.bgUint8List;
        return bytes;
    }
    CanvasBackground bg;
    bg.type = row.bgItem->type;
    bg.colorHex = row.bgItem->colorHex;
    bg.imageUrlModel = row.bgItem->labelBackgroundImage;
    bg.bytes = row.bgUint8List;
    return bg;
}

PatternCanvasInfoModel CanvasInfoModelArg::canvasInfoBaseModel(const CanvasInfoData& row) {
    PatternCanvasInfoModel model;
    model.size = QSizeF(row.width, row.height);
    model.shapeType = row.shapeType;
    model.bgImageBytes = row.bgUint8List;
    model.isPrintBgImage = false;
    return model;
}

bool CanvasInfoModelArg::isCould(const CanvasInfoData& row) { return !row.cloudId.isEmpty(); }

// The sides are compared exactly, without tolerance or turning, so 40 by 30 and 30 by 40 are
// different sizes. Names and ids play no part.
bool CanvasInfoModelArg::isSame(const CanvasInfoData& row, const CanvasInfoData& other) {
    return shapeTypeCode(row.shapeType) == shapeTypeCode(other.shapeType) && row.width == other.width &&
           row.height == other.height;
}

CanvasInfoData CanvasInfoModelArg::removeBgImageBytes(const CanvasInfoData& row) {
    CanvasInfoData copy = row;
    copy.bgUint8List.reset();
    return copy;
}

// Prepares a row for storing when it is used: the use time and device are always set anew, while
// the local id and the create and update times are filled in only if missing. Keeping the update
// time matters because dataState() would take a new one for a local change. The use count is not
// raised here.
CanvasInfoData CanvasInfoModelArg::useToDbModel(const CanvasInfoData& row) {
    const QString now = KWDateTime::kwTimestampString();
    CanvasInfoData copy = row;
    if (copy.localId.isEmpty()) {
        copy.localId = newLocalId();
    }
    copy.lCreateTimestamp = textOr(row.lCreateTimestamp, now);
    copy.lUpdateTimestamp = textOr(row.lUpdateTimestamp, now);
    copy.useTimestamp = now;
    copy.deviceId = GlobalParams::deviceId();
    return copy;
}

// Unlike useToDbModel(), this always gives a new local id and new local times, even if the row
// already had them. The cloud id and cloud times pass through, so the stored row stays tied to its
// server record.
CanvasInfoData CanvasInfoModelArg::toDbModel(const CanvasInfoData& row) {
    const QString now = KWDateTime::kwTimestampString();
    CanvasInfoData copy = row;
    copy.localId = newLocalId();
    copy.lCreateTimestamp = now;
    copy.lUpdateTimestamp = now;
    copy.useTimestamp = now;
    copy.deviceId = GlobalParams::deviceId();
    if (copy.nameInch.isEmpty()) {
        copy.nameInch = copy.name;
    }
    return copy;
}

// The local row is the base: size, name, background and use time stay local. Only the cloud id,
// the cloud times and the larger use count come from the server, so counts of 3 here and 7 there
// give 7.
CanvasInfoData CanvasInfoModelArg::syncToDbModel(const CanvasInfoData& local, const CanvasInfoData& server) {
    const QString now = KWDateTime::kwTimestampString();
    CanvasInfoData copy = local;
    if (copy.localId.isEmpty()) {
        copy.localId = newLocalId();
    }
    copy.lCreateTimestamp = textOr(local.lCreateTimestamp, now);
    copy.lUpdateTimestamp = textOr(local.lUpdateTimestamp, now);
    copy.deviceId = GlobalParams::deviceId();
    copy.cloudId = server.cloudId;
    copy.cCreateTimestamp = server.cCreateTimestamp;
    copy.cUpdateTimestamp = server.cUpdateTimestamp;
    copy.useNum = std::max(local.useNum, server.useNum);
    return copy;
}

CanvasInfoData CanvasInfoModelArg::syncModel(const CanvasInfoData& local, const CanvasInfoData& server) {
    CanvasInfoData copy = syncToDbModel(local, server);
    // The local update time stays the local one (now when it had none), so that the next
    // comparison with the server sees whether this device changed the size.
    if (!hasText(server.lUpdateTimestamp)) {
        copy.lUpdateTimestamp = KWDateTime::kwTimestampString();
    }
    return copy;
}

// Times are tested for equality only, never for which is later. With equal cloud times, local
// update times of 5 and 4 mean that only the local side changed; equal local times with different
// cloud times mean that only the cloud side did.
DataSynchronizationState CanvasInfoModelArg::dataState(const CanvasInfoData& local, const CanvasInfoData& server) {
    const bool c = local.cUpdateTimestamp == server.cUpdateTimestamp;
    const bool l = local.lUpdateTimestamp == server.lUpdateTimestamp;
    if (c && !l) {
        return DataSynchronizationState::localUpdateCouldNoUpdate;
    }
    if (!c && l) {
        return DataSynchronizationState::localNoUpdateCouldUpdate;
    }
    if (!c && !l) {
        return DataSynchronizationState::localAndCouldUpdate;
    }
    return DataSynchronizationState::localAndCouldNoUpdate;
}

// Matches any part of the text, so 5 finds both 50 and 150, and letter case counts in names. In
// inches a row 50.8 mm wide is found by 2, but the millimetre texts and names are still tried
// afterwards, so a search can also hit through those.
bool CanvasInfoModelArg::filterQuery(const CanvasInfoData& row, const QString& text, SupportedUnit unit) {
    if (text.isEmpty()) {
        return true;
    }
    const QString width = CanvasInfoExt::widthNumStr(row);
    const QString height = CanvasInfoExt::heightNumStr(row);
    if (unit == SupportedUnit::inch && (CanvasInfoExt::widthNumStrInInch(row).contains(text) ||
                                        CanvasInfoExt::heightNumStrInInch(row).contains(text))) {
        return true;
    }
    return width.contains(text) || height.contains(text) || row.nameInch.contains(text) || row.name.contains(text);
}

bool CanvasInfoModelArg::filterQuery(const CanvasInfoData& row, const QString& text) {
    return filterQuery(row, text, AppSettingStorageService::getCurrentUnit());
}

// ---- lists --------------------------------------------------------------------------------------

QList<CanvasGeometry> CanvasInfoModelList::canvasGeometries(const QList<CanvasInfoData>& rows) {
    QList<CanvasGeometry> list;
    list.reserve(rows.size());
    for (const CanvasInfoData& row : rows) {
        list << CanvasInfoDataExt::geometry(row);
    }
    return list;
}

// The match is decided by CanvasGeometry::isSame(), not by the row comparison that
// querySameModel() uses. The first match in list order is returned.
std::optional<CanvasInfoData> CanvasInfoModelList::findByGeometry(const QList<CanvasInfoData>& rows,
                                                                  const CanvasGeometry& geometry) {
    for (const CanvasInfoData& row : rows) {
        if (CanvasInfoDataExt::geometry(row).isSame(geometry)) {
            return row;
        }
    }
    return std::nullopt;
}

QList<CanvasInfoData> CanvasInfoModelList::ensureSelectedFirst(const QList<CanvasInfoData>& rows,
                                                               const std::optional<CanvasInfoData>& selected) {
    // A selected row is put in front only when no row has its geometry; one already in the list
    // keeps its place.
    if (selected && !findByGeometry(rows, CanvasInfoDataExt::geometry(*selected))) {
        QList<CanvasInfoData> list{*selected};
        list << rows;
        return list;
    }
    return rows;
}

std::optional<CanvasInfoData> CanvasInfoModelList::querySameModel(const QList<CanvasInfoData>& rows,
                                                                  const CanvasInfoData& row) {
    for (const CanvasInfoData& candidate : rows) {
        if (CanvasInfoModelArg::isSame(candidate, row)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Only size and shape decide, so a later row is dropped even when its name, ids or background
// differ. The kept rows stay in their order.
QList<CanvasInfoData> CanvasInfoModelList::duplicateRemoval(const QList<CanvasInfoData>& rows) {
    QSet<QString> seen;
    QList<CanvasInfoData> kept;
    for (const CanvasInfoData& row : rows) {
        const QString key = sizeKey(row);
        if (!seen.contains(key)) {
            seen.insert(key);
            kept << row;
        }
    }
    return kept;
}

// Puts the most recently used row first and sorts the others by use count and then time. A given
// type limits which rows may take the first place.
QList<CanvasInfoData>& CanvasInfoModelList::customSort(QList<CanvasInfoData>& rows,
                                                       std::optional<CanvasInfoEnterType> type) {
    if (rows.size() < 2) {
        return rows;
    }
    // When no row has the wanted type, this stays false and all rows compete for the first place.
    bool anyOfType = false;
    if (type) {
        anyOfType = std::any_of(rows.begin(), rows.end(), [&](const CanvasInfoData& r) { return r.type == *type; });
    }
    qsizetype pinned = -1;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (anyOfType && rows[i].type != *type) {
            continue;
        }
        // The first candidate is taken as it is, and each later one replaces it when used at the
        // same time or later. If rows 1 and 2 share the latest time, row 2 is pinned.
        pinned = pinned < 0 ? i : (laterUsed(&rows[pinned], &rows[i]) == &rows[i] ? i : pinned);
    }
    // The index is valid here: the list has at least two rows, and the type filter applies only
    // when some row passes it.
    CanvasInfoData first = rows.takeAt(pinned);
    std::vector<CanvasInfoData> rest(rows.begin(), rows.end());
    mergeSort(rest);
    rows.clear();
    rows.reserve(qsizetype(rest.size()) + 1);
    // The pinned row leads whatever its use count, so a row used once just now stands before one
    // used nine times.
    rows << first;
    for (CanvasInfoData& row : rest) {
        rows << std::move(row);
    }
    return rows;
}

QList<CanvasInfoData> CanvasInfoModelList::customSortAndDuplicateRemoval(QList<CanvasInfoData> rows,
                                                                         std::optional<CanvasInfoEnterType> type) {
    // Sorting first makes the pinned row the survivor among rows of its size, and elsewhere the
    // row that sorts earliest.
    customSort(rows, type);
    return duplicateRemoval(rows);
}

QList<CanvasInfoData> CanvasInfoModelList::finallyUserList(const QList<CanvasInfoData>& rows) {
    if (rows.isEmpty()) {
        return rows;
    }
    QList<CanvasInfoData> front;
    QList<CanvasInfoData> wide;
    qsizetype start = 0;
    // A first row that has been used keeps its place even when it is wider than 300. The other
    // wide rows move to the end in their order: widths 400 (used), 50, 310 and 300 become 400, 50,
    // 300 and 310.
    if (rows.first().useNum > 0) {
        front << rows.first();
        start = 1;
    }
    for (qsizetype i = start; i < rows.size(); ++i) {
        (rows[i].width > 300 ? wide : front) << rows[i];
    }
    return front + wide;
}

// Both lists are taken by value, so the coroutine has its own copies across its suspensions.
QCoro::Task<QList<CanvasInfoData>> CanvasInfoModelList::mergeList(QList<CanvasInfoData> local,
                                                                  QList<CanvasInfoData> server) {
    // Pair each local row with the first not yet paired server row of the same size.
    QList<bool> taken(server.size(), false);
    // Filled in three steps that fix the order: local rows without a partner, then stored
    // server-only rows, then the pairs.
    QList<CanvasInfoData> result;
    QList<std::pair<CanvasInfoData, CanvasInfoData>> pairs;
    // Server rows by size, so that pairing stays linear for long lists.
    QHash<QString, QList<qsizetype>> serverBySize;
    // Indices are added in server order, so the first free candidate below is also the first in
    // the server's list.
    for (qsizetype i = 0; i < server.size(); ++i) {
        serverBySize[sizeKey(server[i])] << i;
    }
    for (const CanvasInfoData& row : local) {
        bool paired = false;
        const auto candidates = serverBySize.constFind(sizeKey(row));
        if (candidates != serverBySize.cend()) {
            for (qsizetype i : *candidates) {
                // A server row serves one local row only: with two local rows of a size and one on
                // the server, the first gets it and the second stays unpaired. isSame() confirms
                // on the numbers what the text key suggested.
                if (!taken[i] && CanvasInfoModelArg::isSame(row, server[i])) {
                    taken[i] = true;
                    pairs.append({row, server[i]});
                    paired = true;
                    break;
                }
            }
        }
        if (!paired) {
            // Kept as it is and not written again, since the server has no counterpart to take
            // data from.
            result << row;
        }
    }
    // Server-only rows are stored all at once (the store writes them in one batch under its lock) and
    // appended in server order.
    QList<CanvasInfoData> serverOnly;
    for (qsizetype i = 0; i < server.size(); ++i) {
        if (!taken[i]) {
            serverOnly << CanvasInfoModelArg::toDbModel(server[i]);
        }
    }
    auto inserting = CanvasInfoModelProvider::insertOrUpdateModels(serverOnly);
    const QList<std::optional<CanvasInfoData>> inserted = co_await std::move(inserting);
    for (const std::optional<CanvasInfoData>& stored : inserted) {
        // An empty result adds nothing, so a row the store did not return is left out of the
        // merged list.
        if (stored) {
            result << *stored;
        }
    }
    // Pairs in order: unchanged local rows stay as they are, the others are stored in one batch.
    QList<std::optional<CanvasInfoData>> paired;
    QList<CanvasInfoData> updates;
    QList<qsizetype> updateSlots;
    for (const auto& [localRow, serverRow] : pairs) {
        switch (CanvasInfoModelArg::dataState(localRow, serverRow)) {
            case DataSynchronizationState::localUpdateCouldNoUpdate:
            case DataSynchronizationState::localAndCouldNoUpdate:
                paired << localRow;
                // Continues the loop over the pairs, not the switch, so an unchanged pair never
                // reaches the placeholder code below.
                continue;
            case DataSynchronizationState::localNoUpdateCouldUpdate:
                updates << CanvasInfoModelArg::syncToDbModel(localRow, serverRow);
                break;
            case DataSynchronizationState::localAndCouldUpdate:
                updates << CanvasInfoModelArg::syncModel(localRow, serverRow);
                break;
        }
        // The slot remembers where the stored row belongs. For an unchanged, a changed and an
        // unchanged pair, paired holds a row, an empty place and a row, the slot is 1, and the
        // first stored result later fills it.
        updateSlots << paired.size();
        paired << std::nullopt;
    }
    auto updating = CanvasInfoModelProvider::insertOrUpdateModels(updates);
    const QList<std::optional<CanvasInfoData>> updated = co_await std::move(updating);
    // Results are matched to slots by position. If fewer come back than were sent, the remaining
    // places stay empty and are skipped below.
    for (qsizetype i = 0; i < updateSlots.size() && i < updated.size(); ++i) {
        paired[updateSlots[i]] = updated[i];
    }
    for (const std::optional<CanvasInfoData>& row : paired) {
        if (row) {
            result << *row;
        }
    }
    co_return result;
}

// Returns the rows as the store gives them back, not the ones passed in. Empty results are
// dropped, so the list can be shorter than the input and positions need not correspond.
QCoro::Task<QList<CanvasInfoData>> CanvasInfoModelList::insetToDB(QList<CanvasInfoData> rows) {
    QList<CanvasInfoData> stored;
    auto store = CanvasInfoModelProvider::insertOrUpdateModels(std::move(rows));
    const QList<std::optional<CanvasInfoData>> results = co_await std::move(store);
    for (const std::optional<CanvasInfoData>& written : results) {
        if (written) {
            stored << *written;
        }
    }
    co_return stored;
}

}  // namespace qp
