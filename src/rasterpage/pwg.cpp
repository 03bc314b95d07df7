/*
 * Turns grey pages into one byte stream: a sync word, then for each page a fixed-size header and
 * its compressed lines. Pwg::addSgray8Image does the main work when a page is added, building the
 * header and compressing the pixels; encodedBytes later joins the stored results. The table
 * kFields drives both the building and the writing of a header, so its order is the byte order of
 * the output. Compression first groups equal neighbouring lines, then packs the bytes of one line
 * per group.
 */
#include "rasterpage/pwg.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qp {

namespace {

using N = PwgHeaderStructName;

// Entries must stand in the order of the enum, because infoOf indexes by enum value, and without
// gaps, because encodedBytes appends the fields one after another and does not read the offsets.
// Each offset is the previous offset plus its width; the last field ends at 1732 + 64 = 1796.
constexpr std::array<PwgFieldInfo, 49> kFields{{
    {N::pwgRaster, "PwgRaster", 0, 64},
    {N::mediaColor, "MediaColor", 64, 64},
    {N::mediaType, "MediaType", 128, 64},
    {N::printContentOptimize, "PrintContentOptimize", 192, 64},
    {N::reserved_256_267, "Reserved_256_267", 256, 12},
    {N::cutMedia, "CutMedia", 268, 4},
    {N::duplex, "Duplex", 272, 4},
    {N::hwResolution, "HWResolution", 276, 8},
    {N::reserved_284_299, "Reserved_284_299", 284, 16},
    {N::insertSheet, "InsertSheet", 300, 4},
    {N::jog, "Jog", 304, 4},
    {N::leadingEdge, "LeadingEdge", 308, 4},
    {N::reserved_312_323, "Reserved_312_323", 312, 12},
    {N::mediaPosition, "MediaPosition", 324, 4},
    {N::mediaWeightMetric, "MediaWeightMetric", 328, 4},
    {N::reserved_332_339, "Reserved_332_339", 332, 8},
    {N::numCopies, "NumCopies", 340, 4},
    {N::orientation, "Orientation", 344, 4},
    {N::reserved_348_351, "Reserved_348_351", 348, 4},
    {N::pageSize, "PageSize", 352, 8},
    {N::reserved_360_367, "Reserved_360_367", 360, 8},
    {N::tumble, "Tumble", 368, 4},
    {N::width, "Width", 372, 4},
    {N::height, "Height", 376, 4},
    {N::reserved_380_383, "Reserved_380_383", 380, 4},
    {N::bitsPerColor, "BitsPerColor", 384, 4},
    {N::bitsPerPixel, "BitsPerPixel", 388, 4},
    {N::bytesPerLine, "BytesPerLine", 392, 4},
    {N::colrorOrder, "ColorOrder", 396, 4},
    {N::colorSpace, "ColorSpace", 400, 4},
    {N::reserved_404_419, "Reserved_404_419", 404, 16},
    {N::numColors, "NumColors", 420, 4},
    {N::reserved_424_451, "Reserved_424_451", 424, 28},
    {N::totalPageCount, "TotalPageCount", 452, 4},
    {N::crossFeedTransform, "CrossFeedTransform", 456, 4},
    {N::feedTransform, "FeedTransform", 460, 4},
    {N::imageBoxLeft, "ImageBoxLeft", 464, 4},
    {N::imageBoxTop, "ImageBoxTop", 468, 4},
    {N::imageBoxRight, "ImageBoxRight", 472, 4},
    {N::imageBoxBottom, "ImageBoxBottom", 476, 4},
    {N::alterbatePrimary, "AlterbatePrimary", 480, 4},
    {N::printQuality, "PrintQuality", 484, 4},
    {N::reserved_488_507, "Reserved_488_507", 488, 20},
    {N::verndorIdentifier, "VerndorIdentifier", 508, 4},
    {N::vendorLength, "VendorLength", 512, 4},
    {N::vendorData, "VendorData", 516, 1088},
    {N::reserved_1604_1667, "Reserved_1604_1667", 1604, 64},
    {N::renderingIntent, "RenderingIntent", 1668, 64},
    {N::pageSizeName, "PageSizeName", 1732, 64},
}};

const PwgFieldInfo& infoOf(N name) { return kFields[static_cast<std::size_t>(name)]; }

// Writes the low 32 bits of `value`, most significant byte first: 300 becomes 00 00 01 2C. The
// field must have at least four bytes from `at` on.
void putU32(QByteArray& field, int at, qint64 value) {
    const auto v = static_cast<uint32_t>(value);
    field[at] = char((v >> 24) & 0xFF);
    field[at + 1] = char((v >> 16) & 0xFF);
    field[at + 2] = char((v >> 8) & 0xFF);
    field[at + 3] = char(v & 0xFF);
}

}  // namespace

