/*
 * Turns each account operation into one HTTP request and hands back the client's ApiResponse. The
 * methods put their arguments into a JSON body, a multipart form, a query or a header, then await
 * the client, passing a fromJson parser where a typed result is wanted. Nothing is stored here: a
 * log-in result goes to the caller, who has to act on it. Arguments are taken by value, so they
 * live in the coroutine's own frame while it is suspended.
 */
#include "quillet_pro_pc/services/apis/account_services.h"

#include "quillet_pro_pc/core/global_session.h"

namespace qp {

namespace {
// QString::toStdString encodes as UTF-8, so names and passwords outside ASCII keep their
// characters.
std::string accountUtf8(const QString& text) { return text.toStdString(); }

QueryParameters queryOf(const char* name, const QString& value) { return {{QString::fromLatin1(name), value}}; }

// The secret travels in a header, apart from the qrId, which goes into the URL's query.
RequestOptions qrSecretHeader(const QString& qrSecret) { return RequestOptions{{{"Qr-Secret", qrSecret.toUtf8()}}}; }
}  // namespace

// The password comes before the e-mail here, unlike in the other methods that take both. They
// share a type, so swapped arguments would still compile.
QCoro::Task<ApiResponse<LoginResponseModel>> AccountService::login(QString password, QString email) {
    Json body = Json::object();
    body["type"] = "email";
    body["username"] = accountUtf8(email);
    body["password"] = accountUtf8(password);
    // The two empty arguments hold the places of the query and the request options, which come
    // before the parser in post().
    co_return co_await client_.post<LoginResponseModel>(QStringLiteral("/printerAuth/login"), std::move(body), {}, {},
                                                        &LoginResponseModel::fromJson);
}

QCoro::Task<ApiResponse<LoginResponseModel>> AccountService::registerAccount(QString verifyCode, QString email,
                                                                             QString password) {
    Json body = Json::object();
    body["type"] = "email";
    body["username"] = accountUtf8(email);
    body["password"] = accountUtf8(password);
    body["authCode"] = accountUtf8(verifyCode);
    // This is the same session uuid that judgeNewAccount sends.
    body["uuid"] = accountUtf8(GlobalSession::uuid());
    co_return co_await client_.post<LoginResponseModel>(QStringLiteral("/printerAuth/register"), std::move(body), {},
                                                        {}, &LoginResponseModel::fromJson);
}

QCoro::Task<ApiResponse<Json>> AccountService::sendVerifyCode(QString email, EmailCodeType type) {
    Json body = Json::object();
    body["receiveMailAccount"] = accountUtf8(email);
    // Here "type" carries the purpose of the code, not the fixed "email" that the log-in,
    // registration and password bodies send.
    body["type"] = accountUtf8(emailCodeTypeValue(type));
    co_return co_await client_.post<Json>(QStringLiteral("/printerAuth/sendMessage"), std::move(body));
}

QCoro::Task<ApiResponse<LoginResponseModel>> AccountService::updatePassword(QString verifyCode, QString email,
                                                                            QString newPassword) {
    // The body matches registration without the uuid, and the reply is parsed as a log-in result.
    Json body = Json::object();
    body["type"] = "email";
    body["username"] = accountUtf8(email);
    body["password"] = accountUtf8(newPassword);
    body["authCode"] = accountUtf8(verifyCode);
    co_return co_await client_.post<LoginResponseModel>(QStringLiteral("/printerAuth/updatePassword"), std::move(body),
                                                        {}, {}, &LoginResponseModel::fromJson);
}

QCoro::Task<ApiResponse<UserModel>> AccountService::getUserInfo() {
    co_return co_await client_.get<UserModel>(QStringLiteral("/printerAuth/user/getUserInfo"), &UserModel::fromJson);
}

QCoro::Task<ApiResponse<UserModel>> AccountService::updateUserInfo(std::optional<QByteArray> avatarBytes,
                                                                   std::optional<QString> nickName) {
    MultipartForm form;
    // Not given and empty differ: an absent name leaves the field out, while an empty string is
    // still sent as an empty field. With neither argument the form is posted without parts.
    if (nickName) {
        form.addField(QStringLiteral("nickName"), *nickName);
    }
    if (avatarBytes) {
        // The file name is fixed whatever format the bytes have; they are neither checked nor
        // converted here.
        form.addFile(QStringLiteral("userAvatar"), QStringLiteral("avatar.png"), *avatarBytes);
    }
    co_return co_await client_.post<UserModel>(QStringLiteral("/printerAuth/user/updateUserInfo"), std::move(form), {},
                                               {}, &UserModel::fromJson);
}

QCoro::Task<ApiResponse<Json>> AccountService::logout() {
    Json body = Json::object();
    // Both keys are sent with an explicit null instead of being left out.
    body["longitude"] = nullptr;
    body["latitude"] = nullptr;
    co_return co_await client_.delete_<Json>(QStringLiteral("/printerAuth/logout"), std::move(body));
}

QCoro::Task<ApiResponse<Json>> AccountService::deleteAccount() {
    co_return co_await client_.post<Json>(QStringLiteral("/printerAuth/writeOff"));
}

QCoro::Task<ApiResponse<JudgeNewAccountResult>> AccountService::judgeNewAccount() {
    // get() takes the parser before the query, the reverse of post().
    co_return co_await client_.get<JudgeNewAccountResult>(QStringLiteral("/printerAuth/judgeNewAccount"),
                                                          &JudgeNewAccountResult::fromJson,
                                                          queryOf("uuid", GlobalSession::uuid()));
}

QCoro::Task<ApiResponse<QrLoginGenerateResult>> AccountService::generateQrLogin(QString deviceInfo) {
    co_return co_await client_.post<QrLoginGenerateResult>(QStringLiteral("/printerAuth/qrLogin/generate"), {},
                                                           queryOf("deviceInfo", deviceInfo), {},
                                                           &QrLoginGenerateResult::fromJson);
}

QCoro::Task<ApiResponse<QrLoginStatusResult>> AccountService::getQrLoginStatus(QString qrId, QString qrSecret) {
    // One call asks for the status once; repeating it until the log-in is settled is up to the
    // caller.
    co_return co_await client_.get<QrLoginStatusResult>(QStringLiteral("/printerAuth/qrLogin/status"),
                                                        &QrLoginStatusResult::fromJson, queryOf("qrId", qrId),
                                                        qrSecretHeader(qrSecret));
}

QCoro::Task<ApiResponse<Json>> AccountService::cancelQrLogin(QString qrId, QString qrSecret) {
    // The request is identified as in the status call, by the qrId in the query and the secret in
    // the header.
    co_return co_await client_.post<Json>(QStringLiteral("/printerAuth/qrLogin/cancel"), {}, queryOf("qrId", qrId),
                                          qrSecretHeader(qrSecret));
}

}  // namespace qp
