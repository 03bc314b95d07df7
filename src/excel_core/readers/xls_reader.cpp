/*
 * Takes the workbook stream out of the compound file and walks its records in two stages. The
 * globals at the start of the stream come first: sheet references, cell formats, number formats,
 * the date system and the shared strings. Then each sheet is walked from its recorded position,
 * and its cells are resolved through what the first stage gathered, so the stages cannot be
 * swapped. Cells wait in a list until the extent of the sheet is known; only then is the dense
 * grid charged to the budget and built.
 */
#include "excel_core/readers/xls_reader.h"

#include <QHash>
#include <QtEndian>
#include <cstring>
#include <vector>

#include "excel_core/readers/compound_file.h"

namespace qp::XlsReader {

namespace {

// Record types by their BIFF numbers. The parser passes over a type without a case of its own,
// because the walker finds the next record from the length alone.
constexpr quint16 kFormula = 0x0006;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kMulRk = 0x00BD;
constexpr quint16 kRString = 0x00D6;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kSupBook = 0x01AE;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kLabel = 0x0204;
constexpr quint16 kBoolErr = 0x0205;
constexpr quint16 kString = 0x0207;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kFormat = 0x041E;

// data is an offset into the stream, not a pointer, and length leaves out the 4-byte header.
struct Record {
    quint16 type = 0;
    qsizetype data = 0;  // start of the data
    qsizetype length = 0;
};

// Walks records from a position; ends when fewer than 4 bytes remain or a record's data would run
// past the end of the stream.
class RecordWalker {
  public:
    // Keeps a reference, so the stream must outlive the walker.
    RecordWalker(const QByteArray& stream, qsizetype position) : s_(stream), p_(position) {}

    bool next(Record& r) {
        if (p_ < 0 || p_ + 4 > s_.size()) {
            return false;
        }
        // The header is two little-endian 16-bit values, type and then length. A record at
        // position 0 with length 8 has its data at 4, and the next record starts at 12.
        r.type = qFromLittleEndian<quint16>(s_.constData() + p_);
        r.length = qFromLittleEndian<quint16>(s_.constData() + p_ + 2);
        r.data = p_ + 4;
        if (r.data + r.length > s_.size()) {
            return false;
        }
        // The position moves only after the bounds check, so a record that is cut short leaves it
        // at that record's header, although r already holds its fields.
        p_ = r.data + r.length;
        return true;
    }
    qsizetype position() const { return p_; }
    // Lets a caller hand back a record it had to read in order to see that a run of records was
    // over.
    void seek(qsizetype p) { p_ = p; }

  private:
    const QByteArray& s_;
    qsizetype p_;
};

// The position is the offset in the workbook stream at which the walk of the sheet's records
// starts.
struct SheetRef {
    QString name;
    qint64 position = 0;
};

// Reads the shared strings as if the chunks were one run of bytes. chunk_ and pos_ form a single
// cursor that the helpers move forward together. The chunk list is held by reference and must
// outlive the parser.
class SstParser {
  public:
    explicit SstParser(const QList<QByteArray>& chunks) : chunks_(chunks) {}

    QStringList parse() {
        QStringList strings;
        // The strings start after an 8-byte header. The counts in it are not used: reading goes on
        // until the chunks are used up.
        if (chunks_.isEmpty() || chunks_.first().size() <= 7) {
            return strings;
        }
        pos_ = 8;
        QString s;
        // False comes back only when no complete string header is left. A string whose characters
        // break off early is still returned with what was there, so its index stays taken.
        while (readString(s)) {
            strings.append(s);
        }
        return strings;
    }

  private:
    // Moves the cursor to the next unread byte. It loops instead of stepping once because a chunk
    // may be empty. The chunks may be indexed only after it has returned true.
    bool skipUsedChunks() {
        while (chunk_ < chunks_.size() && pos_ >= chunks_.at(chunk_).size()) {
            ++chunk_;
            pos_ = 0;
        }
        return chunk_ < chunks_.size();
    }

