// The one HTTP client of the application's server. It adds the client and login headers to every
// request sent to the configured API origin (AuthInterceptor), logs every exchange
// (LoggingInterceptor), unwraps the server's JSON envelope into ApiResponse and turns every transport
// failure into a NetworkException with a fixed negative code.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "quillet_pro_pc/core/network/api_response.h"
#include "quillet_pro_pc/core/network/http_transfer.h"
#include "quillet_pro_pc/core/network/network_exception.h"
#include "quillet_pro_pc/core/network/request_types.h"

namespace qp {

struct NetworkSettings {
    // The API base address; requests name paths below it.
    QUrl baseUrl;
    TransferLimits limits{std::chrono::seconds(15), std::chrono::seconds(10), std::chrono::seconds(15)};
    // Downloads: 15 s for each phase.
    TransferLimits downloadLimits{std::chrono::seconds(15), std::chrono::seconds(15), std::chrono::seconds(15)};
};

// An answer as it came from the transfer, before the envelope is read.
struct RawAnswer {
    int status = 200;
    // The body decoded as JSON, or the text as a JSON string when it is not JSON.
    Json body;
};

// The headers, answer handling and expired-login reaction of the shared client.
class AuthInterceptor {
  public:
    // The client and login headers, in the order they are set: "Authorization" (only when a
    // non-empty token is stored), "App-Language", "Temp-UUID", "App-Version", "Client-Id",
    // "Supported-Structure-Version", "Supported-Capability-Version", "System-Version",
    // "System-Type", "App-Unit". The two versions are awaited.
    static QCoro::Task<std::vector<std::pair<QByteArray, QByteArray>>> requestHeaders();
    // A JSON object answer: code 401 starts the expired-login reaction; code 500 with msg
    // "Server Not Found" gets that msg translated.
    static void onResponse(Json& body);
    // A failure carrying an answer with status 401 starts the expired-login reaction.
    static void onError(const TransportFailure& failure);
    // Logs a warning and posts UserTokenExpired to the user state holder when there is one.
    static void handle401();
};

class NetworkService {
  public:
    static NetworkService& instance();
    // Replaces the shared client (tests); without settings the next use builds the default one.
    static void resetInstance(std::optional<NetworkSettings> settings = std::nullopt);

    explicit NetworkService(NetworkSettings settings);
    ~NetworkService();

    const NetworkSettings& settings() const { return settings_; }

    // GET base + path with the query.
    template <typename T = Json>
    QCoro::Task<ApiResponse<T>> get(QString path, JsonConverter<T> fromJson = {}, QueryParameters queryParameters = {},
                                    RequestOptions options = {}) {
        RawAnswer raw =
            co_await exchange("GET", path, {}, std::move(queryParameters), std::move(options), kRequestPrefix);
        co_return convert<T>(std::move(raw), fromJson, kRequestPrefix);
    }

    // POST base + path with a JSON or multipart body.
    template <typename T = Json>
    QCoro::Task<ApiResponse<T>> post(QString path, RequestBody data = {}, QueryParameters queryParameters = {},
                                     RequestOptions options = {}, JsonConverter<T> fromJson = {}) {
        RawAnswer raw = co_await exchange("POST", path, std::move(data), std::move(queryParameters), std::move(options),
                                          kRequestPrefix);
        co_return convert<T>(std::move(raw), fromJson, kRequestPrefix);
    }

    // DELETE base + path.
    template <typename T = Json>
    QCoro::Task<ApiResponse<T>> delete_(QString path, RequestBody data = {}, QueryParameters queryParameters = {},
                                        JsonConverter<T> fromJson = {}) {
        RawAnswer raw =
            co_await exchange("DELETE", path, std::move(data), std::move(queryParameters), {}, kRequestPrefix);
        co_return convert<T>(std::move(raw), fromJson, kRequestPrefix);
    }

    // Multipart POST to "/printer/excel/import": the file as "excelFile", then the further fields.
    template <typename T = Json>
    QCoro::Task<ApiResponse<T>> uploadFile(QString filePath, QueryParameters fields = {},
                                           JsonConverter<T> fromJson = {}) {
        MultipartForm form = readUploadForm(filePath, fields);
        RawAnswer raw =
            co_await exchange("POST", QStringLiteral("/printer/excel/import"), std::move(form), {}, {}, kUploadPrefix);
        co_return convert<T>(std::move(raw), fromJson, kUploadPrefix);
    }

    // GET of an absolute http or https address on a client of its own: no base address, no default
    // or login headers, no logging; 15 s limits. Completes with the body bytes.
    QCoro::Task<QByteArray> downloadFileWithoutSave(QString url, QPointer<CancelToken> cancelToken = nullptr,
                                                    ProgressCallback onReceiveProgress = {});

    // The full address of a path with its query ("+" and every delimiter in values percent-encoded).
    QUrl resolve(const QString& path, const QueryParameters& query) const;
    // Whether an address belongs to the configured API origin (scheme, host and port).
    bool isApiOrigin(const QUrl& url) const;

    static inline const QString kRequestPrefix = QStringLiteral("未知错误: ");
    static inline const QString kUploadPrefix = QStringLiteral("文件上传失败: ");
    static inline const QString kDownloadPrefix = QStringLiteral("File download failed: ");

  private:
    // Sends one request through the interceptors; raises NetworkException only.
    QCoro::Task<RawAnswer> exchange(QByteArray method, QString path, RequestBody body, QueryParameters query,
                                    RequestOptions options, QString errorPrefix);
    static MultipartForm readUploadForm(const QString& filePath, const QueryParameters& fields);

    // Builds the ApiResponse of an answer (the envelope of a JSON object, else the body itself).
    template <typename T>
    static ApiResponse<T> convert(RawAnswer raw, const JsonConverter<T>& fromJson, const QString& prefix) {
        try {
            if (raw.body.is_object()) {
                return ApiResponse<T>::fromJson(raw.body, fromJson);
            }
            if (fromJson) {
                return ApiResponse<T>::successWith(fromJson(raw.body), raw.status);
            }
            if constexpr (std::is_same_v<T, Json>) {
                return ApiResponse<T>::successWith(raw.body, raw.status);
            } else if constexpr (std::is_same_v<T, QString>) {
                if (raw.body.is_string()) {
                    return ApiResponse<T>::successWith(QString::fromStdString(raw.body.get<std::string>()), raw.status);
                }
            }
            throw JsonTypeError(std::string("type '") + raw.body.type_name() + "' is not a subtype of the result type");
        } catch (const NetworkException&) {
            throw;
        } catch (const std::exception& e) {
            throw NetworkException::fromOtherError(prefix, QString::fromUtf8(e.what()));
        }
    }

    NetworkSettings settings_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace qp
