// A zip archive held in memory whose entries are inflated only when asked for, within one budget of
// inflated bytes for the whole archive, counted while inflating.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

#include "fluxon_component/format_exception.h"

struct zip;

namespace qp {

class ZipArchive {
  public:
    static constexpr qint64 kDefaultBudget = qint64(512) << 20;  // 512 MiB
    // Documents and sheets compress far less; only crafted runs of repeated text inflate more.
    static constexpr qint64 kMaxRatio = 256;

    // Entries above this size are held to kMaxRatio, and so is the archive once the entries read from
    // it inflate to more than this together (measured against the whole archive's size).
    static constexpr qint64 kDefaultRatioFloor = qint64(64) << 20;  // 64 MiB

    // Opens the bytes; throws FormatException when they are no readable zip archive.
    explicit ZipArchive(const QByteArray& bytes, qint64 budget = kDefaultBudget,
                        qint64 ratioFloor = kDefaultRatioFloor);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The file entries (not folders), in archive order; a repeated name is listed once.
    const QStringList& fileNames() const { return names_; }
    bool contains(const QString& name) const { return index_.contains(name); }

    // The inflated bytes of an entry (exact, case-sensitive name); none when there is no such file.
    // Throws FormatException when the entry is damaged, inflates to more than it declares, the
    // archive's budget is used up, or, beyond the ratio floor, it inflates to more than kMaxRatio
    // times its compressed size, or the entries read so far with it to more than kMaxRatio times the
    // archive's size (refused before inflating when it declares so).
    std::optional<QByteArray> read(const QString& name);

    // Refuses at once, before anything is inflated, when the entries a reader is about to read
    // declare more bytes than the budget has left, or more than the archive's ratio allows. The count
    // while inflating still holds for entries that declare less than they hold.
    void expectToRead(const QStringList& names) const;
    // The inflated sizes the entries of these names declare, together (each at most 2^48).
    qint64 declaredSize(const QStringList& names) const;

    qint64 budgetLeft() const { return budgetLeft_; }

  private:
    // The entries read so far and `more` bytes inflate beyond the archive's ratio.
    bool beyondArchiveRatio(qint64 more) const;

    QByteArray bytes_;
    struct zip* archive_ = nullptr;
    QStringList names_;
    QHash<QString, quint64> index_;
    qint64 budgetLeft_;
    qint64 budget_;
    qint64 ratioFloor_;
    // kMaxRatio times the archive's size.
    qint64 archiveRatioBound_;
};

}  // namespace qp