    // n header bytes, across a chunk boundary without an option byte.
    bool readHeaderBytes(uchar* out, int n) {
        for (int i = 0; i < n; ++i) {
            if (!skipUsedChunks()) {
                return false;
            }
            out[i] = uchar(chunks_.at(chunk_).at(pos_++));
        }
        return true;
    }

    // Passes over data that may span several chunks, without expecting an option byte at a
    // boundary. It stops quietly at the end of the last chunk when n asks for more.
    void skipBytes(quint64 n) {
        while (n > 0 && skipUsedChunks()) {
            const quint64 here = quint64(chunks_.at(chunk_).size() - pos_);
            const quint64 take = std::min(here, n);
            pos_ += qsizetype(take);
            n -= take;
        }
    }

    // A string is a 16-bit character count, an option byte, a 16-bit run count if bit 0x08 is set,
    // a 32-bit extension size if bit 0x04 is set, the characters, and then the runs and the
    // extension.
    bool readString(QString& out) {
        if (!skipUsedChunks()) {
            return false;
        }
        uchar b[4];
        if (!readHeaderBytes(b, 2)) {
            return false;
        }
        quint32 remaining = quint32(b[0] | (b[1] << 8));
        if (!readHeaderBytes(b, 1)) {
            return false;
        }
        const uchar options = b[0];
        bool wide = (options & 0x01) != 0;
        quint32 runs = 0;
        quint32 extension = 0;
        if ((options & 0x08) != 0) {
            if (!readHeaderBytes(b, 2)) {
                return false;
            }
            runs = quint32(b[0] | (b[1] << 8));
        }
        if ((options & 0x04) != 0) {
            if (!readHeaderBytes(b, 4)) {
                return false;
            }
            extension = qFromLittleEndian<quint32>(b);
        }
        out.clear();
        // remaining counts characters, not bytes, since the width may change at a chunk boundary.
        // Of 10 characters in 2-byte mode with 6 bytes left in the chunk, 3 are read here and the
        // other 7 at the width named by the next chunk's option byte.
        while (remaining > 0) {
            if (chunk_ >= chunks_.size()) {
                break;
            }
            const QByteArray& c = chunks_.at(chunk_);
            if (pos_ >= c.size()) {
                // A continuation begins with a new option byte giving the character width.
                ++chunk_;
                pos_ = 0;
                if (chunk_ >= chunks_.size() || chunks_.at(chunk_).isEmpty()) {
                    if (chunk_ < chunks_.size()) {
                        // An empty chunk has no option byte to read; with pos_ at 0 the next round
                        // moves on to the chunk after it.
                        continue;
                    }
                    break;
                }
                wide = (uchar(chunks_.at(chunk_).at(0)) & 0x01) != 0;
                pos_ = 1;
                continue;
            }
            const qsizetype bytesLeft = c.size() - pos_;
            const qsizetype available = wide ? bytesLeft / 2 : bytesLeft;
            if (available == 0) {
                pos_ = c.size();  // a lone byte in 2-byte mode is passed over
                continue;
            }
            const qsizetype take = std::min<qsizetype>(available, remaining);
            const uchar* p = reinterpret_cast<const uchar*>(c.constData()) + pos_;
            for (qsizetype i = 0; i < take; ++i) {
                out.append(wide ? QChar(char16_t(p[2 * i] | (p[2 * i + 1] << 8))) : QChar(char16_t(p[i])));
            }
            pos_ += wide ? take * 2 : take;
            remaining -= quint32(take);
        }
        // A formatting run takes 4 bytes. Passing over runs and extension puts the cursor on the
        // next string's header; without it their bytes would be read as a string. The sum is made
        // in 64 bits because a large extension size plus the runs may not fit in 32.
        skipBytes(quint64(runs) * 4 + extension);
        return true;
    }

