// What a request carries besides its path: query parameters, a JSON or multipart body, extra
// headers, a cancel token and progress callbacks.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qp {

// Name/value pairs in the order they are sent.
using QueryParameters = std::vector<std::pair<QString, QString>>;

// A multipart form: text fields and files, in the order they were added.
struct MultipartForm {
    struct File {
        QString filename;
        QByteArray bytes;
        QByteArray contentType = "application/octet-stream";
        bool operator==(const File&) const = default;
    };
    struct Entry {
        QString name;
        std::variant<QString, File> value;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    MultipartForm& addField(QString name, QString value) {
        entries.push_back({std::move(name), std::move(value)});
        return *this;
    }
    MultipartForm& addFile(QString name, QString filename, QByteArray bytes,
                           QByteArray contentType = "application/octet-stream") {
        entries.push_back({std::move(name), File{std::move(filename), std::move(bytes), std::move(contentType)}});
        return *this;
    }
    bool operator==(const MultipartForm&) const = default;
};

// A request body: none, a JSON value or a multipart form.
using RequestBody = std::variant<std::monostate, nlohmann::ordered_json, MultipartForm>;

struct RequestOptions {
    // Further headers, set after the defaults and before the client's own.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

// Aborts the transfers it is handed to; a cancelled transfer fails with code -1005.
class CancelToken : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool isCancelled() const { return cancelled_; }
    void cancel() {
        if (!cancelled_) {
            cancelled_ = true;
            emit cancelled();
        }
    }

  signals:
    void cancelled();

  private:
    bool cancelled_ = false;
};

// (received bytes, total bytes or -1 when unknown)
using ProgressCallback = std::function<void(qint64, qint64)>;

}  // namespace qp
