// Deletes old files of the print-preview and API response caches at start-up and every 6 hours.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace qp {

struct CleanTask {
    QString name;
    std::function<QCoro::Task<void>()> task;
    bool enabled = true;
};

class FileUtil {
  public:
    // Deletes every file under the print-preview cache folder, at any depth, whose age in whole
    // hours is 6 or more. Directories stay. Any error ends the clean quietly.
    static QCoro::Task<void> clearPrintPreviewCache(QDateTime now = QDateTime::currentDateTimeUtc());
    // Deletes every file directly in the API-data cache folder whose age in whole hours is
    // `maxAgeHours` or more; subfolders are never touched.
    static QCoro::Task<void> clearApiResponseCache(int maxAgeHours, QDateTime now = QDateTime::currentDateTimeUtc());
    // The shared age test: files in `folder` (recursively or not) aged `maxAgeHours` or more go.
    static void deleteOldFiles(const QString& folder, bool recursive, int maxAgeHours, const QDateTime& now);

    static QDir getPrintPreviewCacheDir();
    // Writes the bytes to a new file named by a random UUID and the extension ("png" and ".png"
    // both give ".png") and returns its path. Raises std::runtime_error when the write fails.
    static QCoro::Task<QString> saveToPrintPreviewCache(QByteArray bytes, QString extension);
    static QCoro::Task<QString> saveToCacheFile(QByteArray bytes, QString extension);
    static QString uniqueFileName(const QString& extension);
};

class CacheCleaner {
  public:
    static constexpr int kIntervalSeconds = 21600;

    static CacheCleaner& instance();
    // Runs the enabled tasks now and then on every tick of a 6-hour timer; a second call only logs.
    void startScheduledCleaning();
    // The two tasks: print-preview clean, then API cache clean (168 hours).
    std::vector<CleanTask> defaultCleanTasks() const;
    bool isRunning() const { return running_; }
    const QTimer* timer() const { return timer_.get(); }
    // Runs the tasks one after another; a failing task is logged and skipped.
    static QCoro::Task<void> executeClearTasks(std::vector<CleanTask> tasks);
    // Stops the schedule and clears the running flag (tests).
    void resetForTesting();

  private:
    CacheCleaner() = default;
    bool running_ = false;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace qp