    const QList<QByteArray>& chunks_;
    qsizetype chunk_ = 0;
    qsizetype pos_ = 0;
};

// Serves one parse of one stream: the globals are appended to its lists, so a second parse would
// add every sheet again. The stream is held by reference.
class BiffParser {
  public:
    explicit BiffParser(const QByteArray& stream) : s_(stream) {}

    QList<XlsSheetData> parse(ExcelGridBudget& budget) {
        collectGlobals();
        QList<XlsSheetData> sheets;
        // Sheet references with the same position share one walk. The copied grid is still counted
        // against the budget, as it adds another sheet to the result.
        QHash<qint64, ExcelRawGrid> byPosition;
        // Sheets of a real workbook lie apart; a file whose sheet references overlap walks the same
        // records again, so the walking is bounded to a few times the stream.
        walkBudget_ = qint64(s_.size()) * 4 + 65536;
        for (const SheetRef& ref : std::as_const(sheets_)) {
            XlsSheetData sheet;
            sheet.name = ref.name;
            const auto known = byPosition.constFind(ref.position);
            if (known != byPosition.constEnd()) {
                sheet.rows = *known;
                budget.take(sheet.rows.size(), sheet.rows.isEmpty() ? 0 : sheet.rows.first().size());
            } else {
                sheet.rows = parseSheet(ref.position, budget);
                byPosition.insert(ref.position, sheet.rows);
            }
            sheet.rowCount = int(sheet.rows.size());
            // parseSheet gives all rows of a grid the same width, so the first row speaks for the
            // sheet.
            sheet.columnCount = sheet.rows.isEmpty() ? 0 : int(sheet.rows.first().size());
            sheets.append(std::move(sheet));
        }
        return sheets;
    }

  private:
    // The readers of numbers check no bounds themselves; has() or a test of the record's length
    // must come before them.
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(s_.constData() + at); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(s_.constData() + at); }
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && at + n <= s_.size(); }

    // Ends at the first EOF record, which closes the globals; the sheets' own records come after
    // it. Formats are only gathered here and looked up later, so the order of XF and FORMAT
    // records does not matter.
    void collectGlobals() {
        RecordWalker walker(s_, 0);
        Record r;
        while (walker.next(r)) {
            switch (r.type) {
                case kEof:
                    return;
                case kBoundSheet:
                    sheets_.append(readBoundSheet(r.data));
                    break;
                case kXf:
                    if (has(r.data, 4)) {
                        // Cells name their format by the index of the XF record, so the list has
                        // to keep the order of the stream.
                        cellFormats_.append(u16(r.data + 2));
                    }
                    break;
                case kDateMode:
                    if (r.length >= 2) {
                        // The value 1 selects the date system that counts from 1904; without this
                        // record the 1900 system applies.
                        date1904_ = u16(r.data) == 1;
                    }
                    break;
                case kSst: {
                    QList<QByteArray> chunks{QByteArray(s_.constData() + r.data, r.length)};
                    Record c;
                    // The end of the string table shows only when a record that is no CONTINUE has
                    // been read. after marks the end of the last chunk, and seeking back to it
                    // lets the outer loop handle that record; otherwise it would be lost.
                    qsizetype after = walker.position();
                    while (walker.next(c) && c.type == kContinue) {
                        chunks.append(QByteArray(s_.constData() + c.data, c.length));
                        after = walker.position();
                    }
                    walker.seek(after);
                    sharedStrings_.append(readSharedStrings(chunks));
                    break;
                }
                case kFormat:
                    readFormat(r.data, r.length);
                    break;
                default:
                    break;
            }
        }
    }

