/*
 * Takes a font from a picked file or a download to a file in the font store, a loaded font in the
 * text engine and a row in the user's font table. A row ties these together: its id is the
 * account's id for the font, its value the SHA-256 of the bytes, its fontPath the local file name
 * and its fontImage the download address. When a file is written, its cached verdict is forgotten,
 * and it is marked usable after the engine has accepted it. Network, login and file failures
 * mostly come back as result values, and table changes are followed by a change notice so that
 * lists refresh.
 */
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/fonts/font_account_reconcile.h"
#include "quillet_pro_pc/services/fonts/font_catalogue_services.h"
#include "quillet_pro_pc/services/fonts/font_file_store.h"
#include "quillet_pro_pc/services/fonts/template_font_services.h"

namespace qp {

// ---- rules ----------------------------------------------------------------------------------------

QString FontUploadPolicy::sha256OfBytes(const QByteArray& bytes) {
    // The digest comes out as 64 lower-case hex digits. Rows store it in this form and uploadBytes
    // compares it with plain equality, so a change of case here would stop known fonts from being
    // recognised.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString FontUploadPolicy::extensionOf(const QString& fileName) {
    // A dot counts only after the last separator of either kind, so that a dot in a folder name is
    // not taken for an extension: "a.b/font" gives "", "font." gives "" and "dir\Font.TTF" gives
    // ".ttf".
    const qsizetype separator = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= separator || dot == fileName.size() - 1) {
        return {};
    }
    return fileName.mid(dot).toLower();
}

bool FontUploadPolicy::isUploadSupportExt(const QString& fileName) {
    const QString extension = extensionOf(fileName);
    return extension == u".ttf" || extension == u".otf" || extension == u".ttc";
}

QString FontUploadPolicy::safeFontName(const QString& name) {
    QString safe = name;
    // These nine characters cannot stand in a Windows file name. Each one becomes an underscore,
    // so "A/B:C" turns into "A_B_C" and the length stays the same.
    for (const QChar c : {u'\\', u'/', u':', u'*', u'?', u'"', u'<', u'>', u'|'}) {
        safe.replace(c, u'_');
    }
    return safe;
}

QString FontUploadPolicy::buildFontFileName(const QByteArray& bytes, const QString& fileName) {
    const QString extension = extensionOf(fileName);
    // The name depends on the content and the extension alone, so the same bytes picked under two
    // names with one extension share a file. The ".ttf" fallback serves callers that did not check
    // the extension first.
    return sha256OfBytes(bytes) + (extension.isEmpty() ? QStringLiteral(".ttf") : extension);
}

