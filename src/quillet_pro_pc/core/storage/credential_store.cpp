/*
 * Implements two credential stores, one on a hash in memory and one on the system keyring. A
 * keyring call creates a QtKeychain job, awaits it in runJob() and then judges the job's error.
 * Secrets that the keyring refused go into runOnly_, which read() consults first, write() clears
 * on success and remove() always clears. The methods touch members after their await, so the store
 * has to outlive its running tasks.
 */
#include "quillet_pro_pc/core/storage/credential_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key) {
    const auto it = secrets_.constFind(key);
    if (it == secrets_.constEnd()) {
        co_return std::nullopt;
    }
    co_return *it;
}

QCoro::Task<bool> MemoryCredentialStore::write(QString key, QString secret) {
    secrets_.insert(key, secret);
    co_return true;
}

// Removing an unknown key succeeds as well.
QCoro::Task<bool> MemoryCredentialStore::remove(QString key) {
    secrets_.remove(key);
    co_return true;
}

namespace {

// Sorts errors that count as having no usable keyring from the rest; a refused access is among
// them.
bool isBackendMissing(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

// Takes the job by reference, so the caller has to keep it alive until the await returns.
template <typename JobT>
QCoro::Task<void> runJob(JobT& job) {
    // The callers own the job through a unique_ptr and read its error and text after it has
    // finished; with auto-delete on, the job would also delete itself.
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    // A secret kept for this run is newer than whatever the keyring may still hold under the key,
    // so it has to win.
    if (const auto it = runOnly_.constFind(key); it != runOnly_.constEnd()) {
        co_return *it;
    }
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(*job);
    if (job->error() == QKeychain::NoError) {
        keyringAvailable_ = true;
        co_return job->textData();
    }
    // A missing entry is a normal answer: it is not logged and leaves keyringAvailable_ as it was.
    if (job->error() != QKeychain::EntryNotFound) {
        keyringAvailable_ = !isBackendMissing(job->error());
        AppLogger::warning(QStringLiteral("[CredentialStore] reading %1 failed: %2").arg(key, job->errorString()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainCredentialStore::write(QString key, QString secret) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    co_await runJob(*job);
    if (job->error() == QKeychain::NoError) {
        keyringAvailable_ = true;
        // Drops the copy of an earlier refused write. If "a" was refused and "b" is now stored, a
        // remaining "a" would hide "b" from read().
        runOnly_.remove(key);
        co_return true;
    }
    keyringAvailable_ = false;
    AppLogger::warning(QStringLiteral("[CredentialStore] no keyring for %1 (%2); kept for this run only")
                           .arg(key, job->errorString()));
    // Still reported as true below, since read() finds the secret here until the object is
    // destroyed.
    runOnly_.insert(key, secret);
    co_return true;
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString key) {
    runOnly_.remove(key);
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(*job);
    // An entry that was never there counts as deleted.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        co_return true;
    }
    AppLogger::warning(QStringLiteral("[CredentialStore] deleting %1 failed: %2").arg(key, job->errorString()));
    // Nothing of the secret is left in this process; the keyring could not be reached.
    co_return isBackendMissing(job->error());
}

}  // namespace qp
