/*
 * Talks to the server about the account's fonts and turns its JSON into typed records and back.
 * The list, check, upload and add requests pass through one helper that folds error answers and
 * thrown failures into none, so callers never see why a request failed. A fetched list is also
 * written to the settings store under a key for the current user, and the cache reader rebuilds it
 * with the same element parser. The records' writers and readers must therefore stay in step, or a
 * saved list no longer loads.
 */
#include "quillet_pro_pc/services/fonts/user_font_service.h"

#include <QStringList>
#include <stdexcept>

#include "data_bridge/device/device_info.h"
#include "fluxon_component/values/json_read.h"
#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"

namespace qp {

namespace {

using LabelJson::readIntOpt;
using LabelJson::readStringOpt;

// Runs before any key is looked up, so a bare number or array fails with a message naming the
// record, such as "a font type is not a JSON object".
void requireObject(const Json& json, const char* what) {
    if (!json.is_object()) {
        throw JsonTypeError(std::string(what) + " is not a JSON object");
    }
}

// None is written as an explicit null, which the readers treat like an absent key, so a record
// survives toJson followed by fromJson unchanged.
Json jsonOrNull(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }
Json jsonOrNull(const std::optional<QString>& value) { return value ? Json(value->toStdString()) : Json(nullptr); }

std::optional<bool> readBoolOpt(const Json& json, const char* key) {
    const Json* value = LabelJson::find(json, key);
    if (LabelJson::isAbsent(value)) {
        return std::nullopt;
    }
    // Only a real JSON boolean passes: false is read as false, null gives none, and 0 or "false"
    // throws instead of being converted.
    if (!value->is_boolean()) {
        throw JsonTypeError(key, "bool", *value);
    }
    return value->get<bool>();
}

// The JSON objects of an array, each read as a font; other elements are passed over.
QList<FontInfoUser> fontsOf(const Json& array) {
    QList<FontInfoUser> fonts;
    for (const Json& element : array) {
        // Skipping covers the element's kind only. [7, {"id": 1}] yields one font, but an object
        // with a wrongly typed field throws from fromJson and ends the whole list.
        if (element.is_object()) {
            fonts.append(FontInfoUser::fromJson(element));
        }
    }
    return fonts;
}

// The data of a successful answer; none for an error answer or any failure of the request.
template <typename T>
QCoro::Task<std::optional<T>> successData(QCoro::Task<ApiResponse<T>> request) {
    try {
        const ApiResponse<T> answer = co_await std::move(request);
        // A successful answer that carries no data also falls through to none, so success alone is
        // not enough here.
        if (answer.success && answer.data) {
            co_return answer.data;
        }
    } catch (const std::exception&) {
    }
    co_return std::nullopt;
}

}  // namespace

FontType FontType::fromJson(const Json& json) {
    requireObject(json, "a font type");
    // The values fill the struct by position, so their order must match the field order in the
    // header. Swapping two strings, such as createTime and updateTime, would still compile and
    // silently mix them up.
    return FontType{readIntOpt(json, "id"),
                    readStringOpt(json, "name"),
                    readIntOpt(json, "sort"),
                    readStringOpt(json, "createTime"),
                    readStringOpt(json, "updateTime"),
                    readStringOpt(json, "language"),
                    readIntOpt(json, "status"),
                    readStringOpt(json, "mark")};
}

Json FontType::toJson() const {
    Json json = Json::object();
    json["id"] = jsonOrNull(id);
    json["name"] = jsonOrNull(name);
    json["sort"] = jsonOrNull(sort);
    json["createTime"] = jsonOrNull(createTime);
    json["updateTime"] = jsonOrNull(updateTime);
    json["language"] = jsonOrNull(language);
    json["status"] = jsonOrNull(status);
    json["mark"] = jsonOrNull(mark);
    return json;
}

FontInfoUser FontInfoUser::fromJson(const Json& json) {
    requireObject(json, "an account font");
    // Positional like FontType above; the last slot, fontType, starts as none and is filled below
    // only when the key holds a value.
    FontInfoUser font{readIntOpt(json, "id"),
                      readStringOpt(json, "uuid"),
                      readStringOpt(json, "name"),
                      readIntOpt(json, "typeId"),
                      readIntOpt(json, "fontFileId"),
                      readIntOpt(json, "status"),
                      readStringOpt(json, "createTime"),
                      readStringOpt(json, "updateTime"),
                      readStringOpt(json, "fontPath"),
                      std::nullopt};
    const Json* type = LabelJson::find(json, "fontType");
    // A null or absent fontType leaves none, while a value that is not an object throws and fails
    // the whole font.
    if (!LabelJson::isAbsent(type)) {
        font.fontType = FontType::fromJson(*type);
    }
    return font;
}

Json FontInfoUser::toJson() const {
    Json json = Json::object();
    json["id"] = jsonOrNull(id);
    json["uuid"] = jsonOrNull(uuid);
    json["name"] = jsonOrNull(name);
    json["typeId"] = jsonOrNull(typeId);
    json["fontFileId"] = jsonOrNull(fontFileId);
    json["status"] = jsonOrNull(status);
    json["createTime"] = jsonOrNull(createTime);
    json["updateTime"] = jsonOrNull(updateTime);
    json["fontPath"] = jsonOrNull(fontPath);
    json["fontType"] = fontType ? fontType->toJson() : Json(nullptr);
    return json;
}

CheckFontFileResult CheckFontFileResult::fromJson(const Json& json) {
    requireObject(json, "a font file check");
    return CheckFontFileResult{readBoolOpt(json, "needUpload").value_or(true), readIntOpt(json, "fontFileId"),
                               readStringOpt(json, "name"), readStringOpt(json, "fontPath")};
}

Json CheckFontFileResult::toJson() const {
    Json json = Json::object();
    json["needUpload"] = needUpload;
    json["fontFileId"] = jsonOrNull(fontFileId);
    json["name"] = jsonOrNull(name);
    json["fontPath"] = jsonOrNull(fontPath);
    return json;
}

UserFontService& UserFontService::instance() {
    // Built on first use with no client of its own, so each request asks NetworkService for its
    // shared instance.
    static UserFontService service;
    return service;
}

QString UserFontService::cacheKey() {
    // A failed lookup counts as no stored user, so the key falls back to the shared "default_user"
    // entry. User id 42 gives "font_user_list_cache_v1_42".
    std::optional<UserModel> user;
    try {
        user = UserStorageService::getCurrentUser();
    } catch (const std::exception&) {
    }
    return QStringLiteral("font_user_list_cache_v1_") +
           (user ? QString::number(user->userId) : QStringLiteral("default_user"));
}

QCoro::Task<std::optional<QList<FontInfoUser>>> UserFontService::getUserFont() const {
    const JsonConverter<QList<FontInfoUser>> converter = [](const Json& data) {
        if (data.is_array()) {
            return fontsOf(data);
        }
        const Json* records = LabelJson::find(data, "records");
        // An object without a "records" array becomes an empty list, which counts as an answer and
        // replaces the cached one. None, in contrast, means that the request failed.
        return records && records->is_array() ? fontsOf(*records) : QList<FontInfoUser>{};
    };
    std::optional<QList<FontInfoUser>> fonts = co_await successData(
        client().get<QList<FontInfoUser>>(QStringLiteral("/printer/userFont/getUserFont"), converter));
    // Leaving here keeps the previously cached list untouched for offline use.
    if (!fonts) {
        co_return std::nullopt;
    }
    // The cache holds a plain array even when the server wrapped the list in "records", which is
    // why cachedUserFonts accepts nothing but an array.
    Json list = Json::array();
    for (const FontInfoUser& font : *fonts) {
        list.push_back(font.toJson());
    }
    try {
        co_await Storage::setString(cacheKey(), QString::fromStdString(list.dump()));
    } catch (const std::exception&) {
        // A list that cannot be cached is still the answer.
    }
    co_return fonts;
}

std::optional<QList<FontInfoUser>> UserFontService::cachedUserFonts() {
    try {
        const std::optional<QString> text = Storage::getString(cacheKey());
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        const Json list = OutsideJson::parse(text->toUtf8());
        if (!list.is_array()) {
            return std::nullopt;
        }
        // One stored font with a wrongly typed field throws out of fontsOf, so the cache reads as
        // none rather than as a shortened list.
        return fontsOf(list);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<CheckFontFileResult>> UserFontService::checkFontFile(QString sha) const {
    // The hash goes out exactly as given, with no check of its length or letter case, so the
    // caller must supply it in its final form.
    QueryParameters query;
    query.emplace_back(QString::fromLatin1("sha256"), sha);
    co_return co_await successData(client().get<CheckFontFileResult>(QStringLiteral("/printer/userFont/checkFontFile"),
                                                                     &CheckFontFileResult::fromJson, std::move(query)));
}

QCoro::Task<std::optional<FontInfoUser>> UserFontService::uploadFont(QByteArray bytes, QString fileName) const {
    MultipartForm form;
    // The bytes are held in memory as a whole, not streamed from disk, and the coroutine owns its
    // copy of the parameters while the request runs.
    form.addFile(QStringLiteral("file"), fileName, bytes);
    co_return co_await successData(client().post<FontInfoUser>(QStringLiteral("/printer/userFont/uploadFont"),
                                                               std::move(form), {}, {}, &FontInfoUser::fromJson));
}

QCoro::Task<std::optional<FontInfoUser>> UserFontService::addUserFont(QString sha, QString name) const {
    QueryParameters query;
    query.emplace_back(QString::fromLatin1("sha256"), sha);
    // An empty name is left out altogether, so the server sees no name parameter instead of a
    // blank one.
    if (!name.isEmpty()) {
        query.emplace_back(QString::fromLatin1("name"), name);
    }
    co_return co_await successData(client().post<FontInfoUser>(QStringLiteral("/printer/userFont/addUserFont"), {},
                                                               std::move(query), {}, &FontInfoUser::fromJson));
}

QCoro::Task<bool> UserFontService::deleteUserFont(QList<qint64> ids) const {
    // Without this exit, a request with an empty idList would go out.
    if (ids.isEmpty()) {
        co_return true;
    }
    try {
        QStringList list;
        for (const qint64 id : ids) {
            list << QString::number(id);
        }
        // All ids travel in one request, so the single result covers the whole batch and false
        // does not tell which fonts remain.
        QueryParameters query;
        query.emplace_back(QString::fromLatin1("idList"), list.join(u','));
        auto answer =
            co_await client().post<Json>(QStringLiteral("/printer/userFont/deleteUserFont"), {}, std::move(query));
        // Only the flag is read. successData would not fit here, because it turns a success
        // without data into none.
        co_return answer.success;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> UserFontService::isConnected() const {
    try {
        const QList<ConnectivityKind> kinds = KWConnectivity::currentConnectivity();
        for (const ConnectivityKind kind : kinds) {
            if (kind != ConnectivityKind::none) {
                co_return true;
            }
        }
        // Reached when the list is empty or holds nothing but none entries; a single other kind is
        // enough for true.
        co_return false;
    } catch (...) {
        // A check that fails must not look like being offline, so this handler answers true and
        // catches exceptions of every type.
        co_return true;
    }
}

}  // namespace qp
