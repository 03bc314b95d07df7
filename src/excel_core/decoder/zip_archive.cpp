/*
 * Opens a zip archive held in memory and inflates entries by name, refusing those that grow too
 * large. Three limits apply: a byte budget shared by all reads, a ratio for each entry, and a
 * ratio for the archive as a whole. Stated sizes are checked first, so that an oversized entry
 * fails before any inflating, and the bytes actually inflated are checked again as they arrive.
 * Only a completed read is charged to the budget, which later reads and expectToRead then see
 * reduced.
 */
#include "excel_core/decoder/zip_archive.h"

#include <zip.h>

#include <algorithm>

namespace qp {

namespace {

QString budgetText(qint64 budget) { return QStringLiteral("压缩包解压后超过 %1 MiB 的上限").arg(budget >> 20); }

// The name is added after arg() has run, so a "%1" inside it is not taken for a placeholder.
QString ratioText(const QString& name) {
    return QStringLiteral("压缩包条目解压后与压缩大小之比超过 %1 倍：").arg(ZipArchive::kMaxRatio) + name;
}

QString archiveRatioText() {
    return QStringLiteral("压缩包解压后与压缩包大小之比超过 %1 倍").arg(ZipArchive::kMaxRatio);
}

}  // namespace

// The archive size is capped at 2^40 before the multiplication to keep the bound from overflowing.
// A constructor that throws gets no destructor call, so each failure path releases the libzip
// objects itself.
ZipArchive::ZipArchive(const QByteArray& bytes, qint64 budget, qint64 ratioFloor)
    : bytes_(bytes),
      budgetLeft_(budget),
      budget_(budget),
      ratioFloor_(ratioFloor),
      archiveRatioBound_(std::min<qint64>(bytes.size(), qint64(1) << 40) * kMaxRatio) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from these bytes on demand, so they must
    // stay in place and unchanged until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
    if (source == nullptr) {
        zip_error_fini(&error);
        throw FormatException(QStringLiteral("无法读取压缩包"));
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive_ == nullptr) {
        // The text belongs to the error object and must be copied before zip_error_fini. The
        // source is freed here because libzip takes it over only when opening succeeds.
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
        // Directory entries are left out, and of several entries with one name the first is used.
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

// Names not in the archive and entries without a stated size add nothing. The caps of 2^48 per
// entry and 2^60 for the sum keep the addition from wrapping and the result within qint64.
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

// Charges nothing: it lets a caller fail early on a group of entries, and read() makes its own
// checks.
void ZipArchive::expectToRead(const QStringList& names) const {
    const qint64 declared = declaredSize(names);
    if (declared > budgetLeft_) {
        throw FormatException(budgetText(budget_));
    }
    if (beyondArchiveRatio(declared)) {
        throw FormatException(archiveRatioText());
    }
}

// `more` is what the current read adds to the bytes already charged. Both bounds must be passed:
// with a floor of 1000 and a ratio bound of 500, 900 bytes are accepted and 1100 refused.
bool ZipArchive::beyondArchiveRatio(qint64 more) const {
    const qint64 inflated = budget_ - budgetLeft_ + more;
    return inflated > ratioFloor_ && inflated > archiveRatioBound_;
}

std::optional<QByteArray> ZipArchive::read(const QString& name) {
    const auto it = index_.constFind(name);
    if (it == index_.constEnd()) {
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::optional<qint64> declared;
    if (zip_stat_index(archive_, *it, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
        if (stat.size > zip_uint64_t(budgetLeft_)) {
            throw FormatException(budgetText(budget_));  // refused before inflating anything
        }
        declared = qint64(stat.size);
    }
    // Large entries that inflate far beyond what any spreadsheet compresses to are refused.
    const bool compressedKnown = (stat.valid & ZIP_STAT_COMP_SIZE) != 0;
    const qint64 ratioBound =
        compressedKnown ? qint64(std::min<quint64>(stat.comp_size, quint64(1) << 40)) * kMaxRatio : 0;
    auto beyondRatio = [&](qint64 size) { return compressedKnown && size > ratioFloor_ && size > ratioBound; };
    if (declared && beyondRatio(*declared)) {
        throw FormatException(ratioText(name));
    }
    if (declared && beyondArchiveRatio(*declared)) {
        throw FormatException(archiveRatioText());
    }
    // Room for the stated size, but never more than the compressed bytes can inflate to (deflate
    // stays below 1032:1), so a stated size alone cannot make a large allocation.
    qint64 room = 0;
    if (declared && (stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
        // 100 compressed bytes give 100 * 1032 + 65536 = 168736, so an entry of that size stating
        // 1 GiB reserves room for no more than this plus one chunk.
        const quint64 reachable = std::min<quint64>(stat.comp_size, quint64(1) << 40) * 1032 + 65536;
        room = qint64(std::min<quint64>({quint64(*declared), reachable, quint64(budgetLeft_)}));
    }
    zip_file_t* file = zip_fopen_index(archive_, *it, 0);
    if (file == nullptr) {
        throw FormatException(QStringLiteral("压缩包条目无法读取：") + name);
    }
    // One chunk more than the stated size: the read that finds the end fits without growing the
    // bytes (growing would copy them all and double their room).
    constexpr qint64 kChunk = 64 * 1024;
    QByteArray out;
    out.reserve(room + kChunk);
    qint64 total = 0;
    for (;;) {
        // Growth follows the bytes actually inflated, never a size the archive states.
        const qint64 want = std::max<qint64>(kChunk, std::min<qint64>(out.capacity() - total, qint64(64) << 20));
        // For a stated size of 100000 and a capacity of 165536, the first pass asks for 165536
        // bytes and gets at most 100000; the last asks for 65536 and still fits.
        out.resize(total + want);
        const zip_int64_t got = zip_fread(file, out.data() + total, zip_uint64_t(want));
        if (got < 0) {
            zip_fclose(file);
            throw FormatException(QStringLiteral("压缩包条目已损坏：") + name);
        }
        // libzip checks the CRC once the entry has been read to its end, so the loop goes on to
        // the empty read even when the stated size is reached.
        if (got == 0) {
            break;
        }
        total += got;
        if (total > budgetLeft_) {
            zip_fclose(file);
            throw FormatException(budgetText(budget_));
        }
        if (beyondRatio(total)) {
            zip_fclose(file);
            throw FormatException(ratioText(name));
        }
        if (beyondArchiveRatio(total)) {
            zip_fclose(file);
            throw FormatException(archiveRatioText());
        }
        if (declared && total > *declared) {
            zip_fclose(file);
            throw FormatException(QStringLiteral("压缩包条目大小与记录不符：") + name);
        }
    }
    zip_fclose(file);
    out.resize(total);
    // Charged last, so a read that throws leaves the budget as it was; reading an entry twice
    // charges it twice.
    budgetLeft_ -= total;
    return out;
}

}  // namespace qp