    // The position is at offset 0, the name's length at 6, its option byte at 7 and its characters
    // from 8. Where the stream ends early, the position falls back to 0 and the name is empty or
    // shortened.
    SheetRef readBoundSheet(qsizetype d) const {
        SheetRef ref;
        ref.position = has(d, 4) ? qint64(u32(d)) : 0;
        const int length = has(d + 6, 1) ? uchar(s_.at(d + 6)) : 0;
        const bool wide = has(d + 7, 1) && (uchar(s_.at(d + 7)) & 0x01) != 0;
        qsizetype p = d + 8;
        for (int i = 0; i < length; ++i) {
            if (wide) {
                if (!has(p, 2)) {
                    break;
                }
                ref.name.append(QChar(u16(p)));
                p += 2;
            } else {
                if (!has(p, 1)) {
                    break;
                }
                ref.name.append(QChar(char16_t(uchar(s_.at(p)))));
                p += 1;
            }
        }
        return ref;
    }

    // The format id is at offset 0, the character count at 2, the width flag at 4 and the code
    // from 5. A later record with the same id replaces the earlier one.
    void readFormat(qsizetype d, qsizetype length) {
        if (length <= 1 || !has(d, 2)) {
            return;
        }
        const int id = u16(d);
        QString code;
        if (has(d, 5)) {
            const int count = u16(d + 2);
            const bool wide = (uchar(s_.at(d + 4)) & 0x01) != 0;
            code = readChars(d + 5, s_.size(), count, wide);
        }
        numberFormats_.insert(id, code);
    }

    // A count larger than the data gives the characters that are there: count 10 with 6 bytes left
    // in 2-byte mode gives 3.
    QString readChars(qsizetype p, qsizetype end, int count, bool wide) const {
        QString text;
        for (int i = 0; i < count; ++i) {
            if (wide) {
                if (p + 2 > end) {
                    break;
                }
                text.append(QChar(u16(p)));
                p += 2;
            } else {
                if (p + 1 > end) {
                    break;
                }
                text.append(QChar(char16_t(uchar(s_.at(p)))));
                p += 1;
            }
        }
        return text;
    }

    // No value means that the 3-byte header does not fit, and the callers then store no cell. A
    // count of 0 is different: it gives an empty text, which is stored.
    std::optional<QString> readBiffString(qsizetype d, qsizetype end) const {
        if (end < d + 3) {
            return std::nullopt;
        }
        const int count = u16(d);
        const bool wide = (uchar(s_.at(d + 2)) & 0x01) != 0;
        return readChars(d + 3, end, count, wide);
    }

    // Goes from the cell's XF index to a format id and from there to a built-in date format or a
    // custom code. Built-in ids are asked first, so a FORMAT record cannot turn one of them into a
    // plain number. An XF index outside the list means no date.
    bool isDateFormat(int xf) const {
        if (xf < 0 || xf >= cellFormats_.size()) {
            return false;
        }
        const int f = cellFormats_.at(xf);
        if (ExcelDates::isBuiltInDateFormat(f)) {
            return true;
        }
        const auto code = numberFormats_.constFind(f);
        return code != numberFormats_.constEnd() && ExcelDates::isDateFormatCode(*code);
    }

    // When the serial number cannot be turned into a date, the cell keeps its number instead of
    // being lost.
    ExcelCellValue maybeDate(int xf, double value) const {
        if (isDateFormat(xf)) {
            if (const auto date = ExcelDates::fromSerial(value, date1904_)) {
                return *date;
            }
        }
        return value;
    }

