#include "norvo_picture/dithers/image_header.h"

#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

namespace qp {

namespace {

// Every read is checked against the bytes present; a read past the end answers none.
class Bytes {
  public:
    explicit Bytes(QByteArrayView bytes) : b_(bytes) {}

    qsizetype size() const { return b_.size(); }
    bool has(qint64 at, qint64 count) const {
        return at >= 0 && count >= 0 && at <= b_.size() && b_.size() - at >= count;
    }
    quint8 u8(qsizetype at) const { return quint8(b_[at]); }
    std::optional<quint32> be(qint64 at, int count) const {
        if (!has(at, count)) return std::nullopt;
        quint32 v = 0;
        for (int i = 0; i < count; ++i) v = (v << 8) | u8(qsizetype(at + i));
        return v;
    }
    std::optional<quint32> le(qint64 at, int count) const {
        if (!has(at, count)) return std::nullopt;
        quint32 v = 0;
        for (int i = count - 1; i >= 0; --i) v = (v << 8) | u8(qsizetype(at + i));
        return v;
    }
    bool startsWith(std::string_view prefix, qint64 at = 0) const {
        return has(at, qint64(prefix.size())) && std::memcmp(b_.data() + at, prefix.data(), prefix.size()) == 0;
    }
    QByteArrayView view() const { return b_; }

  private:
    QByteArrayView b_;
};

EncodedImageHeader header(const char* format, qint64 width, qint64 height, qint64 bytesPerPixel) {
    return EncodedImageHeader{format, width, height, bytesPerPixel};
}

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// The leading bytes OpenCV compares with each decoder's signature: the first 132 bytes (the longest
// signature, DICOM's), padded with spaces when the picture is shorter.
std::string signatureOf(const Bytes& b) {
    constexpr qsizetype kLength = 132;
    std::string s(kLength, ' ');
    std::memcpy(s.data(), b.view().data(), size_t(std::min(kLength, b.size())));
    return s;
}

// --- BMP: "BM", a 14-byte file header, then the info header (40 bytes and up, or the 12-byte OS/2 one).
std::optional<EncodedImageHeader> bmp(const Bytes& b) {
    const auto infoSize = b.le(14, 4);
    if (!infoSize) return std::nullopt;
    if (*infoSize >= 36) {
        const auto w = b.le(18, 4);
        const auto h = b.le(22, 4);
        if (!w || !h) return std::nullopt;
        const qint64 height = qint32(*h);
        if (height == INT_MIN) return std::nullopt;  // no positive counterpart
        return header("bmp", qint32(*w), height < 0 ? -height : height, 4);
    }
    if (*infoSize == 12) {
        const auto w = b.le(18, 2);
        const auto h = b.le(20, 2);
        if (!w || !h) return std::nullopt;
        return header("bmp", qint16(*w), qint16(*h), 4);
    }
    return std::nullopt;
}

// --- Radiance HDR: text lines (read 127 bytes at most at a time), a FORMAT line, a blank line and
// the resolution line "-Y <height> +X <width>". Pixels decode to three 32-bit reals, which the
// decoder reads into a matrix of its own and then copies into the result.
class LineReader {
  public:
    explicit LineReader(const Bytes& b) : b_(b) {}
    // The next piece as a C library line reader gives it (up to and including a line break, at
    // most 127 bytes), cut at a zero byte as text functions see it; none at the end.
    std::optional<std::string> next() {
        if (at_ >= b_.size()) return std::nullopt;
        std::string line;
        while (at_ < b_.size() && line.size() < 127) {
            const char c = char(b_.u8(at_++));
            line.push_back(c);
            if (c == '\n') break;
        }
        const size_t zero = line.find('\0');
        if (zero != std::string::npos) line.resize(zero);
        return line;
    }

  private:
    const Bytes& b_;
    qsizetype at_ = 0;
};

// A decimal integer as scanf's %d reads it: leading white space, an optional sign, digits. A value
// outside int is left unknown (the C library's handling of it is not relied on).
std::optional<qint64> scanInt(std::string_view text, size_t& at) {
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || !isDigit(text[at])) return std::nullopt;
    qint64 value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > qint64(INT_MAX) + 1) return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT_MAX) return std::nullopt;
    return value;
}

