/*
 * Opens an OLE compound file held in memory and extracts its workbook stream. parse reads the
 * header, gathers the FAT sector numbers from the DIFAT, loads the FAT, and then follows chains
 * through it to get the directory, the mini FAT and the mini stream. readWorkbookStream picks a
 * directory entry and reads it through the FAT or the mini FAT, depending on its size. Sector
 * numbers come from the file, so every walk checks offsets against the available length and limits
 * its steps, which makes looping chains end.
 */
#include "excel_core/readers/compound_file.h"

#include <QtEndian>
#include <cstring>

#include "fluxon_component/format_exception.h"

namespace qp {

namespace {

// Sector shifts above this give sector offsets beyond 64 bits for the highest sector numbers.
constexpr int kMaxShift = 31;

// Neither reader checks bounds: the caller must know that the four or two bytes at this offset
// exist. The offset need not be aligned.
quint32 u32(const QByteArray& b, quint64 at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray& b, quint64 at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// Only these two markers are excluded. Any other value passes, however large, and the offset
// checks of the callers have to stop it.
bool isSectorNumber(quint32 s) { return s != CompoundFile::kEndOfChain && s != CompoundFile::kFree; }

}  // namespace

// Needs 128 readable bytes at offset, which the directory loop in parse ensures.
CompoundDirEntry CompoundDirEntry::fromBytes(const QByteArray& bytes, qsizetype offset) {
    CompoundDirEntry entry;
    const int nameLength = u16(bytes, quint64(offset) + 64);
    // The stored length is in bytes and includes the terminator: 18 for "Workbook" gives 18 / 2 -
    // 1 = 8 characters. A length of 0 gives -1 and an empty name; the cap of 32 keeps the loop
    // inside the 64-byte name field.
    const int units = std::min(nameLength / 2 - 1, 32);
    for (int i = 0; i < units; ++i) {
        entry.name.append(QChar(u16(bytes, quint64(offset) + quint64(2 * i))));
    }
    entry.type = uchar(bytes.at(offset + 66));
    entry.startSector = u32(bytes, quint64(offset) + 116);
    entry.size = u32(bytes, quint64(offset) + 120);
    return entry;
}

CompoundFile CompoundFile::parse(const QByteArray& bytes) {
    static const uchar kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The 512-byte minimum covers all the fixed header reads below, up to the last DIFAT entry,
    // which ends at 76 + 4 * 109 = 512.
    if (bytes.size() < 512 || std::memcmp(bytes.constData(), kSignature, 8) != 0) {
        throw FormatException(QStringLiteral("不是有效的 Excel 97-2003 文件"));
    }
    CompoundFile file;
    file.bytes_ = bytes;
    int sectorShift = u16(bytes, 30);
    if (sectorShift == 0) {
        sectorShift = 9;
    }
    if (sectorShift > kMaxShift) {
        throw FormatException(QStringLiteral("xls 扇区大小无效（扇区位移 %1）").arg(sectorShift));
    }
    file.sectorSize_ = quint64(1) << sectorShift;
    // The range of this shift is checked only in readMiniChain, so an odd value does not stop a
    // file whose workbook lies in regular sectors.
    file.miniSectorShift_ = u16(bytes, 32);
    if (file.miniSectorShift_ == 0) {
        file.miniSectorShift_ = 6;
    }
    const quint32 fatSectorCount = u32(bytes, 44);
    const quint32 firstDirSector = u32(bytes, 48);
    file.miniStreamCutoff_ = u32(bytes, 56);
    if (file.miniStreamCutoff_ == 0) {
        file.miniStreamCutoff_ = 4096;
    }
    const quint32 firstMiniFatSector = u32(bytes, 60);
    const quint32 miniFatSectorCount = u32(bytes, 64);
    const quint32 firstDifatSector = u32(bytes, 68);
    const quint32 difatSectorCount = u32(bytes, 72);

    const quint64 length = quint64(bytes.size());
    const quint64 ss = file.sectorSize_;
    const quint64 sectorsInFile = length / ss;

    // DIFAT: the header's entries, then the DIFAT chain. The walk is bounded both by the header's
    // count and by the sectors the file can hold, so a loop with a huge count ends.
    std::vector<quint32> difat;
    for (int i = 0; i < 109; ++i) {
        const quint32 s = u32(bytes, 76 + quint64(4 * i));
        if (isSectorNumber(s)) {
            difat.push_back(s);
        }
    }
    const quint64 difatSteps = std::min<quint64>(quint64(difatSectorCount) + 8, sectorsInFile + 2);
    quint32 next = firstDifatSector;
    for (quint64 step = 0; step < difatSteps && isSectorNumber(next); ++step) {
        const quint64 offset = ss * (quint64(next) + 1);
        // A DIFAT sector must lie wholly inside the file. The test for fewer than 4 bytes keeps ss
        // / 4 - 1 below from wrapping around to a huge unsigned count.
        if (offset + ss > length || ss < 4) {
            break;
        }
        // The last slot links to the next DIFAT sector: 512-byte sectors hold 127 FAT sector
        // numbers and one link.
        const quint64 perSector = ss / 4 - 1;
        for (quint64 i = 0; i < perSector; ++i) {
            const quint32 s = u32(bytes, offset + 4 * i);
            if (isSectorNumber(s)) {
                difat.push_back(s);
            }
        }
        next = u32(bytes, offset + ss - 4);
    }

    // FAT. Entries past the sectors of the file are never followed (a chain stops at a sector
    // outside the file before it looks up its successor), so the table stops growing there.
    quint64 k = fatSectorCount;
    // The header's count is used only when it is at least 1 and below the number of entries found;
    // otherwise all found entries are taken.
    if (k < 1 || k >= difat.size()) {
        k = difat.size();
    }
    const quint64 fatNeeded = sectorsInFile + 1;
    for (quint64 i = 0; i < k && file.fat_.size() < fatNeeded; ++i) {
        const quint64 entry = difat[i];
        // The header occupies the place before sector 0, so sector n starts at ss * (n + 1) and
        // ends at ss * (n + 2). With 512-byte sectors, sector 0 needs a file of at least 1024
        // bytes.
        if (length < ss * (entry + 2)) {
            continue;  // beyond the end of the file
        }
        const quint64 offset = ss * (entry + 1);
        for (quint64 j = 0; j < ss / 4; ++j) {
            file.fat_.push_back(u32(bytes, offset + 4 * j));
        }
    }

    // Directory.
    const QByteArray directory = file.readChain(firstDirSector, -1);
    for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
        file.entries_.append(CompoundDirEntry::fromBytes(directory, at));
    }
    if (file.entries_.isEmpty()) {
        throw FormatException(QStringLiteral("xls 目录结构损坏"));
    }