    // The byte order is put right on the integer and the bits are then copied, since reading a
    // double straight from the stream would depend on alignment and on the machine's byte order.
    double doubleAt(qsizetype at) const {
        double v;
        const quint64 bits = qFromLittleEndian<quint64>(s_.constData() + at);
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Row and column count from 0, as in the records, and serve as grid indexes unchanged.
    struct Cell {
        int row;
        int column;
        ExcelCellValue value;
    };

    ExcelRawGrid parseSheet(qint64 position, ExcelGridBudget& budget) {
        std::vector<Cell> cells;
        int maxRow = -1;
        int maxColumn = -1;
        // The place of a formula with a text result. That text follows in a STRING record, which
        // names no row or column of its own.
        std::optional<std::pair<int, int>> pending;
        auto store = [&](int row, int column, ExcelCellValue value) {
            cells.push_back({row, column, std::move(value)});
            maxRow = std::max(maxRow, row);
            maxColumn = std::max(maxColumn, column);
        };
        // Such a sheet stays in the result, without rows.
        if (position > s_.size()) {
            return {};
        }
        RecordWalker walker(s_, qsizetype(position));
        Record r;
        while (walker.next(r)) {
            // Headers count as well, so empty records use up the allowance too. It is shared by
            // all sheets: a stream of 100,000 bytes allows 465,536 bytes of walking in total.
            walkBudget_ -= r.length + 4;
            if (walkBudget_ < 0) {
                throw ExcelGridLimitError(QStringLiteral("xls 工作表记录重叠过多，无法读取"));
            }
            // Going on would take the records of the following sheet for cells of this one.
            if (r.type == kEof) {
                break;
            }
            const qsizetype d = r.data;
            const qsizetype end = d + r.length;
            // Reads the first 4 bytes of the data, so each case tests the record's length before
            // calling it.
            auto rowCol = [&] { return std::pair<int, int>(u16(d), u16(d + 2)); };
            switch (r.type) {
                case kFormula: {
                    if (r.length < 14) {
                        break;
                    }
                    const auto [row, col] = rowCol();
                    const int xf = u16(d + 4);
                    // The 8-byte result at offset 6 is a double unless its last two bytes are
                    // 0xFFFF, a pattern that only a NaN would have. Its first byte then gives the
                    // kind: 0 is a text that follows, 1 a boolean held at offset 8. Other kinds
                    // store nothing, and the cell stays an empty text.
                    if (u16(d + 12) == 0xFFFF) {
                        const uchar kind = uchar(s_.at(d + 6));
                        if (kind == 0) {
                            pending = std::pair<int, int>(row, col);
                        } else if (kind == 1) {
                            store(row, col, uchar(s_.at(d + 8)) != 0);
                        }
                    } else {
                        store(row, col, maybeDate(xf, doubleAt(d + 6)));
                    }
                    break;
                }
                case kString:
                    if (pending) {
                        if (auto text = readBiffString(d, end)) {
                            store(pending->first, pending->second, std::move(*text));
                        }
                        // Cleared even when the text was unreadable, so that a later STRING record
                        // is not put into this cell.
                        pending.reset();
                    }
                    break;
                case kMulRk: {
                    if (r.length < 6) {
                        break;
                    }
                    const auto [row, first] = rowCol();
                    // Row and first column are followed by entries of 6 bytes, an XF index and an
                    // RK number, and by a closing 2-byte field. A length of 24 gives (24 - 6) / 6
                    // = 3 cells in neighbouring columns.
                    const qsizetype count = (r.length - 6) / 6;
                    for (qsizetype i = 0; i < count; ++i) {
                        const qsizetype e = d + 4 + 6 * i;
                        store(row, first + int(i), maybeDate(u16(e), rkToDouble(u32(e + 2))));
                    }
                    break;
                }
                case kRString:
                case kLabel: {
                    if (r.length < 6) {
                        break;
                    }
                    const auto [row, col] = rowCol();
                    // The text starts after row, column and XF index. Its character count ends the
                    // reading, so formatting data behind the text is left alone.
                    if (auto text = readBiffString(d + 6, end)) {
                        store(row, col, std::move(*text));
                    }
                    break;
                }
                case kLabelSst: {
                    if (r.length < 10) {
                        break;
                    }
                    const auto [row, col] = rowCol();
                    const quint32 index = u32(d + 6);
                    // An index outside the table stores nothing instead of failing the sheet.
                    if (index < quint32(sharedStrings_.size())) {
                        store(row, col, sharedStrings_.at(qsizetype(index)));
                    }
                    break;
                }
                case kNumber: {
                    if (r.length < 14) {
                        break;
                    }
                    const auto [row, col] = rowCol();
                    store(row, col, maybeDate(u16(d + 4), doubleAt(d + 6)));
                    break;
                }
                case kBoolErr: {
                    if (r.length < 8) {
                        break;
                    }
                    const auto [row, col] = rowCol();
                    // Offset 7 tells an error code from a boolean. Errors are left out, as their
                    // codes would otherwise read as true.
                    if (uchar(s_.at(d + 7)) == 0) {
                        store(row, col, uchar(s_.at(d + 6)) != 0);
                    }
                    break;
                }
                case kRk: {
                    if (r.length < 10) {
                        break;
                    }
                    const auto [row, col] = rowCol();
                    store(row, col, maybeDate(u16(d + 4), rkToDouble(u32(d + 6))));
                    break;
                }
                default:
                    break;
            }
        }
        ExcelRawGrid grid;
        if (maxRow < 0) {
            return grid;
        }
        // Size and memory are both counted before the grid is allocated, because the extent
        // matters and not the number of cells: one cell at row 65535 and column 255 asks for
        // 65,536 rows of 256 values.
        budget.take(qint64(maxRow) + 1, qint64(maxColumn) + 1);
        budget.charge((qint64(maxRow) + 1) *
                      ((qint64(maxColumn) + 1) * qint64(sizeof(ExcelCellValue)) + qint64(sizeof(ExcelRawRow))));
        // Every row gets the full width, so each gathered cell has its place.
        const ExcelRawRow emptyRow(maxColumn + 1, ExcelCellValue(QString()));
        grid.reserve(maxRow + 1);
        for (int i = 0; i <= maxRow; ++i) {
            grid.append(emptyRow);
        }
        for (Cell& cell : cells) {
            // Cells are written in stream order, so the later of two records for one cell wins.
            grid[cell.row][cell.column] = std::move(cell.value);
        }
        return grid;
    }

    const QByteArray& s_;
    QStringList sharedStrings_;
    QList<int> cellFormats_;
    QHash<int, QString> numberFormats_;
    QList<SheetRef> sheets_;
    bool date1904_ = false;
    qint64 walkBudget_ = 0;
};

}  // namespace