std::optional<EncodedImageHeader> hdr(const Bytes& b) {
    LineReader lines(b);
    auto line = lines.next();
    while (true) {
        if (!line || line->empty() || (*line)[0] == '\n') return std::nullopt;
        if (*line == "FORMAT=32-bit_rle_rgbe\n" || *line == "FORMAT=32-bit_rle_xyze\n") break;
        line = lines.next();
    }
    line = lines.next();
    if (!line || *line != "\n") return std::nullopt;
    line = lines.next();
    if (!line || !line->starts_with("-Y")) return std::nullopt;
    size_t at = 2;
    const auto height = scanInt(*line, at);
    if (!height) return std::nullopt;
    while (at < line->size() && isSpace((*line)[at])) ++at;
    if (line->compare(at, 2, "+X") != 0) return std::nullopt;
    at += 2;
    const auto width = scanInt(*line, at);
    if (!width) return std::nullopt;
    return header("hdr", *width, *height, 2 * 12);
}

// --- JPEG: the first frame header (SOFn) among the markers before the scan. Bytes between markers
// are skipped and fill bytes (FF) before a marker are allowed, as libjpeg does.
std::optional<EncodedImageHeader> jpeg(const Bytes& b) {
    qint64 at = 2;
    while (true) {
        while (b.has(at, 1) && b.u8(at) != 0xFF) ++at;
        while (b.has(at, 1) && b.u8(at) == 0xFF) ++at;
        if (!b.has(at, 1)) return std::nullopt;
        const quint8 marker = b.u8(at++);
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            continue;  // stuffed zero, restart or TEM marker: no length
        }
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;  // SOI, EOI, SOS before a frame
        const auto length = b.be(at, 2);
        if (!length) return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const auto height = b.be(at + 3, 2);
            const auto width = b.be(at + 5, 2);
            const auto components = b.be(at + 7, 1);
            if (!height || !width || !components) return std::nullopt;
            return header("jpeg", *width, *height, *components == 1 ? 1 : 4);
        }
        at += std::max<qint64>(*length, 2);  // libjpeg skips nothing more for a length below 2
    }
}

// --- WebP: the same first 32 bytes through the same libwebp call as OpenCV's decoder, which
// decodes into a four-channel picture of libwebp's beside the result.
std::optional<EncodedImageHeader> webp(const std::string& signature) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(signature.data()), 32, &features) != VP8_STATUS_OK) {
        return std::nullopt;
    }
    return header("webp", features.width, features.height, 4 + 4);
}

// --- Sun raster: a 32-byte big-endian header; at most four 8-bit channels.
std::optional<EncodedImageHeader> sunras(const Bytes& b) {
    const auto w = b.be(4, 4);
    const auto h = b.be(8, 4);
    if (!w || !h) return std::nullopt;
    return header("sunras", qint32(*w), qint32(*h), 4);
}

// --- Netpbm P1 to P6: decimal numbers; any other byte before a number is skipped, "#" skips to the
// end of its line, and the byte that ends a number is consumed with it (as OpenCV reads them).
class NumberReader {
  public:
    NumberReader(const Bytes& b, qsizetype at) : b_(b), at_(at) {}
    // The next number; none when the bytes end first or it exceeds int.
    std::optional<qint64> next() {
        while (true) {
            if (!b_.has(at_, 1)) return std::nullopt;
            const int c = b_.u8(at_);
            if (isDigit(c)) break;
            ++at_;
            if (c == '#') {
                while (b_.has(at_, 1) && b_.u8(at_) != '\n' && b_.u8(at_) != '\r') ++at_;
                if (!b_.has(at_, 1)) return std::nullopt;
                ++at_;
            }
        }
        qint64 value = 0;
        while (b_.has(at_, 1) && isDigit(b_.u8(at_))) {
            value = value * 10 + (b_.u8(at_++) - '0');
            if (value > INT_MAX) return std::nullopt;
        }
        if (!b_.has(at_, 1)) return std::nullopt;  // the header goes on after its last number
        ++at_;
        return value;
    }

