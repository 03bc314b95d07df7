#include "excel_core/decoder/zip_archive.h"

#include <zip.h>

#include <algorithm>

namespace qp {

namespace {

QString budgetText(qint64 budget) { return QStringLiteral("压缩包解压后超过 %1 MiB 的上限").arg(budget >> 20); }

QString ratioText(const QString& name) {
    return QStringLiteral("压缩包条目解压后与压缩大小之比超过 %1 倍：").arg(ZipArchive::kMaxRatio) + name;
}

QString archiveRatioText() {
    return QStringLiteral("压缩包解压后与压缩包大小之比超过 %1 倍").arg(ZipArchive::kMaxRatio);
}

}  // namespace

ZipArchive::ZipArchive(const QByteArray& bytes, qint64 budget, qint64 ratioFloor)
    : bytes_(bytes),
      budgetLeft_(budget),
      budget_(budget),
      ratioFloor_(ratioFloor),
      archiveRatioBound_(std::min<qint64>(bytes.size(), qint64(1) << 40) * kMaxRatio) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw FormatException(QStringLiteral("无法读取压缩包"));
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        throw FormatException(QStringLiteral("不是有效的压缩包（") + reason + QStringLiteral("）"));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive_, zip_uint64_t(i), 0);
        if (raw == nullptr) {
            continue;
        }
        const QString name = QString::fromUtf8(raw);
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')) || index_.contains(name)) {
            continue;
        }
        index_.insert(name, zip_uint64_t(i));
        names_.append(name);
    }
}

ZipArchive::~ZipArchive() {
    if (archive_ != nullptr) {
        zip_discard(archive_);
    }
}

qint64 ZipArchive::declaredSize(const QStringList& names) const {
    quint64 declared = 0;
    for (const QString& name : names) {
        const auto it = index_.constFind(name);
        if (it == index_.constEnd()) {
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, *it, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            declared = std::min<quint64>(declared + std::min<quint64>(stat.size, quint64(1) << 48), quint64(1) << 60);
        }
    }
    return qint64(declared);
}

void ZipArchive::expectToRead(const QStringList& names) const {
    const qint64 declared = declaredSize(names);
    if (declared > budgetLeft_) {
        throw FormatException(budgetText(budget_));
    }
    if (beyondArchiveRatio(declared)) {
        throw FormatException(archiveRatioText());
    }
}

bool ZipArchive::beyondArchiveRatio(qint64 more) const {
    const qint64 inflated = budget_ - budgetLeft_ + more;
    return inflated > ratioFloor_ && inflated > archiveRatioBound_;
}

// One entry being inflated: the checks of the archive's budget and ratios on every chunk.
class ZipArchive::Inflation {
  public:
    Inflation(ZipArchive& archive, const QString& name, zip_uint64_t index) : archive_(archive), name_(name) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.archive_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            if (stat.size > zip_uint64_t(archive.budgetLeft_)) {
                throw FormatException(budgetText(archive.budget_));  // refused before inflating anything
            }
            declared_ = qint64(stat.size);
        }
        // Large entries that inflate far beyond what any spreadsheet compresses to are refused.
        compressedKnown_ = (stat.valid & ZIP_STAT_COMP_SIZE) != 0;
        ratioBound_ = compressedKnown_ ? qint64(std::min<quint64>(stat.comp_size, quint64(1) << 40)) * kMaxRatio : 0;
        if (declared_ && beyondRatio(*declared_)) {
            throw FormatException(ratioText(name));
        }
        if (declared_ && archive.beyondArchiveRatio(*declared_)) {
            throw FormatException(archiveRatioText());
        }
        // Room for the stated size, but never more than the compressed bytes can inflate to (deflate
        // stays below 1032:1), so a stated size alone cannot make a large allocation.
        if (declared_ && compressedKnown_) {
            const quint64 reachable = std::min<quint64>(stat.comp_size, quint64(1) << 40) * 1032 + 65536;
            room_ = qint64(std::min<quint64>({quint64(*declared_), reachable, quint64(archive.budgetLeft_)}));
        }
        file_ = zip_fopen_index(archive.archive_, index, 0);
        if (file_ == nullptr) {
            throw FormatException(QStringLiteral("压缩包条目无法读取：") + name);
        }
    }
    ~Inflation() { zip_fclose(file_); }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;

    // The stated size, within what the archive allows (0 when unknown).
    qint64 room() const { return room_; }

    // Inflates up to `size` more bytes into `into`; 0 at the end of the entry, whose bytes are then
    // taken from the archive's budget.
    qint64 next(char* into, qint64 size) {
        const zip_int64_t got = zip_fread(file_, into, zip_uint64_t(size));
        if (got < 0) {
            throw FormatException(QStringLiteral("压缩包条目已损坏：") + name_);
        }
        if (got == 0) {
            archive_.budgetLeft_ -= total_;
            return 0;
        }
        total_ += got;
        if (total_ > archive_.budgetLeft_) {
            throw FormatException(budgetText(archive_.budget_));
        }
        if (beyondRatio(total_)) {
            throw FormatException(ratioText(name_));
        }
        if (archive_.beyondArchiveRatio(total_)) {
            throw FormatException(archiveRatioText());
        }
        if (declared_ && total_ > *declared_) {
            throw FormatException(QStringLiteral("压缩包条目大小与记录不符：") + name_);
        }
        return got;
    }

  private:
    bool beyondRatio(qint64 size) const {
        return compressedKnown_ && size > archive_.ratioFloor_ && size > ratioBound_;
    }

    ZipArchive& archive_;
    const QString& name_;
    zip_file_t* file_ = nullptr;
    std::optional<qint64> declared_;
    bool compressedKnown_ = false;
    qint64 ratioBound_ = 0;
    qint64 room_ = 0;
    qint64 total_ = 0;
};

std::optional<QByteArray> ZipArchive::read(const QString& name) {
    const auto it = index_.constFind(name);
    if (it == index_.constEnd()) {
        return std::nullopt;
    }
    Inflation entry(*this, name, *it);
    // One chunk more than the stated size: the read that finds the end fits without growing the
    // bytes (growing would copy them all and double their room).
    QByteArray out;
    out.reserve(entry.room() + kChunk);
    qint64 total = 0;
    for (;;) {
        // Growth follows the bytes actually inflated, never a size the archive states.
        const qint64 want = std::max<qint64>(kChunk, std::min<qint64>(out.capacity() - total, qint64(64) << 20));
        out.resize(total + want);
        const qint64 got = entry.next(out.data() + total, want);
        if (got == 0) {
            break;
        }
        total += got;
    }
    out.resize(total);
    return out;
}

std::optional<QByteArray> ZipArchive::read(const QString& name, const ChunkFilter& filter) {
    const auto it = index_.constFind(name);
    if (it == index_.constEnd()) {
        return std::nullopt;
    }
    Inflation entry(*this, name, *it);
    QByteArray chunk(kChunk, Qt::Uninitialized);
    QByteArray kept;
    while (const qint64 got = entry.next(chunk.data(), kChunk)) {
        filter(QByteArrayView(chunk.constData(), got), kept);
    }
    return kept;
}

}  // namespace qp
