// PWG raster (PWG 5102.4) writer for 8-bit grey pages: the document sync word, the 1796-byte page
// header with the fixed values this system's printers expect, and the standard line compression
// (line-repeat count followed by PackBits-style packets).
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace qp {

// The 49 header fields in file order (the spellings are the format's own names in this code base).
enum class PwgHeaderStructName {
    pwgRaster,
    mediaColor,
    mediaType,
    printContentOptimize,
    reserved_256_267,
    cutMedia,
    duplex,
    hwResolution,
    reserved_284_299,
    insertSheet,
    jog,
    leadingEdge,
    reserved_312_323,
    mediaPosition,
    mediaWeightMetric,
    reserved_332_339,
    numCopies,
    orientation,
    reserved_348_351,
    pageSize,
    reserved_360_367,
    tumble,
    width,
    height,
    reserved_380_383,
    bitsPerColor,
    bitsPerPixel,
    bytesPerLine,
    colrorOrder,
    colorSpace,
    reserved_404_419,
    numColors,
    reserved_424_451,
    totalPageCount,
    crossFeedTransform,
    feedTransform,
    imageBoxLeft,
    imageBoxTop,
    imageBoxRight,
    imageBoxBottom,
    alterbatePrimary,
    printQuality,
    reserved_488_507,
    verndorIdentifier,
    vendorLength,
    vendorData,
    reserved_1604_1667,
    renderingIntent,
    pageSizeName,
};

struct PwgFieldInfo {
    PwgHeaderStructName name;
    std::string_view displayName;
    int offset;
    int width;
};

namespace PwgHeaderLayout {
inline constexpr int kHeaderLength = 1796;
// Every field with its display name, offset and width in bytes.
const std::array<PwgFieldInfo, 49>& fields();
QString displayName(PwgHeaderStructName name);
}  // namespace PwgHeaderLayout

// A page header: the bytes of each field.
struct PwgHeader {
    std::map<PwgHeaderStructName, QByteArray> fields;

    // The 1796 header bytes; throws std::runtime_error "Missing data for struct: <name>" for a missing
    // field and "Encoded bytes length is not equal to header length: n != 1796" for a wrong total.
    QByteArray encodedBytes() const;
    bool operator==(const PwgHeader&) const = default;
};

namespace PwgHeaderEncoder {
// A complete header for one sgray 8-bit page. `pageHeight` and `pageWidth` are written as given (this
// system passes printer dots, not points).
PwgHeader encode(int bytesPerLine, int xResolution, int yResolution, int height, int width, int pageHeight,
                 int pageWidth);
}  // namespace PwgHeaderEncoder

// The compressed lines of one page.
struct PwgSgray8Image {
    QByteArray data;
    bool operator==(const PwgSgray8Image&) const = default;
};

namespace PwgSgray8ImageEncoder {
// Compresses `length` bytes cut into lines of `lineLength` (> 0) bytes; a shorter last line keeps its
// own length.
PwgSgray8Image encodeSgray8Image(const uint8_t* data, qsizetype length, int lineLength);
inline PwgSgray8Image encodeSgray8Image(const QByteArray& data, int lineLength) {
    return encodeSgray8Image(reinterpret_cast<const uint8_t*>(data.constData()), data.size(), lineLength);
}
// One line: a zero repeat-count byte followed by the packets.
QByteArray packBitsCompressLine(const uint8_t* line, qsizetype n);
}  // namespace PwgSgray8ImageEncoder

struct PwgPage {
    PwgHeader header;
    QByteArray data;

    // Header bytes followed by the compressed lines.
    QByteArray encodedPageBytes() const;
    QString toString() const;
};

// One document: its pages in the order added.
class Pwg {
  public:
    static QByteArray magicNumber();  // "RaS2"

    // Adds one page made from grey pixels (one byte per pixel, rows top to bottom).
    void addSgray8Image(const uint8_t* data, qsizetype length, int bytesPerLine, int xResolution, int yResolution,
                        int height, int width, int pageHeight, int pageWidth);
    void addSgray8Image(const QByteArray& data, int bytesPerLine, int xResolution, int yResolution, int height,
                        int width, int pageHeight, int pageWidth) {
        addSgray8Image(reinterpret_cast<const uint8_t*>(data.constData()), data.size(), bytesPerLine, xResolution,
                       yResolution, height, width, pageHeight, pageWidth);
    }

    const std::vector<PwgPage>& pages() const { return pages_; }
    // The whole document: sync word, then every page.
    QByteArray encodedBytes() const;

  private:
    std::vector<PwgPage> pages_;
};

}  // namespace qp