// Bit 0x02 marks an integer in the upper 30 bits; otherwise those bits are the top of a double
// whose other 34 bits are zero. Bit 0x01 asks for the division. 49383 is 12345 * 4 + 3, so it
// gives 12345 / 100 = 123.45, while 0x3FF00000 gives 1.0.
double rkToDouble(quint32 rk) {
    double value;
    if ((rk & 0x02) != 0) {
        // The shift is done on a signed value to keep the sign: 0xFFFFFFFE is -2, which gives -1.
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    if ((rk & 0x01) != 0) {
        value /= 100;
    }
    return value;
}

QStringList readSharedStrings(const QList<QByteArray>& chunks) { return SstParser(chunks).parse(); }

QList<XlsSheetData> readWorkbookStream(const QByteArray& stream) {
    ExcelGridBudget budget;
    return BiffParser(stream).parse(budget);
}

QList<XlsSheetData> read(const QByteArray& bytes) {
    ExcelGridBudget budget;
    return read(bytes, budget);
}

QList<XlsSheetData> read(const QByteArray& bytes, ExcelGridBudget& budget) {
    const CompoundFile file = CompoundFile::parse(bytes);
    // The parser only refers to the stream, so building it and parsing stay in one statement,
    // through which a temporary stream lives.
    return BiffParser(file.readWorkbookStream()).parse(budget);
}

// Looks through the whole stream and does not stop at EOF records. A container that cannot be
// opened counts as having no references.
bool containsExternalReferences(const QByteArray& bytes) {
    try {
        const QByteArray stream = CompoundFile::parse(bytes).readWorkbookStream();
        RecordWalker walker(stream, 0);
        Record r;
        while (walker.next(r)) {
            if (r.type == kSupBook && r.length >= 1024) {
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

}  // namespace qp::XlsReader