    // Mini FAT.
    if (isSectorNumber(firstMiniFatSector) && miniFatSectorCount > 0) {
        const QByteArray table = file.readChain(firstMiniFatSector, -1);
        file.miniFat_.reserve(size_t(table.size() / 4));
        for (qsizetype at = 0; at + 4 <= table.size(); at += 4) {
            file.miniFat_.push_back(u32(table, quint64(at)));
        }
    }

    // Mini stream: the root entry's chain.
    const CompoundDirEntry* root = &file.entries_.first();
    for (const CompoundDirEntry& entry : std::as_const(file.entries_)) {
        if (entry.type == 5) {
            root = &entry;
            break;
        }
    }
    if (isSectorNumber(root->startSector) && root->size > 0) {
        file.miniStream_ = file.readChain(root->startSector, -1);
    }
    return file;
}

// A negative size reads the whole chain. With a size, the result is cut to it, but it can be
// shorter when the chain ends early or leaves the file.
QByteArray CompoundFile::readChain(quint32 start, qint64 size) const {
    QByteArray out;
    const quint64 length = quint64(bytes_.size());
    // A chain without repeats cannot use more sectors than the file holds, so this limit ends
    // loops without cutting a valid chain.
    const quint64 steps = length / sectorSize_ + 2;
    quint32 s = start;
    for (quint64 taken = 0; isSectorNumber(s) && taken < steps; ++taken) {
        const quint64 offset = sectorSize_ * (quint64(s) + 1);
        if (offset >= length) {
            break;
        }
        // The last sector of the file may be incomplete; the bytes that are there are still taken.
        const quint64 end = std::min(offset + sectorSize_, length);
        out.append(bytes_.constData() + offset, qsizetype(end - offset));
        if (size >= 0 && out.size() >= size) {
            break;
        }
        // Checked after the append, so a sector without a FAT entry still gives its data and then
        // ends the chain.
        if (s >= fat_.size()) {
            break;
        }
        s = fat_[s];
    }
    if (size >= 0 && out.size() > size) {
        out.truncate(qsizetype(size));
    }
    return out;
}

// Same walk as readChain, but inside the mini stream and with successors from the mini FAT. The
// size must not be negative here, as there is no read-to-the-end mode.
QByteArray CompoundFile::readMiniChain(quint32 start, qint64 size) const {
    if (miniSectorShift_ > kMaxShift) {
        throw FormatException(QStringLiteral("xls 小扇区大小无效（小扇区位移 %1）").arg(miniSectorShift_));
    }
    const quint64 mss = quint64(1) << miniSectorShift_;
    QByteArray out;
    const quint64 length = quint64(miniStream_.size());
    const quint64 steps = length / mss + 2;
    quint32 s = start;
    for (quint64 taken = 0; isSectorNumber(s) && taken < steps; ++taken) {
        // The mini stream has no header in front, so there is no + 1: with 64-byte mini sectors,
        // number 3 starts at 192.
        const quint64 offset = mss * quint64(s);
        if (offset >= length) {
            break;
        }
        const quint64 end = std::min(offset + mss, length);
        out.append(miniStream_.constData() + offset, qsizetype(end - offset));
        if (out.size() >= size) {
            break;
        }
        if (s >= miniFat_.size()) {
            break;
        }
        s = miniFat_[s];
    }
    if (out.size() > size) {
        out.truncate(qsizetype(size));
    }
    return out;
}

// The first stream entry in directory order with a matching name wins, whichever of the two names
// it has.
QByteArray CompoundFile::readWorkbookStream() const {
    for (const CompoundDirEntry& entry : entries_) {
        if (entry.type != 2) {
            continue;
        }
        const QString lower = entry.name.toLower();
        if (lower != QLatin1String("workbook") && lower != QLatin1String("book")) {
            continue;
        }
        if (entry.size < 1) {
            return {};
        }
        // The cutoff itself belongs to the regular sectors: at 4096, a stream of 4095 bytes is
        // read from the mini stream and one of 4096 through the FAT.
        if (entry.size < miniStreamCutoff_) {
            return readMiniChain(entry.startSector, entry.size);
        }
        return readChain(entry.startSector, entry.size);
    }
    throw FormatException(QStringLiteral("xls 中找不到 Workbook 数据流"));
}

}  // namespace qp
