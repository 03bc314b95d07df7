// The user's own fonts: the naming and format rules of uploaded font files, the upload quota, the
// upload of a picked or dropped file to the account with its local copy and row, and deletion.
// Uploaded fonts share the fonts table with catalogue fonts; for them `value` is the file's SHA-256,
// `fontPath` the local file name (sha + extension) and `fontImage` the file's URL on the server.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "fluxon_component/async/container_hook.h"
#include "fluxon_module/canvas/draw_attribute_item.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/core/network/request_types.h"
#include "quillet_pro_pc/services/fonts/user_font_service.h"

namespace qp {

namespace FontUploadPolicy {
// SHA-256 of the bytes as 64 lower-case hex digits.
QString sha256OfBytes(const QByteArray& bytes);
// From the last dot to the end, lower-cased; "" without a dot after the last separator or when the
// dot ends the name.
QString extensionOf(const QString& fileName);
// ".ttf", ".otf" or ".ttc".
bool isUploadSupportExt(const QString& fileName);
// \ / : * ? " < > | each replaced by "_".
QString safeFontName(const QString& name);
// sha256 + extension (".ttf" when there is none).
QString buildFontFileName(const QByteArray& bytes, const QString& fileName);
// Exactly 64 hex digits.
bool isSha256(const QString& text);
}  // namespace FontUploadPolicy

namespace FontCloudDedup {
// The URL cut at its first "?", then at its first "#".
QString normalizedFontUrl(const QString& url);
// The ids above 0, in order.
QList<qint64> uploadFontCloudIds(const QList<qint64>& ids);
// The account fonts with an id and a URL that neither a local id nor a local URL (compared exactly)
// names; each id once.
QList<FontInfoUser> uploadFontsNotDownloaded(const QList<FontInfoUser>& accountFonts, const QSet<qint64>& localIds,
                                             const QSet<QString>& localUrls);
// The account font that holds the checked file (same file id, or same normalised URL); none when the
// check asks for an upload.
std::optional<FontInfoUser> matchCloudFile(const CheckFontFileResult& check, const QList<FontInfoUser>& accountFonts);
}  // namespace FontCloudDedup

enum class FontUploadResult {
    success,
    cancelled,
    notLoggedIn,
    offline,
    invalidFormat,
    tooLarge,
    duplicate,
    limitReached,
    networkError,
    localSaveFailed,
    readBytesFailed,
};

namespace FontUploadStrings {
// The message shown for a result; "" for a cancelled pick.
QString ofResult(FontUploadResult result);
// "Uploaded Fonts (used/max)".
QString uploadedFontCountText(int used, int max);
// "These fonts are unavailable, the default font is used: %s" with the first three names.
QString fontUnavailableText(const QStringList& names);
}  // namespace FontUploadStrings

// A file the user picked: its name and its bytes (at most one byte beyond the upload limit is read).
struct PickedFontFile {
    QString name;
    QByteArray bytes;
};

// The file picker of uploads (tests stand in for the system dialog): none when the user cancelled;
// throws when the picker failed.
struct FontFilePickerHook : ContainerHook<QCoro::Task<std::optional<PickedFontFile>>()> {
    static Function makeDefault();
};
// Whether a user is logged in, as the account-list features ask it.
struct FontLoggedInHook : ContainerHook<QCoro::Task<bool>()> {};

struct TemplateFontPrepareResult {
    QStringList downloaded;     // file names downloaded, saved and registered
    QStringList failed;         // names of the fonts whose download failed
    QList<VekFontRef> missing;  // uploaded-font references whose files are not in the font store
};

class FontUploadManager {
  public:
    static constexpr int maxUploadCount = 10;
    static constexpr qint64 kMaxUploadBytes = 31457280;  // 30 MiB

    static FontUploadManager& instance();

    // An uploaded font's row (not a catalogue row).
    static bool isUploadFont(const FontNameItemData& row);
    // Local uploaded rows plus account fonts no local row holds.
    static int usedUploadQuota(const std::vector<FontNameItemData>& rows, const QList<FontInfoUser>& accountFonts);
    // The existing local file "<sha>.ttf", ".otf" or ".ttc"; "" when none or not a sha.
    QCoro::Task<QString> fileNameOfSha(QString sha) const;

    // Checks login, network and quota, picks a file, calls onPicked, then uploads it.
    QCoro::Task<FontUploadResult> pickAndUpload(std::function<void()> onPicked);
    QCoro::Task<FontUploadResult> uploadBytes(QByteArray bytes, QString fileName);
    // Deletes the fonts from the account (ids above 0, online only) and the rows locally; the files
    // stay in the font store.
    QCoro::Task<bool> deleteFonts(std::vector<FontNameItemData> rows);

    // Files registered with the text engine during this run.
    const QSet<QString>& loadedFontFiles() const { return loadedFontFiles_; }

    // Registers the bytes with the text engine under the file's name and remembers the file as
    // loaded; false when refused.
    QCoro::Task<bool> loadIntoEngine(QString file, QByteArray bytes);
    // Whether the row's file is in the font store, by its file name or else by its SHA-256.
    QCoro::Task<bool> isFontDownloaded(FontNameItemData row) const;
    // Downloads an uploaded font from its address (`fontImage`) into its file (`fontPath`), registers
    // it, takes the row's name from the file and announces the change; progress is a fraction when
    // the size is known. True once the file is saved (even when the engine refuses it).
    QCoro::Task<bool> downloadFont(FontNameItemData row, std::function<void(double)> onProgress = {});
    // Registers the single-font files of the rows not registered yet, all at once; failures are
    // silent.
    QCoro::Task<void> preloadFonts(std::vector<FontNameItemData> rows);
    // The recent rows the account may see: catalogue fonts always, uploaded fonts only while logged
    // in and listed (by id) in the account's rows; none drops every uploaded font. Order kept.
    static QCoro::Task<std::vector<FontNameItemData>> recentFontsOfAccount(
        std::vector<FontNameItemData> recent, std::optional<std::vector<FontNameItemData>> accountRows);

    // Loads the items' uploaded fonts stored on this computer; lists those whose files are missing.
    QCoro::Task<TemplateFontPrepareResult> prepareTemplateFonts(QList<DrawAttributeItem> items);
    // Downloads uploaded fonts from the user's account one after the other. A cancel stops the
    // download under way (that font fails) and the next ones still run; a token cancelled before
    // the call fails every download.
    QCoro::Task<TemplateFontPrepareResult> downloadTemplateFonts(QList<VekFontRef> fontRefs,
                                                                 QPointer<CancelToken> cancelToken,
                                                                 std::function<void(QString, double)> onProgress);

    // A stored login token (the test every font operation but the account list uses).
    static QCoro::Task<bool> defaultLoggedIn();

  private:
    QCoro::Task<FontUploadResult> restoreMatchedFont(QByteArray bytes, std::optional<FontNameItemData> local,
                                                     QString file, std::vector<FontNameItemData> rows,
                                                     FontInfoUser matched, QString fileName, QString sha);
    QCoro::Task<bool> isLocalFileUsable(const std::optional<FontNameItemData>& local) const;
    QCoro::Task<void> preloadOne(QString file);
    QCoro::Task<void> updateNameFromBytes(FontNameItemData row, QByteArray bytes);

    QSet<QString> loadedFontFiles_;
};

}  // namespace qp
