// The client side of the server's account API: e-mail log-in, registration and password reset with
// a mailed code, the profile, log-out, account deletion, the new-device check and QR-code log-in.
// It adds no handling of its own: what the HTTP client reports reaches the caller unchanged.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <optional>

#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/core/user/account_models.h"

namespace qp {

class AccountService {
  public:
    explicit AccountService(NetworkService& client = NetworkService::instance()) : client_(client) {}

    // POST "/printerAuth/login" {"type": "email", "username", "password"}.
    QCoro::Task<ApiResponse<LoginResponseModel>> login(QString password, QString email);
    // POST "/printerAuth/register" {"type", "username", "password", "authCode", "uuid"}.
    QCoro::Task<ApiResponse<LoginResponseModel>> registerAccount(QString verifyCode, QString email, QString password);
    // POST "/printerAuth/sendMessage" {"receiveMailAccount", "type"}.
    QCoro::Task<ApiResponse<Json>> sendVerifyCode(QString email, EmailCodeType type);
    // POST "/printerAuth/updatePassword" {"type", "username", "password", "authCode"}.
    QCoro::Task<ApiResponse<LoginResponseModel>> updatePassword(QString verifyCode, QString email, QString newPassword);
    // GET "/printerAuth/user/getUserInfo".
    QCoro::Task<ApiResponse<UserModel>> getUserInfo();
    // Multipart POST "/printerAuth/user/updateUserInfo": "nickName" when given, then the file part
    // "userAvatar" named "avatar.png" when bytes are given.
    QCoro::Task<ApiResponse<UserModel>> updateUserInfo(std::optional<QByteArray> avatarBytes = std::nullopt,
                                                       std::optional<QString> nickName = std::nullopt);
    // DELETE "/printerAuth/logout" {"longitude": null, "latitude": null}.
    QCoro::Task<ApiResponse<Json>> logout();
    // POST "/printerAuth/writeOff" without a body.
    QCoro::Task<ApiResponse<Json>> deleteAccount();
    // GET "/printerAuth/judgeNewAccount"?uuid=<the current uuid>.
    QCoro::Task<ApiResponse<JudgeNewAccountResult>> judgeNewAccount();
    // POST "/printerAuth/qrLogin/generate"?deviceInfo=<description>, no body.
    QCoro::Task<ApiResponse<QrLoginGenerateResult>> generateQrLogin(QString deviceInfo);
    // GET "/printerAuth/qrLogin/status"?qrId=…, header "Qr-Secret".
    QCoro::Task<ApiResponse<QrLoginStatusResult>> getQrLoginStatus(QString qrId, QString qrSecret);
    // POST "/printerAuth/qrLogin/cancel"?qrId=…, header "Qr-Secret", no body.
    QCoro::Task<ApiResponse<Json>> cancelQrLogin(QString qrId, QString qrSecret);

  private:
    NetworkService& client_;
};

}  // namespace qp
