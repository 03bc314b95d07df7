// One background thread that owns a SQLite connection and runs its statements in the order sent.
#pragma once

#include <SQLiteCpp/Database.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <stdexcept>

namespace qp {

class DatabaseClosedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class DatabaseWorker {
  public:
    // `opener` runs on the worker thread before the first job (and again after a failed opening).
    using Opener = std::function<std::unique_ptr<SQLite::Database>()>;

    DatabaseWorker(QString name, Opener opener);
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // Runs `job` with the open connection on the worker thread; completes on the caller's thread.
    // Errors of opening or of the job are raised to the awaiting caller.
    template <typename T>
    QCoro::Task<T> run(std::function<T(SQLite::Database&)> job);

    // Runs the jobs already sent, then closes the connection and stops the thread.
    QCoro::Task<void> close();
    bool isClosed() const { return closed_; }

  private:
    template <typename T>
    QFuture<T> post(std::function<T(SQLite::Database&)> job);
    void enqueue(std::function<void()> fn);
    SQLite::Database& connection();  // worker thread only
    void stopThread();

    QString name_;
    Opener opener_;
    QThread thread_;
    QObject* context_ = nullptr;            // lives on thread_
    std::unique_ptr<SQLite::Database> db_;  // touched only on thread_
    bool closed_ = false;
};

template <typename T>
QFuture<T> DatabaseWorker::post(std::function<T(SQLite::Database&)> job) {
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    enqueue([this, promise, job = std::move(job)]() {
        try {
            if constexpr (std::is_void_v<T>) {
                job(connection());
            } else {
                promise->addResult(job(connection()));
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

template <typename T>
QCoro::Task<T> DatabaseWorker::run(std::function<T(SQLite::Database&)> job) {
    if (closed_) {
        throw DatabaseClosedError("database " + name_.toStdString() + " is closed");
    }
    QFuture<T> future = post<T>(std::move(job));
    if constexpr (std::is_void_v<T>) {
        co_await future;
    } else {
        co_return co_await future;
    }
}

}  // namespace qp