  private:
    const Bytes& b_;
    qsizetype at_;
};

std::optional<EncodedImageHeader> pnm(const Bytes& b) {
    const char kind = char(b.u8(1));
    NumberReader numbers(b, 2);
    const auto width = numbers.next();
    const auto height = numbers.next();
    if (!width || !height) return std::nullopt;
    qint64 maxValue = 1;
    if (kind != '1' && kind != '4') {
        const auto m = numbers.next();
        if (!m) return std::nullopt;
        maxValue = *m;
    }
    const qint64 channels = (kind == '3' || kind == '6') ? 3 : 1;
    return header("pnm", *width, *height, channels * (maxValue > 255 ? 2 : 1));
}

// --- PAM (P7): "KEY value" lines up to ENDHDR. A value that is not a plain decimal number, or a key
// given twice, leaves the size unknown.
std::optional<EncodedImageHeader> pam(const Bytes& b) {
    qint64 width = -1, height = -1, depth = -1, maxValue = -1;
    qsizetype at = 3;
    while (b.has(at, 1)) {
        qsizetype end = at;
        while (b.has(end, 1) && b.u8(end) != '\n') ++end;
        if (!b.has(end, 1)) return std::nullopt;
        const std::string line(b.view().data() + at, size_t(end - at));
        at = end + 1;
        size_t p = 0;
        while (p < line.size() && isSpace(line[p])) ++p;
        if (p == line.size() || line[p] == '#') continue;
        size_t keyEnd = p;
        while (keyEnd < line.size() && !isSpace(line[keyEnd])) ++keyEnd;
        const std::string key = line.substr(p, keyEnd - p);
        if (key == "ENDHDR") {
            if (width < 0 || height < 0 || depth < 0 || maxValue < 0) return std::nullopt;
            const qint64 channels = depth == 2 ? 4 : std::max<qint64>(depth, 1);
            return header("pam", width, height, channels * (maxValue > 255 ? 2 : 1));
        }
        qint64* field = key == "WIDTH"    ? &width
                        : key == "HEIGHT" ? &height
                        : key == "DEPTH"  ? &depth
                        : key == "MAXVAL" ? &maxValue
                                          : nullptr;
        if (!field) continue;  // TUPLTYPE and the like
        size_t v = keyEnd;
        while (v < line.size() && isSpace(line[v])) ++v;
        qint64 value = 0;
        size_t digits = 0;
        for (; v < line.size() && isDigit(line[v]); ++v, ++digits) {
            value = value * 10 + (line[v] - '0');
            if (value > INT_MAX) return std::nullopt;
        }
        while (v < line.size() && isSpace(line[v])) ++v;
        if (digits == 0 || v != line.size() || *field >= 0) return std::nullopt;
        *field = value;
    }
    return std::nullopt;
}

// --- PFM: "PF" or "Pf", a line break, then width and height each read as up to 30 bytes ending at
// white space (an empty word reads as 0). Pixels are 32-bit reals, three channels or one, read
// into a matrix of the decoder's own and then copied into the result.
std::optional<EncodedImageHeader> pfm(const Bytes& b) {
    if (!b.has(2, 1) || b.u8(2) != '\n') return std::nullopt;
    qsizetype at = 3;
    auto word = [&]() -> std::optional<qint64> {
        std::string text;
        for (int i = 0; i < 30; ++i) {
            if (!b.has(at, 1)) return std::nullopt;
            const char c = char(b.u8(at++));
            if (isSpace(c)) break;
            text.push_back(c);
        }
        if (text.empty()) return 0;
        qint64 value = 0;
        for (char c : text) {
            if (!isDigit(c)) return std::nullopt;  // signs, fractions and exponents: size unknown
            value = value * 10 + (c - '0');
            if (value > INT_MAX) return std::nullopt;
        }
        return value;
    };
    const auto width = word();
    const auto height = word();
    if (!width || !height) return std::nullopt;
    return header("pfm", *width, *height, 2 * (b.u8(1) == 'F' ? 12 : 4));
}