const std::array<PwgFieldInfo, 49>& PwgHeaderLayout::fields() { return kFields; }

QString PwgHeaderLayout::displayName(PwgHeaderStructName name) {
    const auto& d = infoOf(name).displayName;
    // The size is passed along because a string_view does not promise a terminating zero.
    return QString::fromLatin1(d.data(), qsizetype(d.size()));
}

QByteArray PwgHeader::encodedBytes() const {
    QByteArray out;
    out.reserve(PwgHeaderLayout::kHeaderLength);
    // Walks the table rather than the map, so a field that is absent from the map is noticed
    // instead of skipped.
    for (const auto& field : kFields) {
        const auto it = fields.find(field.name);
        if (it == fields.end()) {
            throw std::runtime_error("Missing data for struct: " + std::string(field.displayName));
        }
        out.append(it->second);
    }
    // Catches fields whose bytes do not have the table's width: one byte too many in a single
    // field gives 1797 here.
    if (out.size() != PwgHeaderLayout::kHeaderLength) {
        throw std::runtime_error("Encoded bytes length is not equal to header length: " + std::to_string(out.size()) +
                                 " != " + std::to_string(PwgHeaderLayout::kHeaderLength));
    }
    return out;
}

PwgHeader PwgHeaderEncoder::encode(int bytesPerLine, int xResolution, int yResolution, int height, int width,
                                   int pageHeight, int pageWidth) {
    PwgHeader header;
    for (const auto& field : kFields) {
        // Starting from zeros at full width pads short texts and gives the fields of the default
        // branch their value.
        QByteArray bytes(field.width, '\0');
        // Copies without the terminating zero; the text must not be longer than the field.
        auto text = [&](const char* s) { std::memcpy(bytes.data(), s, std::strlen(s)); };
        auto u32 = [&](qint64 v) { putU32(bytes, 0, v); };
        switch (field.name) {
            case N::pwgRaster:
                text("PwgRaster");
                break;
            case N::mediaColor:
                text("white");
                break;
            case N::mediaType:
                text("stationery");
                break;
            case N::printContentOptimize:
                text("auto");
                break;
            case N::hwResolution:
                putU32(bytes, 0, xResolution);
                putU32(bytes, 4, yResolution);
                break;
            case N::mediaWeightMetric:
                u32(80);
                break;
            case N::numCopies:
                u32(1);
                break;
            case N::pageSize:
                // Width goes first in the field, although the parameter list names the height
                // first.
                putU32(bytes, 0, pageWidth);
                putU32(bytes, 4, pageHeight);
                break;
            case N::width:
                u32(width);
                break;
            case N::height:
                u32(height);
                break;
            case N::bitsPerColor:
                u32(8);
                break;
            case N::bitsPerPixel:
                u32(8);
                break;
            case N::bytesPerLine:
                u32(bytesPerLine);
                break;
            case N::colorSpace:
                u32(18);
                break;  // sgray
            case N::numColors:
                u32(1);
                break;
            case N::totalPageCount:
                u32(1);
                break;
            case N::printQuality:
                u32(4);
                break;  // normal
            default:
                break;  // zero: reserved fields, flags, transforms (0, as the printers expect), texts left empty
        }
        // Fields left at zero are stored as well, since encodedBytes throws for any field it does
        // not find.
        header.fields.emplace(field.name, std::move(bytes));
    }
    return header;
}

namespace {

// Worst case of one compressed line: the repeat byte plus one count byte per started packet.
qsizetype maxCompressedLine(qsizetype n) { return 1 + n + n / 2 + 2; }

// Writes one compressed line (repeat byte 0, then the packets) at `out`; returns its length.
qsizetype compressLineInto(uint8_t* out, const uint8_t* L, qsizetype n) {
    uint8_t* o = out;
    *o++ = 0;
    qsizetype b = 0;
    // Each round emits one packet starting at b, either a run of equal bytes or a stretch of
    // differing ones. The bytes 5 5 5 7 8 give 2 5 for the run and 255 7 8 for the rest, after the
    // leading 0.
    while (b < n) {
        qsizetype i = b;
        // The limit of 127 steps caps a run at 128 bytes, so its count byte is at most 127; longer
        // runs continue in another packet.
        while (i + 1 < n && L[i] == L[i + 1] && i - b < 127) {
            ++i;
        }
        if (i > b) {
            *o++ = uint8_t(i - b);  // k − 1 for a run of k = i − b + 1 equal bytes
            *o++ = L[b];
            b = i + 1;
            continue;
        }
        qsizetype j = i;
        while (j + 1 < n && L[j] != L[j + 1] && j - i < 127) {
            ++j;
        }
        // Unless the line ends at j, byte j is left for the next packet, because it may begin a
        // run: in 1 2 2 the literal part is just the 1. This also keeps k between 1 and 128, so
        // every round moves forward.
        const qsizetype c = (j == n - 1) ? n : j;
        const qsizetype k = c - i;
        // A lone byte is written as a run of one, because 257 - 1 would not fit in a byte. Longer
        // literals use 255 (two bytes) down to 129 (128 bytes).
        if (k == 1) {
            *o++ = 0;
            *o++ = L[i];
        } else {
            *o++ = uint8_t(257 - k);
            std::memcpy(o, L + i, size_t(k));
            o += k;
        }
        b = c;
    }
    return o - out;
}

}  // namespace

