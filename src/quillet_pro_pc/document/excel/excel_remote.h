// The spreadsheets on the user's account: the server client (list, upload, download, delete), the
// on-disk cache of downloaded and uploaded files with its name and id index, and the retries of the
// list fetch after a failure.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "excel_core/binding/excel_semantics.h"
#include "fluxon_component/values/json_read.h"

namespace qp {

class ExcelService {
  public:
    // Larger downloads fail before anything is parsed.
    static constexpr qint64 kMaxDownloadBytes = qint64(256) * 1024 * 1024;
    // The bound in force (tests lower it).
    static qint64& downloadLimit();

    static ExcelService& instance();

    // GET "/printer/excel/list": the object records of the envelope's data "records".
    QCoro::Task<QList<ExcelFileModel>> getList();
    // POST "/printer/excel/import" with the file as "excelFile" and the field "fileName".
    QCoro::Task<std::optional<ExcelFileModel>> upload(QString fileName, QString path);
    // The bytes at the model's URL.
    QCoro::Task<QByteArray> download(ExcelFileModel model);
    // DELETE "/printer/excel/delete/{ids}" (ids joined by ","); nothing for no ids.
    QCoro::Task<void> delete_(QList<qint64> ids);

    // The records of a list answer's data (outside bytes already parsed with OutsideJson).
    static QList<ExcelFileModel> recordsOf(const ojson& data);
};

class ExcelFileCache {
  public:
    static ExcelFileCache& instance();
    // Tests: forget the remembered folder.
    static void resetForTests();

    // "f_" + the 8 hex digits of the FNV-1a hash of "uuid|id|display name|url" over UTF-16 units.
    static QString keyOf(const ExcelFileModel& model);
    static quint32 fnv1a(const QString& text);

    std::optional<QByteArray> read(const ExcelFileModel& model);
    std::optional<QByteArray> readByFileName(const QString& fileName);
    std::optional<QByteArray> readByFileId(const QString& fileId);
    void write(const ExcelFileModel& model, const QByteArray& bytes);
    void writeFromPath(const ExcelFileModel& model, const QString& path);

    // Whether cached bytes may stand for the model: a positive "fileSize" must be within 1024 of
    // their length in bytes or in KiB.
    static bool fitsFileSize(const ExcelFileModel& model, qint64 length);

    // The index (name or "id:" + id -> key); empty when missing or unreadable.
    QHash<QString, QString> readIndex();
    // "excel_cache" under the application-data folder, created on first use.
    QString folder();

  private:
    std::optional<QByteArray> readKey(const QString& key);

    QString folder_;
};

// At most three attempts per run, 500 ms apart; a failed run leaves the attempts used up until reset.
class ExcelRetryPolicy {
  public:
    static constexpr int kMaxAttempts = 3;
    static constexpr std::chrono::milliseconds kDelay{500};
    using Action = std::function<QCoro::Task<void>()>;
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    QCoro::Task<bool> run(Action action, Wait wait);
    void reset() { attempts_ = 0; }
    int attempts() const { return attempts_; }
    bool isRunning() const { return isRunning_; }

  private:
    int attempts_ = 0;
    bool isRunning_ = false;
};

class ExcelNetworkRecovery {
  public:
    static ExcelNetworkRecovery& instance();

    // Fetches the list again (through the policy) when the last fetch failed.
    QCoro::Task<bool> _retry();
    void reset() { policy_.reset(); }
    ExcelRetryPolicy& policy() { return policy_; }
    // The wait between attempts (a QTimer by default; tests give their own clock).
    void setWait(ExcelRetryPolicy::Wait wait) { wait_ = std::move(wait); }

  private:
    ExcelRetryPolicy policy_;
    ExcelRetryPolicy::Wait wait_;
};

}  // namespace qp