// --- TIFF: the first image directory's width, length, bits per sample, samples per pixel and
// photometric interpretation. Palette and grey-with-alpha pictures decode to four channels, LogLuv
// ones to three 32-bit reals whatever their stored sample size. Samples of 32 bits and more (reals)
// are read into a buffer of the decoder's own and then copied into the result.
std::optional<EncodedImageHeader> tiff(const Bytes& b) {
    const bool little = b.u8(0) == 'I';
    auto num = [&](qint64 at, int count) { return little ? b.le(at, count) : b.be(at, count); };
    const auto ifd = num(4, 4);
    if (!ifd) return std::nullopt;
    const auto count = num(*ifd, 2);
    if (!count) return std::nullopt;
    std::optional<qint64> width, height;
    qint64 bitsPerSample = 1, samplesPerPixel = 1, photometric = -1;
    bool bitsSeen = false, samplesSeen = false;
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 entry = qint64(*ifd) + 2 + 12 * qint64(i);
        const auto tag = num(entry, 2);
        const auto type = num(entry + 2, 2);
        const auto values = num(entry + 4, 4);
        if (!tag || !type || !values) return std::nullopt;
        if (*tag != 256 && *tag != 257 && *tag != 258 && *tag != 262 && *tag != 277) continue;
        if (*values < 1) return std::nullopt;
        // The first value, held in the entry itself when all values fit in four bytes.
        const int size = (*type == 1 || *type == 6)   ? 1
                         : (*type == 3 || *type == 8) ? 2
                         : (*type == 4 || *type == 9) ? 4
                                                      : 0;
        if (size == 0) return std::nullopt;
        const auto offset = num(entry + 8, 4);
        if (!offset) return std::nullopt;
        const qint64 at = qint64(size) * qint64(*values) <= 4 ? entry + 8 : qint64(*offset);
        const auto raw = num(at, size);
        if (!raw) return std::nullopt;
        qint64 value = *raw;
        if (*type == 6) value = qint8(*raw);
        if (*type == 8) value = qint16(*raw);
        if (*type == 9) value = qint32(*raw);
        if (value < 0) return std::nullopt;
        auto set = [&](std::optional<qint64>& field) {
            if (field) return false;
            field = value;
            return true;
        };
        if (*tag == 256 && !set(width)) return std::nullopt;
        if (*tag == 257 && !set(height)) return std::nullopt;
        if (*tag == 258) {
            if (bitsSeen) return std::nullopt;
            bitsSeen = true;
            bitsPerSample = value;
        }
        if (*tag == 262) {
            if (photometric >= 0) return std::nullopt;
            photometric = value;
        }
        if (*tag == 277) {
            if (samplesSeen) return std::nullopt;
            samplesSeen = true;
            samplesPerPixel = value;
        }
    }
    if (!width || !height) return std::nullopt;
    if (photometric == 32844 || photometric == 32845) {
        return header("tiff", *width, *height, 2 * 12);
    }
    const qint64 channels = photometric == 3 || samplesPerPixel == 2 ? 4 : std::max<qint64>(samplesPerPixel, 1);
    const qint64 sampleBytes = std::max<qint64>((bitsPerSample + 7) / 8, 1);
    return header("tiff", *width, *height, channels * sampleBytes * (sampleBytes >= 4 ? 2 : 1));
}

// --- PNG: the IHDR chunk, which must come first.
std::optional<EncodedImageHeader> png(const Bytes& b) {
    if (!b.startsWith("IHDR", 12)) return std::nullopt;
    const auto w = b.be(16, 4);
    const auto h = b.be(20, 4);
    const auto depth = b.be(24, 1);
    const auto colour = b.be(25, 1);
    if (!w || !h || !depth || !colour) return std::nullopt;
    const qint64 channels = *colour == 0 ? 1 : *colour == 2 ? 3 : 4;
    return header("png", *w, *h, channels * (*depth == 16 ? 2 : 1));
}