bool FontUploadPolicy::isSha256(const QString& text) {
    // The expression is static so that it is compiled once. Hex digits of both cases are accepted,
    // but the length must be 64.
    static const QRegularExpression sha(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return sha.match(text).hasMatch();
}

QString FontCloudDedup::normalizedFontUrl(const QString& url) {
    QString cut = url;
    cut.truncate(cut.indexOf(u'?') < 0 ? cut.size() : cut.indexOf(u'?'));
    cut.truncate(cut.indexOf(u'#') < 0 ? cut.size() : cut.indexOf(u'#'));
    return cut;
}

QList<qint64> FontCloudDedup::uploadFontCloudIds(const QList<qint64>& ids) {
    QList<qint64> positive;
    for (const qint64 id : ids) {
        // Ids of zero and below have no counterpart in the account, so they must not reach a
        // server request. The order of the rest is kept.
        if (id > 0) {
            positive << id;
        }
    }
    return positive;
}

QList<FontInfoUser> FontCloudDedup::uploadFontsNotDownloaded(const QList<FontInfoUser>& accountFonts,
                                                             const QSet<qint64>& localIds,
                                                             const QSet<QString>& localUrls) {
    QList<FontInfoUser> fonts;
    QSet<qint64> seen;
    for (const FontInfoUser& font : accountFonts) {
        // The test for a missing id has to come first, because the later conditions dereference
        // it. Fonts without an address are left out too, and `seen` keeps a font that the account
        // lists twice from counting twice.
        if (!font.id || font.fontPath.value_or(QString()).isEmpty() || localIds.contains(*font.id) ||
            localUrls.contains(*font.fontPath) || seen.contains(*font.id)) {
            continue;
        }
        seen.insert(*font.id);
        fonts << font;
    }
    return fonts;
}

std::optional<FontInfoUser> FontCloudDedup::matchCloudFile(const CheckFontFileResult& check,
                                                           const QList<FontInfoUser>& accountFonts) {
    // When the server asks for the bytes it does not hold the file, so no account font can stand
    // for it and the list is not searched.
    if (check.needUpload) {
        return std::nullopt;
    }
    const QString url = normalizedFontUrl(check.fontPath.value_or(QString()));
    for (const FontInfoUser& font : accountFonts) {
        // Either the file ids agree or the addresses do once query and fragment are cut. The check
        // for an empty address matters: without it, two entries that both lack an address would
        // count as the same font.
        if ((check.fontFileId && font.fontFileId && *check.fontFileId == *font.fontFileId) ||
            (!url.isEmpty() && url == normalizedFontUrl(font.fontPath.value_or(QString())))) {
            return font;
        }
    }
    return std::nullopt;
}

// ---- texts ----------------------------------------------------------------------------------------

QString FontUploadStrings::ofResult(FontUploadResult result) {
    // A cancelled pick gives an empty text, so there is nothing to show. networkError and
    // readBytesFailed leave the switch and share the general failure text below it.
    switch (result) {
        case FontUploadResult::success:
            return translate(QStringLiteral("Font imported successfully"));
        case FontUploadResult::cancelled:
            return {};
        case FontUploadResult::notLoggedIn:
            return translate(QStringLiteral("Log in to use uploaded fonts"));
        case FontUploadResult::limitReached:
            return translate(QStringLiteral("Upload font limit reached"));
        case FontUploadResult::duplicate:
            return translate(QStringLiteral("This font already exists"));
        case FontUploadResult::invalidFormat:
            return translate(QStringLiteral("Only ttf, otf and ttc font files are supported"));
        case FontUploadResult::tooLarge:
            return translate(QStringLiteral("The font file is too large. Please upload a file smaller than 30 MB"));
        case FontUploadResult::localSaveFailed:
            return translate(QStringLiteral("Font uploaded but failed to save locally. Please download it again"));
        case FontUploadResult::offline:
            return translate(QStringLiteral("Network error, please check and retry"));
        case FontUploadResult::networkError:
        case FontUploadResult::readBytesFailed:
            break;
    }
    return translate(QStringLiteral("Font upload failed"));
}

QString FontUploadStrings::uploadedFontCountText(int used, int max) {
    return translateWithArgs(QStringLiteral("Uploaded Fonts (%s/%s)"), {QString::number(used), QString::number(max)});
}

QString FontUploadStrings::fontUnavailableText(const QStringList& names) {
    // At most three names are shown, followed by the count of the whole list, not of the
    // remainder: five names give "A、B、C 等5个". The count is filled into its own literal before
    // joining, so a "%1" inside a font name is left alone.
    QString shown = names.mid(0, 3).join(QStringLiteral("、"));
    if (names.size() > 3) {
        shown += QStringLiteral(" 等%1个").arg(names.size());
    }
    return translateWithArgs(QStringLiteral("These fonts are unavailable, the default font is used: %s"), {shown});
}

// ---- manager --------------------------------------------------------------------------------------

FontFilePickerHook::Function FontFilePickerHook::makeDefault() {
    // The lambda captures nothing, so the coroutine does not depend on the lambda object staying
    // alive. An empty path means that the dialog was closed, which pickAndUpload reports as
    // cancelled; the exception below is reported as a network error.
    return []() -> QCoro::Task<std::optional<PickedFontFile>> {
        const QString path =
            QFileDialog::getOpenFileName(nullptr, QString(), QString(), QStringLiteral("Fonts (*.ttf *.otf *.ttc)"));
        if (path.isEmpty()) {
            co_return std::nullopt;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("the picked font cannot be opened");
        }
        // One byte beyond the limit is enough to refuse a larger file without reading it whole.
        co_return PickedFontFile{QFileInfo(path).fileName(), file.read(FontUploadManager::kMaxUploadBytes + 1)};
    };
}

FontUploadManager& FontUploadManager::instance() {
    // The one instance lives until the program ends, so the set of loaded font files covers the
    // whole session.
    static FontUploadManager manager;
    return manager;
}

QCoro::Task<bool> FontUploadManager::defaultLoggedIn() {
    // A token lookup that throws counts as logged out, as does an absent or empty token, so
    // callers need no handler of their own.
    try {
        const std::optional<QString> token = co_await UserStorageService::getCurrentUserToken();
        co_return token && !token->isEmpty();
    } catch (const std::exception&) {
        co_return false;
    }
}

bool FontUploadManager::isUploadFont(const FontNameItemData& row) {
    // A negative id rules a row out even when its value is a hash. After that a hash is enough,
    // and otherwise a local path decides: id 5 with the path "a.ttf" is an uploaded font, while id
    // 5 with a web address as its path is not.
    if (row.id < 0) {
        return false;
    }
    if (FontUploadPolicy::isSha256(row.value)) {
        return true;
    }
    return !row.fontPath.isEmpty() && !FontUploadPolicy::isFontUrl(row.fontPath);
}

// Counts the uploaded rows here plus the account fonts that no such row covers by id or address.
// With local ids 1 and 2 and account ids 2 and 3, where 3 has an address unknown here, the result
// is 2 + 1 = 3.
int FontUploadManager::usedUploadQuota(const std::vector<FontNameItemData>& rows,
                                       const QList<FontInfoUser>& accountFonts) {
    int uploaded = 0;
    QSet<qint64> ids;
    QSet<QString> urls;
    for (const FontNameItemData& row : rows) {
        if (!isUploadFont(row)) {
            continue;
        }
        ++uploaded;
        ids.insert(row.id);
        if (!row.fontImage.isEmpty()) {
            urls.insert(row.fontImage);
        }
    }
    return uploaded + int(FontCloudDedup::uploadFontsNotDownloaded(accountFonts, ids, urls).size());
}

// Finds the stored file for a hash by trying the three extensions that an upload may have. The
// hash check comes first so that other text is not made into a file name. A lookup that throws
// counts as absent and the next extension is tried; "" means that no file was found.
QCoro::Task<QString> FontUploadManager::fileNameOfSha(QString sha) const {
    if (!FontUploadPolicy::isSha256(sha)) {
        co_return QString();
    }
    for (const char* extension : {".ttf", ".otf", ".ttc"}) {
        const QString name = sha + QLatin1String(extension);
        bool exists = false;
        try {
            exists = co_await FontFileStore::instance().exists(name);
        } catch (const std::exception&) {
        }
        if (exists) {
            co_return name;
        }
    }
    co_return QString();
}

// Login, connection and quota are checked before the dialog opens, so the user does not choose a
// file in vain. uploadBytes checks them again, since the state can change while the dialog is
// open.
QCoro::Task<FontUploadResult> FontUploadManager::pickAndUpload(std::function<void()> onPicked) {
    if (!co_await defaultLoggedIn()) {
        co_return FontUploadResult::notLoggedIn;
    }
    if (!co_await UserFontService::instance().isConnected()) {
        co_return FontUploadResult::offline;
    }
    const std::optional<QList<FontInfoUser>> account = co_await UserFontService::instance().getUserFont();
    if (!account) {
        co_return FontUploadResult::networkError;
    }
    const std::vector<FontNameItemData> rows = co_await FontNameItemDao::forCurrentUser().queryList();
    // The limit is reached when the count equals it, because the new font would be one more: with
    // a limit of 10, nine used fonts still allow an upload and ten do not.
    if (usedUploadQuota(rows, *account) >= maxUploadCount) {
        co_return FontUploadResult::limitReached;
    }
    std::optional<PickedFontFile> picked;
    try {
        // A hook without a function leaves `picked` empty, which ends as cancelled below.
        const auto& pick = containerHook<FontFilePickerHook>();
        if (pick) {
            picked = co_await pick();
        }
    } catch (const std::exception&) {
        co_return FontUploadResult::networkError;
    }
    if (!picked) {
        co_return FontUploadResult::cancelled;
    }
    // An empty file and a failed read both arrive here as no bytes, since QFile::read returns an
    // empty array on error.
    if (picked->bytes.isEmpty()) {
        co_return FontUploadResult::readBytesFailed;
    }
    // Called once the file is in memory and before the upload begins, so a caller can show
    // progress without showing it for a cancelled pick.
    if (onPicked) {
        onPicked();
    }
    co_return co_await uploadBytes(picked->bytes, picked->name);
}

QCoro::Task<bool> FontUploadManager::isLocalFileUsable(const std::optional<FontNameItemData>& local) const {
    // An empty path is what uploadBytes records when the local save failed, so such a row counts
    // as having no usable file.
    if (!local || local->fontPath.isEmpty()) {
        co_return false;
    }
    const FontFileInspection inspection = co_await FontFileInspector::inspect(local->fontPath);
    co_return inspection.state == FontFileState::usable;
}

// Runs from the cheap checks to the costly ones: name, size and first bytes are judged before the
// hash, the table and the server requests. Nothing is stored locally until the server has accepted
// the font. The arguments are taken by value because the coroutine outlives the call expression if
// a caller delays awaiting it.
QCoro::Task<FontUploadResult> FontUploadManager::uploadBytes(QByteArray bytes, QString fileName) {
    UserFontService& service = UserFontService::instance();
    if (!co_await defaultLoggedIn()) {
        co_return FontUploadResult::notLoggedIn;
    }
    if (!co_await service.isConnected()) {
        co_return FontUploadResult::offline;
    }
    if (!FontUploadPolicy::isUploadSupportExt(fileName)) {
        co_return FontUploadResult::invalidFormat;
    }
    if (bytes.size() > kMaxUploadBytes) {
        co_return FontUploadResult::tooLarge;
    }
    // The extension can be wrong, so the content is probed too. The probe looks at the first four
    // bytes, which turns away content with an unknown tag but does not show that the font will
    // load.
    if (FontFileHeader::probe(bytes) == FontContainerFormat::invalidContent) {
        co_return FontUploadResult::invalidFormat;
    }
    const QString sha = FontUploadPolicy::sha256OfBytes(bytes);
    const QString file = FontUploadPolicy::buildFontFileName(bytes, fileName);
    const std::vector<FontNameItemData> rows = co_await FontNameItemDao::forCurrentUser().queryList();
    std::optional<FontNameItemData> local;
    for (const FontNameItemData& row : rows) {
        // The first row with this hash becomes `local`; further rows with the same hash are
        // removed later, when the final row is written.
        if (row.value == sha) {
            local = row;
            break;
        }
    }
    const std::optional<QList<FontInfoUser>> account = co_await service.getUserFont();
    if (!account) {
        co_return FontUploadResult::networkError;
    }
    // It is a duplicate when three things hold: the row has an account id, the account still lists
    // it and its file loads. If one fails, the upload goes on, so picking the same file again can
    // repair a lost local copy.
    if (local && local->id > 0) {
        const bool listed = std::any_of(account->cbegin(), account->cend(),
                                        [&](const FontInfoUser& font) { return font.id == local->id; });
        if (listed) {
            const bool usable = co_await isLocalFileUsable(local);
            if (usable) {
                co_return FontUploadResult::duplicate;
            }
        }
    }
    // This stands after the duplicate check so that, at the limit, a font that is already present
    // is reported as a duplicate and not as one too many.
    if (usedUploadQuota(rows, *account) >= maxUploadCount) {
        co_return FontUploadResult::limitReached;
    }
    // The server is asked by hash alone, so a file that it already holds need not be sent again.
    const std::optional<CheckFontFileResult> check = co_await service.checkFontFile(sha);
    if (!check) {
        co_return FontUploadResult::networkError;
    }
    // The account already has this file, so only the local side has to be brought in line.
    if (const std::optional<FontInfoUser> matched = FontCloudDedup::matchCloudFile(*check, *account)) {
        co_return co_await restoreMatchedFont(bytes, local, file, rows, *matched, fileName, sha);
    }
    auto parsing = FontNameParser::parseOnWorker(bytes);
    const std::optional<QString> named = co_await std::move(parsing);
    // The name in the font's own table wins, and the picked file's name serves when parsing finds
    // none. Both pass through safeFontName, because the result also becomes the upload's file
    // name.
    const QString name = FontUploadPolicy::safeFontName(named.value_or(FontUploadPolicy::fontFamilyOf(fileName)));
    const QString extension = FontUploadPolicy::extensionOf(fileName);
    std::optional<FontInfoUser> created;
    // The bytes are sent only when the server lacks them. Otherwise the file it holds is added to
    // the account by its hash.
    if (check->needUpload) {
        created = co_await service.uploadFont(bytes, name + extension);
    } else {
        created = co_await service.addUserFont(sha, name);
    }
    if (!created) {
        co_return FontUploadResult::networkError;
    }
    const QString url =
        !created->fontPath.value_or(QString()).isEmpty() ? *created->fontPath : check->fontPath.value_or(QString());
    std::optional<qint64> id = created->id;
    // The reply may carry no id, or 0. The row needs the account's id, so the list is fetched
    // again and the first entry with a valid id and the same name or address is taken. Without
    // one, the method ends before anything is written here.
    if (!id || *id < 1) {
        id.reset();
        const std::optional<QList<FontInfoUser>> fetched = co_await service.getUserFont();
        const QList<FontInfoUser> fresh = fetched.value_or(QList<FontInfoUser>{});
        for (const FontInfoUser& font : fresh) {
            if (font.id && *font.id >= 1 &&
                (font.name.value_or(QString()) == name || (!url.isEmpty() && font.fontPath == url))) {
                id = font.id;
                break;
            }
        }
        if (!id) {
            co_return FontUploadResult::networkError;
        }
    }
    // The old verdict goes before the file changes, and markUsable follows after the load. The
    // reverse order would drop the new verdict, since onFontWritten clears both caches.
    FontFileInspector::onFontWritten(file);
    const bool saved = co_await FontFileStore::instance().save(file, bytes);
    // Loading depends on the save, so the engine does not hold a font from this upload whose file
    // is missing on disk.
    if (saved) {
        const bool loaded = co_await FontFileStore::instance().loadIntoEngine(file, bytes);
        if (loaded) {
            loadedFontFiles_.insert(file);
            FontFileInspector::markUsable(file);
        }
    }
    FontNameItemDao dao = FontNameItemDao::forCurrentUser();
    // Rows with the same hash under another id are removed, so the font is not listed twice: if
    // row 5 has this hash and the server answers id 9, row 5 goes and row 9 is written.
    for (const FontNameItemData& row : rows) {
        if (row.value == sha && row.id != *id) {
            co_await dao.deleteFontNameItem(row);
        }
    }
    FontNameItemData row;
    row.id = *id;
    row.name = name;
    row.value = sha;
    row.typeId = created->typeId.value_or(0);
    // An empty path records that the font is in the account but has no file here.
    // isLocalFileUsable then says false, so a later upload of the same bytes is not stopped as a
    // duplicate.
    row.fontPath = saved ? file : QString();
    row.fontImage = url;
    row.updateTime = created->updateTime.value_or(QString());
    row.createTime = created->createTime.value_or(QString());
    row.lUpdateTime = nowMicrosText();
    // The usage count exists only in the local row, so it is carried over when the row is
    // replaced.
    row.userNum = local ? local->userNum : 0;
    co_await dao.insertOrUpDateFontNameItem(row);
    notifyFontChanged();
    co_return saved ? FontUploadResult::success : FontUploadResult::localSaveFailed;
}

// Brings file, engine and row in line with a font that the account already holds, and sends
// nothing to the server. Each way out returns duplicate, since from the user's side the font was
// there before.
QCoro::Task<FontUploadResult> FontUploadManager::restoreMatchedFont(QByteArray bytes,
                                                                    std::optional<FontNameItemData> local, QString file,
                                                                    std::vector<FontNameItemData> rows,
                                                                    FontInfoUser matched, QString fileName,
                                                                    QString sha) {
    bool written = false;
    // A copy that loads is left untouched. `written` records a successful save, which decides at
    // the end whether listeners need to hear of it.
    if (!co_await isLocalFileUsable(local)) {
        FontFileInspector::onFontWritten(file);
        written = co_await FontFileStore::instance().save(file, bytes);
    }
    if (co_await FontFileStore::instance().loadIntoEngine(file, bytes)) {
        loadedFontFiles_.insert(file);
        FontFileInspector::markUsable(file);
    }
    std::optional<qint64> target;
    // The account's id is preferred and the local row's id stands in for it. With neither, no row
    // can be keyed and the table stays as it is.
    if (matched.id && *matched.id >= 1) {
        target = matched.id;
    } else if (local) {
        target = local->id;
    }
    const QString matchedUrl = matched.fontPath.value_or(QString());
    // The row is written only when something differs, which avoids needless change notices. An
    // empty address from the account is no difference, so it does not force a rewrite.
    const bool rewrite = target && (!local || local->id != *target || local->fontPath != file || local->value != sha ||
                                    (!matchedUrl.isEmpty() && matchedUrl != local->fontImage));
    if (rewrite) {
        QString name = matched.name.value_or(QString());
        // The font is parsed only when the account gives no name, as the parse reads through the
        // whole naming table on a worker thread.
        if (name.isEmpty()) {
            auto parsing = FontNameParser::parseOnWorker(bytes);
            const std::optional<QString> named = co_await std::move(parsing);
            name = FontUploadPolicy::safeFontName(named.value_or(FontUploadPolicy::fontFamilyOf(fileName)));
        }
        FontNameItemDao dao = FontNameItemDao::forCurrentUser();
        for (const FontNameItemData& row : rows) {
            if (row.value == sha && row.id != *target) {
                co_await dao.deleteFontNameItem(row);
            }
        }
        FontNameItemData row;
        row.id = *target;
        row.name = name;
        row.value = sha;
        // Here and below, the account's value comes first, then the local row's, then a default,
        // so a field missing from the reply does not wipe what was known.
        row.typeId = matched.typeId.value_or(local ? local->typeId : 0);
        row.fontPath = file;
        row.fontImage = !matchedUrl.isEmpty() ? matchedUrl : (local ? local->fontImage : QString());
        row.updateTime = matched.updateTime.value_or(local ? local->updateTime : QString());
        row.createTime = matched.createTime.value_or(local ? local->createTime : QString());
        row.lUpdateTime = nowMicrosText();
        row.userNum = local ? local->userNum : 0;
        co_await dao.insertOrUpDateFontNameItem(row);
        notifyFontChanged();
        co_return FontUploadResult::duplicate;
    }
    // The row was already right but its file is new, so items that use the font still have to be
    // told.
    if (written) {
        notifyFontChanged();
    }
    co_return FontUploadResult::duplicate;
}

// The server goes first: when it is offline or refuses, the method returns false with the local
// rows intact, so the deletion can be tried again. An empty list succeeds at once.
QCoro::Task<bool> FontUploadManager::deleteFonts(std::vector<FontNameItemData> rows) {
    if (rows.empty()) {
        co_return true;
    }
    UserFontService& service = UserFontService::instance();
    QList<qint64> all;
    for (const FontNameItemData& row : rows) {
        all << row.id;
    }
    QList<qint64> ids = FontCloudDedup::uploadFontCloudIds(all);
    // Rows without a positive id need no server, so a selection made up of such rows can be
    // deleted offline.
    if (!ids.isEmpty()) {
        if (!co_await service.isConnected()) {
            co_return false;
        }
        // Ids that the account no longer lists are dropped from the request, while their local
        // rows are still deleted: for ids 4 and 7 with only 7 listed, the request names 7 and both
        // rows go. If the list cannot be fetched, the request keeps the full set.
        if (const std::optional<QList<FontInfoUser>> account = co_await service.getUserFont()) {
            QSet<qint64> held;
            for (const FontInfoUser& font : *account) {
                if (font.id) {
                    held.insert(*font.id);
                }
            }
            ids.removeIf([&held](qint64 id) { return !held.contains(id); });
        }
    }
    if (!ids.isEmpty()) {
        if (!co_await service.deleteUserFont(ids)) {
            co_return false;
        }
        co_await service.getUserFont();
    }
    FontNameItemDao dao = FontNameItemDao::forCurrentUser();
    for (const FontNameItemData& row : rows) {
        co_await dao.deleteFontNameItem(row);
    }
    notifyFontChanged();
    co_return true;
}

// Tries the recorded path first and then the file name built from the hash, so a row whose path is
// empty or outdated still counts when its content is in the store. The store throws for an unsafe
// name, which is treated as absent here.
QCoro::Task<bool> FontUploadManager::isFontDownloaded(FontNameItemData row) const {
    if (!row.fontPath.isEmpty()) {
        bool exists = false;
        try {
            auto checking = FontFileStore::instance().exists(row.fontPath);
            exists = co_await std::move(checking);
        } catch (const std::exception&) {
        }
        if (exists) {
            co_return true;
        }
    }
    auto finding = fileNameOfSha(row.value);
    const QString file = co_await std::move(finding);
    co_return !file.isEmpty();
}

QCoro::Task<void> FontUploadManager::updateNameFromBytes(FontNameItemData row, QByteArray bytes) {
    auto parsing = FontNameParser::parseOnWorker(bytes);
    const std::optional<QString> named = co_await std::move(parsing);
    const QString parsed = named.value_or(QString());
    // A font without a readable name keeps the row's name, but the hash below is still recorded.
    if (!parsed.isEmpty()) {
        const QString urlName = FontCloudDedup::fontUrlBasename(row.fontImage);
        const bool keep = !row.name.isEmpty() && row.name != urlName && row.name != row.fontPath;
        if (!keep) {
            row.name = FontUploadPolicy::safeFontName(parsed);
        }
    }
    row.value = FontUploadPolicy::sha256OfBytes(bytes);
    // The store is kept alive while its task runs.
    FontNameItemDao dao = FontNameItemDao::forCurrentUser();
    auto recording = dao.insertOrUpDateFontNameItem(row);
    co_await std::move(recording);
}

// The row must already hold a web address and the file name to save under. True means that the
// file is saved and recorded, even if the engine refused the font; in that case no download notice
// goes out.
QCoro::Task<bool> FontUploadManager::downloadFont(FontNameItemData row, std::function<void(double)> onProgress) {
    if (!FontUploadPolicy::isFontUrl(row.fontImage) || row.fontPath.isEmpty()) {
        co_return false;
    }
    const QString file = row.fontPath;
    try {
        ProgressCallback progress = [onProgress](qint64 received, qint64 total) {
            // An unknown total arrives as zero or less, so no progress is reported then and the
            // division is protected.
            if (onProgress && total > 0) {
                onProgress(double(received) / double(total));
            }
        };
        auto downloading = FontFileManagerString::downloadFontBytes(row.fontImage, nullptr, std::move(progress));
        const std::optional<QByteArray> bytes = co_await std::move(downloading);
        if (!bytes) {
            co_return false;
        }
        // The store refuses a file name that is not one safe name inside the font folder.
        auto saving = FontFileStore::instance().save(file, *bytes);
        if (!co_await std::move(saving)) {
            co_return false;
        }
        // This must come after the save and before markUsable, because it clears both caches,
        // including a verdict from the time when the file was absent or different.
        FontFileInspector::onFontWritten(file);
        auto loading = loadIntoEngine(file, *bytes);
        const bool loaded = co_await std::move(loading);
        if (loaded) {
            FontFileInspector::markUsable(file);
        }
        auto naming = updateNameFromBytes(row, *bytes);
        co_await std::move(naming);
        notifyFontChanged();
        // Announced only for a loaded font, since listeners re-render at once and would otherwise
        // still get the fallback font. The file name and the address are both in the set, so an
        // item can be matched by either.
        if (loaded) {
            notifyFontDownloaded({file, row.fontImage});
        }
    } catch (const std::exception&) {
        co_return false;
    }
    co_return true;
}

// The file is added to the set only on success, so preloadFonts tries a refused font again on its
// next run.
QCoro::Task<bool> FontUploadManager::loadIntoEngine(QString file, QByteArray bytes) {
    auto loading = FontFileStore::instance().loadIntoEngine(file, std::move(bytes));
    const bool loaded = co_await std::move(loading);
    if (loaded) {
        loadedFontFiles_.insert(file);
    }
    co_return loaded;
}

QCoro::Task<void> FontUploadManager::preloadOne(QString file) {
    auto reading = FontFileStore::instance().read(file);
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    // A file that cannot be read, or whose container the engine does not take, such as a
    // collection, is passed over silently: a preload has no result to report.
    if (bytes && FontFileHeader::isEngineSupported(*bytes)) {
        auto loading = loadIntoEngine(file, *bytes);
        if (co_await std::move(loading)) {
            // The missing-font check that follows a preload takes the file as it is.
            FontFileInspector::markUsable(file);
        }
    }
}

QCoro::Task<void> FontUploadManager::preloadFonts(std::vector<FontNameItemData> rows) {
    // Every load starts before the first is awaited; a file named twice loads once.
    QSet<QString> started;
    std::vector<QCoro::Task<void>> loads;
    for (const FontNameItemData& row : rows) {
        // `loadedFontFiles_` is filled only when a load has finished, so it cannot catch two rows
        // of one call that share a file. `started` covers that case.
        if (row.fontPath.isEmpty() || loadedFontFiles_.contains(row.fontPath) || started.contains(row.fontPath)) {
            continue;
        }
        started.insert(row.fontPath);
        loads.push_back(preloadOne(row.fontPath));
    }
    for (QCoro::Task<void>& load : loads) {
        co_await std::move(load);
    }
}

// Filters the recent list and keeps its order. Fonts that are not uploads stay, and uploaded ones
// stay only if the account has their id. When the user is logged out or the account rows are
// unknown, `ids` is empty and the uploaded fonts drop out.
QCoro::Task<std::vector<FontNameItemData>> FontUploadManager::recentFontsOfAccount(
    std::vector<FontNameItemData> recent, std::optional<std::vector<FontNameItemData>> accountRows) {
    auto checking = defaultLoggedIn();
    const bool loggedIn = co_await std::move(checking);
    QSet<qint64> ids;
    if (loggedIn && accountRows) {
        for (const FontNameItemData& row : *accountRows) {
            ids.insert(row.id);
        }
    }
    std::vector<FontNameItemData> kept;
    for (const FontNameItemData& row : recent) {
        if (!isUploadFont(row) || ids.contains(row.id)) {
            kept.push_back(row);
        }
    }
    co_return kept;
}

QCoro::Task<TemplateFontPrepareResult> FontUploadManager::prepareTemplateFonts(QList<DrawAttributeItem> items) {
    // File name -> reference: an uploaded font's reference replaces an earlier one of the same file;
    // a local font path adds a reference named after its file only when none is there.
    QStringList order;
    // A QHash has no stable order, so `order` remembers when a file name was first seen. If a path
    // to a.ttf is met first and an upload reference to a.ttf later, the place stays and the
    // reference is replaced.
    QHash<QString, VekFontRef> refs;
    for (const DrawAttributeItem& item : items) {
        if (!item.textItem) {
            continue;
        }
        const VEKTextItem& text = *item.textItem;
        if (text.fontRef && text.fontRef->source == VekFontSource::upload) {
            if (!refs.contains(text.fontRef->fileName)) {
                order.append(text.fontRef->fileName);
            }
            refs.insert(text.fontRef->fileName, *text.fontRef);
            continue;
        }
        for (const QString& path : text.fontPaths.value_or(QStringList())) {
            // Web addresses name no local file, so they are skipped here and do not show up as
            // missing.
            if (path.isEmpty() || FontUploadPolicy::isFontUrl(path)) {
                continue;
            }
            const QString key = FontFileInspector::localFileNameOf(path);
            if (!key.isEmpty() && !refs.contains(key)) {
                order.append(key);
                refs.insert(key, VekFontRef::upload(key, key));
            }
        }
    }
    TemplateFontPrepareResult result;
    const FontFileStore& store = FontFileStore::instance();
    for (const QString& file : order) {
        auto reading = store.read(file);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        if (!bytes) {
            result.missing.append(refs.value(file));
            continue;
        }
        // read may have found the file in either folder. This call fills the gaps in both, so the
        // label document's loading also finds the font.
        auto mirroring = store.mirrorLegacyFile(file, *bytes);
        co_await std::move(mirroring);
        auto loading = store.loadIntoEngine(file, *bytes);
        // A font that is present but refused by the engine is not listed as missing, because the
        // bytes are there; it is just not marked usable.
        if (co_await std::move(loading)) {
            FontFileInspector::markUsable(file);
        }
    }
    co_return result;
}

QCoro::Task<TemplateFontPrepareResult> FontUploadManager::downloadTemplateFonts(
    QList<VekFontRef> fontRefs, QPointer<CancelToken> cancelToken, std::function<void(QString, double)> onProgress) {
    TemplateFontPrepareResult result;
    if (fontRefs.isEmpty()) {
        co_return result;
    }
    // Downloads that start after a cancel run again; only a token cancelled before the call stops
    // them all.
    const bool cancelledBefore = cancelToken && cancelToken->isCancelled();
    auto listing = FontAccountList::verifiedUploadFonts();
    const std::optional<std::vector<FontNameItemData>> rows = co_await std::move(listing);
    const FontFileStore& store = FontFileStore::instance();
    for (const VekFontRef& ref : fontRefs) {
        // Without the account list no address is known, so each reference ends up in `failed` and
        // the caller still gets an answer for it.
        if (!rows) {
            result.failed.append(ref.name);
            continue;
        }
        auto row = std::find_if(rows->cbegin(), rows->cend(),
                                [&](const FontNameItemData& r) { return ref.id && r.id == *ref.id; });
        // The id is the surer match. The name serves when the reference has no id or the account
        // does not list it.
        if (row == rows->cend()) {
            row = std::find_if(rows->cbegin(), rows->cend(),
                               [&](const FontNameItemData& r) { return r.name == ref.name; });
        }
        const QString url = row == rows->cend() ? QString() : row->fontImage;
        // A reference without a row has an empty address and leaves here as well, so `row` can be
        // dereferenced further down.
        if (!url.startsWith(QStringLiteral("http://")) && !url.startsWith(QStringLiteral("https://"))) {
            result.failed.append(ref.name);
            continue;
        }
        const QString file = ref.fileName;
        ProgressCallback progress = [onProgress, file](qint64 received, qint64 total) {
            if (onProgress && total > 0) {
                onProgress(file, double(received) / double(total));
            }
        };
        // A token of this download's own: the caller's cancel reaches it only while it runs, so a
        // cancelled token does not fail the downloads after it.
        CancelToken current;
        if (cancelledBefore) {
            current.cancel();
        }
        if (cancelToken) {
            // `current` is the receiver, so Qt drops the connection when it is destroyed at the
            // end of this pass, and a later cancel cannot reach a token that is gone.
            QObject::connect(cancelToken, &CancelToken::cancelled, &current, &CancelToken::cancel);
        }
        auto downloading = FontFileManagerString::downloadFontBytes(url, &current, std::move(progress));
        const std::optional<QByteArray> bytes = co_await std::move(downloading);
        if (!bytes) {
            result.failed.append(ref.name);
            continue;
        }
        // The store refuses a file name that is not one safe name inside the font folder.
        auto saving = store.save(file, *bytes);
        if (!co_await std::move(saving)) {
            result.failed.append(ref.name);
            continue;
        }
        FontFileInspector::onFontWritten(file);
        auto loading = store.loadIntoEngine(file, *bytes);
        // Unlike in downloadFont, a font that the engine refuses counts as failed and no row is
        // written, though its file stays in the store.
        if (!co_await std::move(loading)) {
            result.failed.append(ref.name);
            continue;
        }
        FontFileInspector::markUsable(file);
        // Starts from the account's row, so id, name and times are kept, and then adds what this
        // download determined: the hash, the file name and the address.
        FontNameItemData stored = *row;
        stored.value = FontUploadPolicy::sha256OfBytes(*bytes);
        stored.fontPath = file;
        stored.fontImage = url;
        // The store is kept alive while its task runs.
        FontNameItemDao dao = FontNameItemDao::forCurrentUser();
        auto recording = dao.insertOrUpDateFontNameItem(stored);
        co_await std::move(recording);
        result.downloaded.append(file);
    }
    // One notice covers the whole batch, so listeners re-render once. If no font was downloaded,
    // nothing has changed in the table and no notice is sent.
    if (!result.downloaded.isEmpty()) {
        notifyFontChanged();
        notifyFontDownloaded(result.downloaded);
    }
    co_return result;
}

}  // namespace qp
