// The PDF history table "pdf_history": its row, its write form and its data-access object. PDF
// passwords live in the credential store keyed by the file's path; the "password" column is only
// read (entries written by older versions) and is cleared once the password is safely moved.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "quillet_pro_pc/core/database/app_database.h"

namespace qp {

struct PdfHistoryData {
    qint64 id = 0;
    QString path;
    QString name;
    QString displayName;
    qint64 size = 0;
    std::optional<QDateTime> fileCreatedAt;
    QDateTime addedAt;
    QDateTime lastAccessedAt;
    std::optional<QString> password;  // memory only
    std::optional<QString> bookmarkData;

    bool operator==(const PdfHistoryData&) const = default;
    // Never contains the password.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

template <typename T>
struct PdfField {
    bool present = false;
    T value{};
    PdfField() = default;
    PdfField(T v) : present(true), value(std::move(v)) {}  // NOLINT: set fields read naturally
};

struct PdfHistoryCompanion {
    PdfField<QString> path;
    PdfField<QString> name;
    PdfField<QString> displayName;
    PdfField<qint64> size;
    PdfField<std::optional<QDateTime>> fileCreatedAt;
    PdfField<QDateTime> addedAt;
    PdfField<QDateTime> lastAccessedAt;
    PdfField<std::optional<QString>> password;
    PdfField<std::optional<QString>> bookmarkData;
};

class PdfHistoryDao {
  public:
    explicit PdfHistoryDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}
    // The DAO of the current user's database.
    static PdfHistoryDao current();

    // Newest access first; passwords from the credential store, or from the column of an older row.
    QCoro::Task<std::vector<PdfHistoryData>> getAllPdfHistory();
    // One transaction; each companion replaces any row with its path (a later one of the same path
    // wins). Passwords go to the credential store; a row's column is emptied only when the store
    // confirmed the write, otherwise it keeps what it held.
    QCoro::Task<void> batchInsertOrUpdatePdfHistory(std::vector<PdfHistoryCompanion> companions);
    // The number of deleted rows; the path's password is removed from the credential store.
    QCoro::Task<int> deletePdfHistoryByPath(QString path);

    static QString credentialKey(const QString& path) { return QStringLiteral("pdf_password:") + path; }

  private:
    std::shared_ptr<AppDatabase> db_;
};

}  // namespace qp