// --- JPEG 2000: the image size of the codestream's SIZ segment, found directly after the start of
// a codestream or inside the "jp2c" box of a JP2 file. OpenJPEG holds every sample as a 32-bit
// integer, with working buffers of its own, beside the result.
std::optional<EncodedImageHeader> jpeg2000Codestream(const Bytes& b, qint64 at) {
    if (b.be(at, 2) != 0xFF4Fu || b.be(at + 2, 2) != 0xFF51u) return std::nullopt;
    const qint64 siz = at + 4;
    const auto xsiz = b.be(siz + 4, 4);
    const auto ysiz = b.be(siz + 8, 4);
    const auto xosiz = b.be(siz + 12, 4);
    const auto yosiz = b.be(siz + 16, 4);
    const auto components = b.be(siz + 36, 2);
    if (!xsiz || !ysiz || !xosiz || !yosiz || !components) return std::nullopt;
    qint64 bytes = 1;
    for (quint32 c = 0; c < *components; ++c) {
        const auto precision = b.be(siz + 38 + 3 * qint64(c), 1);
        if (!precision) return std::nullopt;
        bytes = std::max<qint64>(bytes, ((*precision & 0x7F) + 1 + 7) / 8);
    }
    const qint64 channels = *components == 2 ? 4 : std::max<qint64>(*components, 1);
    return header("jpeg2000", qint64(*xsiz) - qint64(*xosiz), qint64(*ysiz) - qint64(*yosiz), channels * (bytes + 5));
}

std::optional<EncodedImageHeader> jp2(const Bytes& b) {
    qint64 at = 0;
    while (b.has(at, 8)) {
        qint64 length = *b.be(at, 4);
        qint64 headerLength = 8;
        if (length == 1) {
            const auto high = b.be(at + 8, 4);
            const auto low = b.be(at + 12, 4);
            if (!high || !low || *high != 0) return std::nullopt;  // boxes beyond 4 GB are not in memory
            length = *low;
            headerLength = 16;
        }
        if (b.startsWith("jp2c", at + 4)) return jpeg2000Codestream(b, at + headerLength);
        if (length < headerLength) return std::nullopt;  // a box to the end, or a broken length
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<EncodedImageHeader> EncodedImageHeaderReader::read(QByteArrayView bytes) {
    const Bytes b(bytes);
    if (b.size() < 1) return std::nullopt;
    const std::string sig = signatureOf(b);
    auto sigIs = [&](std::string_view prefix) { return sig.compare(0, prefix.size(), prefix) == 0; };
    // The decoders in the order OpenCV offers the bytes to them; the first that knows the leading
    // bytes decodes them.
    if (sigIs("BM")) return bmp(b);
    if (sigIs("#?RGBE") || sigIs("#?RADIANCE")) return hdr(b);
    if (sigIs("\xFF\xD8\xFF")) return jpeg(b);
    if (auto w = webp(sig)) return w;
    if (sigIs("\x59\xA6\x6A\x95")) return sunras(b);
    if (sig[0] == 'P' && sig[1] >= '1' && sig[1] <= '6' && isSpace(sig[2])) return pnm(b);
    if (sig[0] == 'P' && sig[1] == '7' && isSpace(sig[2])) return pam(b);
    if (sig[0] == 'P' && (sig[1] == 'f' || sig[1] == 'F') && isSpace(sig[2])) return pfm(b);
    if (sigIs(std::string_view("II*\0", 4)) || sigIs(std::string_view("MM\0*", 4))) return tiff(b);
    if (sigIs("\x89PNG\r\n\x1A\n")) return png(b);
    // DICOM (a 128-byte preamble then "DICM") comes next: its size is not read here.
    if (sig.compare(128, 4, "DICM") == 0) return std::nullopt;
    if (sigIs(std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12))) return jp2(b);
    if (sigIs("\xFF\x4F\xFF\x51")) return jpeg2000Codestream(b, 0);
    return std::nullopt;  // OpenEXR, GDAL's formats, or nothing OpenCV reads
}

}  // namespace qp
