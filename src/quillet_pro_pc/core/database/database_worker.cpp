#include "quillet_pro_pc/core/database/database_worker.h"

#include <QMetaObject>

namespace qp {

DatabaseWorker::DatabaseWorker(QString name, Opener opener) : name_(std::move(name)), opener_(std::move(opener)) {
    thread_.setObjectName(QStringLiteral("db:") + name_);
}

DatabaseWorker::~DatabaseWorker() { stopThread(); }

void DatabaseWorker::enqueue(std::function<void()> fn) {
    if (!context_) {
        context_ = new QObject;
        context_->moveToThread(&thread_);
        thread_.start();
    }
    // Queued calls to one receiver are delivered in the order they were posted.
    QMetaObject::invokeMethod(context_, std::move(fn), Qt::QueuedConnection);
}

SQLite::Database& DatabaseWorker::connection() {
    if (!db_) {
        db_ = opener_();
    }
    return *db_;
}

QCoro::Task<void> DatabaseWorker::close() {
    if (closed_) {
        co_return;
    }
    closed_ = true;
    if (!context_) {
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    enqueue([this, promise]() {
        db_.reset();
        promise->finish();
    });
    co_await done;
    stopThread();
}

void DatabaseWorker::stopThread() {
    if (!context_) {
        return;
    }
    // The last job closes the connection and ends the thread's loop after every earlier job.
    QMetaObject::invokeMethod(
        context_,
        [this]() {
            db_.reset();
            thread_.quit();
        },
        Qt::QueuedConnection);
    thread_.wait();
    delete context_;
    context_ = nullptr;
}

}  // namespace qp
