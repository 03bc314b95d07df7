// The compound document container of Excel 97-2003 workbooks (OLE2 structured storage), read far
// enough to give the bytes of the workbook stream. Damaged chains end early; only a file that is no
// compound document, one without directory entries and one without a workbook stream fail.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <vector>

namespace qp {

struct CompoundDirEntry {
    QString name;
    int type = 0;  // 1 storage, 2 stream, 5 root storage
    quint32 startSector = 0;
    quint32 size = 0;

    // The 128-byte entry at offset (the caller ensures the bytes are there).
    static CompoundDirEntry fromBytes(const QByteArray& bytes, qsizetype offset);
};

class CompoundFile {
  public:
    static constexpr quint32 kEndOfChain = 0xFFFFFFFE;
    static constexpr quint32 kFree = 0xFFFFFFFF;

    // Throws FormatException "不是有效的 Excel 97-2003 文件" or "xls 目录结构损坏", or for a sector
    // shift whose sector offsets would not fit in 64 bits.
    static CompoundFile parse(const QByteArray& bytes);

    // Throws FormatException "xls 中找不到 Workbook 数据流" when there is no such stream.
    QByteArray readWorkbookStream() const;

    // The bytes of a chain of sectors (size < 0: the whole chain) or of mini sectors.
    QByteArray readChain(quint32 start, qint64 size) const;
    QByteArray readMiniChain(quint32 start, qint64 size) const;

    quint64 sectorSize() const { return sectorSize_; }
    const QList<CompoundDirEntry>& entries() const { return entries_; }

  private:
    QByteArray bytes_;
    quint64 sectorSize_ = 512;
    int miniSectorShift_ = 6;
    quint64 miniStreamCutoff_ = 4096;
    std::vector<quint32> fat_;
    std::vector<quint32> miniFat_;
    QList<CompoundDirEntry> entries_;
    QByteArray miniStream_;
};

}  // namespace qp
