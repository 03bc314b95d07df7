// The account's font library on the server: the list of the account's uploaded fonts (kept per user
// in the settings store for offline use), the check whether the server already holds a file, the
// upload, adding a held file to the account, deleting, and whether there is a network at all.
// Every operation catches its own failures: the list, check, upload and add answer none, delete
// answers false, the connectivity answers true.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "quillet_pro_pc/core/network/network_service.h"

namespace qp {

struct FontType {
    std::optional<qint64> id;
    std::optional<QString> name;
    std::optional<qint64> sort;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> language;
    std::optional<qint64> status;
    std::optional<QString> mark;

    // Each key with its own type (null or absent: none); another type, or a value that is no object,
    // fails the whole record with JsonTypeError (so do the two readers below).
    static FontType fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const FontType&) const = default;
};

struct FontInfoUser {
    std::optional<qint64> id;
    std::optional<QString> uuid;
    std::optional<QString> name;
    std::optional<qint64> typeId;
    std::optional<qint64> fontFileId;
    std::optional<qint64> status;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<QString> fontPath;
    std::optional<FontType> fontType;

    static FontInfoUser fromJson(const Json& json);
    // All ten keys, nulls included.
    Json toJson() const;
    bool operator==(const FontInfoUser&) const = default;
};

struct CheckFontFileResult {
    bool needUpload = true;  // true when the key is absent or null
    std::optional<qint64> fontFileId;
    std::optional<QString> name;
    std::optional<QString> fontPath;

    static CheckFontFileResult fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const CheckFontFileResult&) const = default;
};

class UserFontService {
  public:
    static UserFontService& instance();
    explicit UserFontService(NetworkService* client = nullptr) : client_(client) {}

    // GET "/printer/userFont/getUserFont": the data array, or the "records" array of a data object
    // (empty otherwise); a success is cached for the current user.
    QCoro::Task<std::optional<QList<FontInfoUser>>> getUserFont() const;
    // GET "/printer/userFont/checkFontFile"?sha256=…
    QCoro::Task<std::optional<CheckFontFileResult>> checkFontFile(QString sha) const;
    // Multipart POST "/printer/userFont/uploadFont": the bytes as the file part "file".
    QCoro::Task<std::optional<FontInfoUser>> uploadFont(QByteArray bytes, QString fileName) const;
    // POST "/printer/userFont/addUserFont"?sha256=…[&name=…], no body.
    QCoro::Task<std::optional<FontInfoUser>> addUserFont(QString sha, QString name) const;
    // POST "/printer/userFont/deleteUserFont"?idList=4,9; an empty list is true without a request.
    QCoro::Task<bool> deleteUserFont(QList<qint64> ids) const;
    // Whether any network connection is up; true when that cannot be told.
    QCoro::Task<bool> isConnected() const;

    // The last list fetched for the current user; none when there is none or it does not read.
    static std::optional<QList<FontInfoUser>> cachedUserFonts();
    // "font_user_list_cache_v1_" + the stored user's id, or + "default_user".
    static QString cacheKey();

  private:
    NetworkService& client() const { return client_ ? *client_ : NetworkService::instance(); }
    NetworkService* client_;
};

}  // namespace qp
