// Secrets (the login token) in the operating system's credential store.
#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QString>
#include <optional>

namespace qp {

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // True when the secret is kept (possibly only for this run, see KeychainCredentialStore).
    virtual QCoro::Task<bool> write(QString key, QString secret) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// Secrets held in memory for the life of the object.
class MemoryCredentialStore : public CredentialStore {
  public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

  private:
    QHash<QString, QString> secrets_;
};

// The Secret Service keyring through QtKeychain, with its plain-text fallback off. When no keyring
// can be reached a written secret is kept in memory for this run only: it is never written to a file.
class KeychainCredentialStore : public CredentialStore {
  public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("com.quilletpro.pc"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString secret) override;
    QCoro::Task<bool> remove(QString key) override;

    // True when the last keyring call reached a keyring (for diagnostics and tests).
    bool keyringAvailable() const { return keyringAvailable_; }

  private:
    QString service_;
    QHash<QString, QString> runOnly_;  // secrets the keyring would not take
    bool keyringAvailable_ = true;
};

}  // namespace qp