QByteArray PwgSgray8ImageEncoder::packBitsCompressLine(const uint8_t* L, qsizetype n) {
    // Allocates for the worst case, since compressLineInto does no bounds check, then cuts to the
    // length written.
    QByteArray out(maxCompressedLine(n), '\0');
    out.truncate(compressLineInto(reinterpret_cast<uint8_t*>(out.data()), L, n));
    return out;
}

PwgSgray8Image PwgSgray8ImageEncoder::encodeSgray8Image(const uint8_t* data, qsizetype length, int lineLength) {
    PwgSgray8Image image;
    if (length <= 0 || lineLength <= 0) {
        return image;
    }
    // Rounds up so that a shorter last line counts: 10 bytes in lines of 4 make 3 lines.
    const qsizetype lines = (length + lineLength - 1) / lineLength;
    // Room for all lines at their worst, as if none repeated. The bytes start uninitialized, so
    // the final truncate must drop what was not written.
    image.data = QByteArray(lines * maxCompressedLine(lineLength), Qt::Uninitialized);
    auto* out = reinterpret_cast<uint8_t*>(image.data.data());
    qsizetype written = 0;
    // Identical raw lines of the same length compress to identical bytes, so runs of lines are found
    // on the raw data and each group is compressed once.
    qsizetype start = 0;
    while (start < length) {
        const qsizetype len = std::min<qsizetype>(lineLength, length - start);
        int count = 1;
        qsizetype next = start + len;
        // A group ends at 256 lines because count - 1 must fit in one byte. 600 equal lines become
        // groups of 256, 256 and 88, with repeat bytes 255, 255 and 87.
        while (count < 256 && next < length) {
            const qsizetype nextLen = std::min<qsizetype>(lineLength, length - next);
            // Lengths are compared first, so memcmp never reads past the end of the data for a
            // short last line.
            if (nextLen != len || std::memcmp(data + start, data + next, size_t(len)) != 0) {
                break;
            }
            ++count;
            next += nextLen;
        }
        uint8_t* line = out + written;
        written += compressLineInto(line, data + start, len);
        // Replaces the 0 that compressLineInto put in front; the value counts the repeats after
        // the first line.
        line[0] = uint8_t(count - 1);
        start = next;
    }
    image.data.truncate(written);
    return image;
}

QByteArray PwgPage::encodedPageBytes() const { return header.encodedBytes() + data; }

QString PwgPage::toString() const {
    // The header prints as its field names with their byte counts.
    QStringList parts;
    // The map is sorted by enum value, so the names come out in file order.
    for (const auto& [name, bytes] : header.fields) {
        parts << PwgHeaderLayout::displayName(name) + QStringLiteral(": ") + QString::number(bytes.size());
    }
    return QStringLiteral("PwgPage(header: {") + parts.join(QStringLiteral(", ")) + QStringLiteral("}, content: ") +
           QString::number(data.size()) + QStringLiteral(" bytes)");
}

QByteArray Pwg::magicNumber() { return QByteArrayLiteral("RaS2"); }

void Pwg::addSgray8Image(const uint8_t* data, qsizetype length, int bytesPerLine, int xResolution, int yResolution,
                         int height, int width, int pageHeight, int pageWidth) {
    PwgPage page;
    page.header =
        PwgHeaderEncoder::encode(bytesPerLine, xResolution, yResolution, height, width, pageHeight, pageWidth);
    // Rows are cut at `width`, one byte per pixel, while `bytesPerLine` goes into the header
    // alone. The page holds compressed bytes of its own, so the caller's pixels are not needed
    // after this call.
    page.data = PwgSgray8ImageEncoder::encodeSgray8Image(data, length, width).data;
    pages_.push_back(std::move(page));
}

QByteArray Pwg::encodedBytes() const {
    // The sync word stands once at the start of the document, not before each page.
    QByteArray out = magicNumber();
    for (const auto& page : pages_) {
        out.append(page.encodedPageBytes());
    }
    return out;
}

}  // namespace qp
